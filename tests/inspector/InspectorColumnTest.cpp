/*
 * Builds a real inspector column over a store with one video clip and one freeze, then checks
 * which rows show for a selection, what they display and what their controls write back. Tests
 * change the store, call settle() so the column follows, and find widgets by object name; clicks
 * and drags go back through the widgets to the store, where undo steps are counted. Several
 * table-driven tests call SetUp() again for each case, which renews project and column while the
 * store lives on with its modes. A derived fixture starts the same column in protection brush
 * mode.
 */
#include "inspector/InspectorColumn.h"

#include "../store/StoreTestSupport.h"
#include "canvas/ProtectionBrush.h"
#include "inspector/MaterialHeader.h"
#include "inspector/PlacementPanel.h"
#include "inspector/TransparencyRow.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/PlacementHint.h"
#include "store/ControlGesture.h"
#include "support/LanguageScope.h"
#include "support/TimelineFixtures.h"
#include "support/WaitUntil.h"
#include "titles/OpeningTitleStyle.h"
#include "titles/OverlayMotion.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

namespace zb {
namespace inspector_column_test {

// The scroll area owns the column and is declared after the store, so both go before the store the
// column refers to. The raw column pointer is good only until the next SetUp().
struct InspectorColumnTest : ::testing::Test {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    std::unique_ptr<QScrollArea> area;
    InspectorColumn* column = nullptr;
    Media medium = test::medium(30, 1000);

    // Tests also call this in their loops. Replacing the project drops the materials added before,
    // and assigning a new area deletes the old one with its column. The selection, tool, editing
    // modes and undo stack belong to the store and are not reset here.
    void SetUp() override {
        store->setShowingProjectStart(false);
        // Index 0 is the video clip and index 1 the freeze; the tests select by these numbers.
        store->project =
            test::timeline({medium}, {test::videoClip(medium, 0, 300), test::freezeClip(medium, 10, 5)});
        area = std::make_unique<QScrollArea>();
        area->setWidgetResizable(true);
        column = new InspectorColumn(*store, materialPanelRows());
        area->setWidget(column);
        area->resize(260, 900);
        area->show();
    }
    // The condition is false throughout, so the wait runs to its limit of 10 and gives the widgets
    // time to follow the change.
    void settle() {
        store->markChanged();
        test::waitUntil([] { return false; }, 10);
    }
    // Adds a material to the selected clip and selects it.
    Graphic& select(Graphic g) {
        // Needs a selected clip, as the pointer is used unchecked. The id is read from the stored
        // element because g has been moved from. The returned reference lasts only until the
        // vector grows again, so a test with two materials keeps their ids instead.
        Segment* clip = store->mutableSegment();
        clip->graphics.push_back(std::move(g));
        store->setSelectedGraphic(clip->graphics.back().id);
        return clip->graphics.back();
    }
};

TEST_F(InspectorColumnTest, ShowsTheSectionsOfEachSelectionInOrder) {
    using K = GraphicKind;
    struct Case {
        const char* name;
        std::function<void(InspectorColumnTest&)> arrange;
        QStringList shown;
    };
    // Serves the cases on the freeze. On a video clip pitchKeyingGroup comes between the header
    // and headerRow, and a timeline text has no presetSaveRow, so those cases write out their
    // whole list.
    const QStringList materialTop = {"inspectorHeader", "headerRow", "presetSaveRow", "layerRow"};
    // The size, the hint and the delete button close every panel below; protection options only
    // for untracked materials drawn among the players.
    const QStringList closing = {"sizeRow", "usageHintRow", "deleteRow"};
    const std::vector<Case> cases = {
        {"nothing selected, no clip",
         [](InspectorColumnTest& t) { t.store->setSelected(-1); },
         {"inspectorHeader", "emptyStateInvitation"}},
        {"a video clip",
         [](InspectorColumnTest& t) { t.store->setSelected(0); },
         {"inspectorHeader", "pitchKeyingGroup", "clipTransformInspector", "emptyStateInvitation"}},
        {"a freeze clip",
         [](InspectorColumnTest& t) { t.store->setSelected(1); },
         {"inspectorHeader", "clipTransformInspector", "emptyStateInvitation"}},
        {"a material while a tool is armed",
         [](InspectorColumnTest& t) {
             // The arrow is selected and then the ring tool armed: the rows must still be the
             // arrow's, so a selected material outranks an armed tool.
             t.store->setSelected(1);
             t.select(Graphic::make(K::arrow, 1));
             t.store->setTool(K::ring);
         },
         materialTop + QStringList{"transparencyRow", "graphicColorsRow", "arrowStyleRow", "arrowBendRow",
                                   "entranceRow"} +
             closing + QStringList{"playerProtectionRow"}},
        {"a tracked ring on a video clip",
         [](InspectorColumnTest& t) {
             t.store->setSelected(0);
             Graphic ring = Graphic::make(K::ring, 1);
             // With a track, trackingStatusRow joins the list, and playerProtectionRow, which the
             // untracked arrow has, is missing.
             ring.ringTrack = RingTrack::manual(0, 100, {0.5, 0.5});
             t.select(ring);
         },
         QStringList{"inspectorHeader", "pitchKeyingGroup", "headerRow", "presetSaveRow", "layerRow",
                     "ringStyleRow", "transparencyRow", "trackingStatusRow", "ringColorsRow", "trailRow",
                     "entranceRow"} +
             closing},
        {"a tracked spotlight on a video clip",
         [](InspectorColumnTest& t) {
             t.store->setSelected(0);
             Graphic light = Graphic::make(K::spotlight, 1);
             light.ringTrack = RingTrack::manual(0, 100, {0.5, 0.5});
             t.select(light);
         },
         QStringList{"inspectorHeader", "pitchKeyingGroup", "headerRow", "presetSaveRow", "layerRow",
                     "transparencyRow", "trackingStatusRow", "entranceRow", "lightIntensityRow",
                     "trackedLightCircleRow"} +
             closing},
        // Both of these kinds show a second section further down the stack.
        {"a lofted arc",
         [](InspectorColumnTest& t) {
             t.store->setSelected(1);
             t.select(Graphic::make(K::loftedArc, 1));
         },
         materialTop +
             QStringList{"transparencyRow", "graphicColorsRow", "arcBendRow", "entranceRow", "arcHeightRow"} +
             closing + QStringList{"playerProtectionRow"}},
        {"a text",
         [](InspectorColumnTest& t) {
             t.store->setSelected(1);
             t.select(Graphic::make(K::text, 1));
         },
         materialTop + QStringList{"transparencyRow", "graphicColorsRow", "entranceRow", "textStyleRow",
                                   "textContentRow"} +
             closing},
        {"a timeline text",
         [](InspectorColumnTest& t) {
             t.store->setSelected(1);
             // The kind alone does not make a timeline text: it is an openingTitle whose
             // timelineText is set. Its list has overlayRow and goes without presetSaveRow,
             // transparencyRow and entranceRow.
             Graphic text = Graphic::make(K::openingTitle, 1);
             text.timelineText = OverlayMotion{};
             t.select(text);
         },
         QStringList{"inspectorHeader", "headerRow", "layerRow", "graphicColorsRow", "overlayRow"} + closing +
             QStringList{"playerProtectionRow"}},
        {"a timeline text with its background",
         [](InspectorColumnTest& t) {
             t.store->setSelected(1);
             Graphic text = Graphic::make(K::openingTitle, 1);
             text.timelineText = OverlayMotion{};
             text.textBackground = true;
             t.select(text);
         },
         QStringList{"inspectorHeader", "headerRow", "layerRow", "graphicColorsRow", "overlayRow",
                     "textBackgroundColorRow"} +
             closing + QStringList{"playerProtectionRow"}},
        {"a scoreboard",
         [](InspectorColumnTest& t) {
             t.store->setSelected(1);
             t.select(Graphic::make(K::scoreboard, 1));
         },
         materialTop + QStringList{"transparencyRow", "scoreboardRow"} + closing},
    };
    for (const Case& c : cases) {
        // The framework has already run SetUp() once; running it for each case gives an unused
        // column, so no row is left over from the selection before.
        SetUp();
        c.arrange(*this);
        settle();
        // Joined into one string, the names are compared for content and order together, and a
        // failure prints both lists whole.
        EXPECT_EQ(column->shownNames().join(' ').toStdString(), c.shown.join(' ').toStdString()) << c.name;
    }
}

// A section skips the store's changes while its row is hidden; when the row comes back it shows
// the material selected meanwhile, not the one it last saw, and is not left hidden by it.
TEST_F(InspectorColumnTest, ARowShownAgainShowsTheMaterialSelectedMeanwhile) {
    store->setSelected(1);
    Graphic first = Graphic::make(GraphicKind::name, 1);
    first.text = "Kaito";
    select(first);
    settle();
    // An arrow has no name row, so the row is hidden during this selection and has to catch up
    // when the second name arrives.
    select(Graphic::make(GraphicKind::arrow, 1));
    settle();
    Graphic second = Graphic::make(GraphicKind::name, 1);
    second.text = "Ren";
    select(second);
    settle();
    auto* field = column->findChild<QLineEdit*>("nameText");
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isVisibleTo(column));
    EXPECT_EQ(field->text().toStdString(), "Ren");
}

// One ground key block stands in each panel that offers pitch keying, each made with its panel.
TEST_F(InspectorColumnTest, TheGroundKeyControlsStandInEveryPanelThatOffersKeying) {
    using K = GraphicKind;
    const struct {
        const char* name;
        std::function<void(InspectorColumnTest&)> arrange;
        const char* path; // from the shown block out to its panel
    } cases[] = {
        {"the video clip's keying group",
         [](InspectorColumnTest& t) {
             t.store->setSelected(0);
             // The column has to follow the selection before the group can be used; checking its
             // toggle then opens it, which is when its block is made.
             t.settle();
             t.column->findChild<QToolButton*>("pitchKeyingToggle")->setChecked(true);
         },
         "groundKeyControls pitchKeyingGroup"},
        {"the protection brush",
         [](InspectorColumnTest& t) {
             t.store->setSelected(1);
             t.store->protectionEditing = true;
         },
         "groundKeyControls protectionBrushPanel"},
        {"placing a moved player",
         [](InspectorColumnTest& t) {
             t.store->setSelected(1);
             t.store->setTool(K::playerMove);
         },
         "groundKeyControls placementPanel"},
        {"a moved player", [](InspectorColumnTest& t) { t.select(Graphic::make(K::playerMove, 1)); },
         "movementGroundKeyControls materialPanel"},
        {"an erased player", [](InspectorColumnTest& t) { t.select(Graphic::make(K::playerErase, 1)); },
         "eraseGroundKeyControls materialPanel"},
        {"placing a ring offers none",
         [](InspectorColumnTest& t) {
             t.store->setSelected(1);
             t.store->setTool(K::ring);
         },
         ""},
    };
    for (const auto& c : cases) {
        SetUp(); // the store stays: leave the modes of the case before
        store->protectionEditing = false;
        store->setTool(std::nullopt);
        c.arrange(*this);
        settle();
        QStringList path;
        // Starts at each visible strength slider and climbs its parents up to the column, noting
        // the names of blocks, panels and groups. The ending roundKeyControls lacks its first
        // letter so that it fits both groundKeyControls and movementGroundKeyControls. Two visible
        // blocks would give a longer path than expected and none gives an empty one, so the
        // comparison also checks how many show.
        for (QWidget* strength : column->findChildren<QSlider*>("groundKeyStrength"))
            if (strength->isVisibleTo(column))
                for (QWidget* w = strength->parentWidget(); w && w != column; w = w->parentWidget())
                    if (const QString n = w->objectName();
                        n.endsWith("roundKeyControls") || n.endsWith("Panel") || n.endsWith("Group"))
                        path << n;
        EXPECT_EQ(path.join(' ').toStdString(), c.path) << c.name;
    }
}

// The keying group's block is made on the group's first opening, yet its sliders keep to one
// undo step per drag as every slider of the column does.
TEST_F(InspectorColumnTest, ASliderDragInTheKeyingGroupIsOneUndoStep) {
    store->setSelected(0);
    settle();
    column->findChild<QToolButton*>("pitchKeyingToggle")->setChecked(true);
    settle();
    auto* softness = column->findChild<QSlider*>("groundKeySoftness");
    ASSERT_NE(softness, nullptr);
    // Counted once the group is open, so only the drag is measured. Its last value, 300 of 1000,
    // stores 0.005 + 0.115 * 0.3 = 0.0395.
    const std::size_t history = store->undoStack.size();
    softness->setSliderDown(true);
    for (int v : {100, 200, 300})
        softness->setValue(v);
    softness->setSliderDown(false);
    EXPECT_EQ(store->undoStack.size(), history + 1);
    EXPECT_NEAR(*store->segment()->keySoftness, 0.005 + 0.115 * 0.3, 1e-9);
}

// The pixels of a widget's title (and icon) as drawn: those far from its fill, the commonest grey,
// inside the frame (whose length follows the size, where the title's ink does not).
int inkOf(QWidget* widget) {
    // The widget must have a size: without pixels the histogram below stays empty and there is no
    // commonest grey to look up.
    const QImage image = widget->grab().toImage();
    std::map<int, int> greys;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++greys[qGray(image.pixel(x, y))];
    // Picked by how often it occurs, not by its brightness, so the measure works for light and
    // dark buttons alike.
    const int fill = std::ranges::max_element(greys, {}, [](const auto& g) { return g.second; })->first;
    int ink = 0;
    // Leaves out a border of 3 pixels and counts strong contrast only, lighter or darker. With a
    // fill of 240, a stroke at 30 differs by 210 and counts, while a smoothed edge at 170 differs
    // by 70 and does not.
    for (int y = 3; y < image.height() - 3; ++y)
        for (int x = 3; x < image.width() - 3; ++x)
            ink += std::abs(qGray(image.pixel(x, y)) - fill) > 80;
    return ink;
}

// Long titles take more lines where the column is at its narrowest instead of losing their ends:
// each button draws as much ink at 180 pixels as in a wide column, in both languages.
TEST_F(InspectorColumnTest, ButtonTitlesStayWholeInTheNarrowestColumn) {
    const struct {
        const char* selection;
        std::function<void(InspectorColumnTest&)> arrange;
        QStringList names;
    } cases[] = {
        {"a video clip",
         [](InspectorColumnTest& t) {
             t.store->setSelected(0);
             t.settle();
             t.column->findChild<QToolButton*>("pitchKeyingToggle")->setChecked(true);
         },
         {"pitchKeyingToggle", "clipTransformDragRow"}},
        {"a material among others",
         [](InspectorColumnTest& t) {
             // SetUp() is not called between these cases, so the video clip is still selected and
             // these arrows are its only materials. Index 1 is therefore the middle of three, with
             // a neighbour on either side.
             for (int i = 0; i < 3; ++i)
                 t.select(Graphic::make(GraphicKind::arrow, 1));
             t.store->setSelectedGraphic(t.store->segment()->graphics[1].id); // every layer move possible
         },
         {"materialLayerInspector.frontmost", "materialLayerInspector.forward",
          "materialLayerInspector.backward", "materialLayerInspector.backmost"}},
    };
    for (const auto& c : cases) {
        c.arrange(*this);
        // Resizes the area, waits for the layout and returns one ink count per name, in the order
        // of the names. A widget that is missing, hidden or disabled gives -1, since the ink of a
        // disabled title would not be comparable.
        const auto inks = [&](int width) {
            area->resize(width, 900);
            settle();
            // Rows just shown and a new width are laid out in later passes; a loaded machine takes
            // its time over them.
            const auto laidOut = [&] {
                // Matters on the step from 700 to 180: a column still wider than the area has not
                // been laid out for it yet.
                if (area->widget()->width() > width) return false;
                for (const QString& name : c.names) {
                    // A button is ready once it has its minimum height and, where the height
                    // depends on the width, the height its present width asks for. Measured
                    // earlier, a title about to take another line would look cut.
                    auto* widget = column->findChild<QWidget*>(name);
                    if (!widget || !widget->isVisible() || widget->width() <= 0 ||
                        widget->height() < widget->minimumSizeHint().height() ||
                        (widget->hasHeightForWidth() &&
                         widget->height() < widget->heightForWidth(widget->width())))
                        return false;
                }
                return true;
            };
            // The result is not used: if the limit passes, the measuring goes on and the ink
            // counts decide.
            test::waitUntil(laidOut, 5000);
            std::vector<int> all;
            for (const QString& name : c.names) {
                auto* widget = column->findChild<QWidget*>(name);
                all.push_back(widget && widget->isVisible() && widget->isEnabled() ? inkOf(widget) : -1);
            }
            return all;
        };
        for (DisplayLanguage language : {DisplayLanguage::en, DisplayLanguage::ja}) {
            test::LanguageScope scope(language);
            // The wide column gives the reference for the same language, so no fixed amount of ink
            // is written down that would depend on the fonts installed.
            const std::vector<int> wide = inks(700);
            const std::vector<int> narrow = inks(180);
            for (int i = 0; i < c.names.size(); ++i) {
                const std::string where = c.names[i].toStdString() + " for " + c.selection + " in " +
                                          (language == DisplayLanguage::en ? "English" : "Japanese");
                // Without this, a title that draws nothing would pass the next check, as 0 is at
                // least 0; it also catches the -1 of a widget that is not usable. The next check
                // then asks, for 500 pixels of wide ink, for at least 470 in the narrow column.
                EXPECT_GT(wide[i], 20) << where;
                EXPECT_GE(narrow[i], wide[i] * 94 / 100) << where; // a cut title loses a fifth or more
            }
        }
    }
}

// What a row shows: the texts and values of its controls and which of them show.
QStringList shownContent(const QWidget* row) {
    // Walks the row's descendants and makes one text for each label, button, line edit or slider,
    // skipping other widgets. A slider at 300 inside a closed part reads as its name followed by
    // =300 (hidden). No pointers or sizes go in, so the rows of two different columns can be
    // compared.
    QStringList content;
    for (const QWidget* w : row->findChildren<QWidget*>()) {
        QString value;
        if (auto* label = qobject_cast<const QLabel*>(w))
            value = label->text();
        else if (auto* button = qobject_cast<const QAbstractButton*>(w))
            value = button->text() + (button->isChecked() ? " (on)" : "");
        else if (auto* field = qobject_cast<const QLineEdit*>(w))
            value = field->text();
        else if (auto* slider = qobject_cast<const QAbstractSlider*>(w))
            value = QString::number(slider->value());
        else
            continue;
        // Visibility is asked relative to the row, so the text comes out the same whether or not
        // the row itself shows.
        content << w->objectName() + "=" + value + (w->isVisibleTo(row) ? "" : " (hidden)");
    }
    return content;
}

// The sections of a hidden row, and of the material panel while another panel shows, do no work
// on the store's and the language's changes; shown again, the row shows what a column made now
// shows for the material selected meanwhile.
TEST_F(InspectorColumnTest, HiddenRowsWaitAndShowTheCurrentMaterialWhenShownAgain) {
    using K = GraphicKind;
    // An empty text keeps what Graphic::make() gave. The opacity is stored in either case, so 1 is
    // an explicit value here and not an absent one.
    const auto make = [](K kind, double opacity, std::string text = {}) {
        Graphic g = Graphic::make(kind, 1);
        g.opacity = opacity;
        if (!text.empty()) g.text = text;
        return g;
    };
    // Hides transparencyRow in the first case, since a timeline text goes without that row.
    Graphic timelineText = Graphic::make(K::openingTitle, 1);
    timelineText.timelineText = OverlayMotion{};
    struct Case {
        const char* row;
        Graphic first;
        std::optional<Graphic> hiding; // none: no material selected, the empty state shows
        Graphic second;
    };
    // Each case names a row that shows for the first and second material but not in between. The
    // two materials differ in kind, opacity or text.
    const Case cases[] = {
        {"transparencyRow", make(K::ring, 0.7), timelineText, make(K::arrow, 0.4)},
        {"ringStyleRow", make(K::ring, 1), make(K::arrow, 1), make(K::ring, 0.5)},
        {"scoreboardRow", make(K::scoreboard, 1), make(K::arrow, 1), make(K::scoreboard, 0.5)},
        {"openingTitleRow", make(K::openingTitle, 1), make(K::arrow, 1), make(K::openingTitle, 0.5)},
        {"headerRow", make(K::ring, 1), std::nullopt, make(K::arrow, 1)},
        {"layerRow", make(K::ring, 1), std::nullopt, make(K::arrow, 1)},
        {"transparencyRow", make(K::ring, 0.7), std::nullopt, make(K::arrow, 0.4)},
        {"nameCalloutRow", make(K::name, 1, "Kaito"), std::nullopt, make(K::name, 1, "Ren")},
    };
    for (const Case& c : cases) {
        SetUp();
        store->setSelected(1);
        select(c.first);
        settle();
        if (c.hiding)
            select(*c.hiding);
        else
            store->setSelectedGraphic(std::nullopt);
        settle();
        auto* row = column->findChild<QWidget*>(c.row);
        ASSERT_NE(row, nullptr) << c.row;
        ASSERT_FALSE(row->isVisible()) << c.row;
        // Taken before the language scope and the settle() after it, and compared once both are
        // through: a hidden row that reacted to either could read differently.
        const std::string hidden = shownContent(row).join('\n').toStdString();
        test::LanguageScope english(DisplayLanguage::en);
        settle();
        EXPECT_EQ(shownContent(row).join('\n').toStdString(), hidden) << c.row;

        select(c.second);
        settle();
        EXPECT_TRUE(row->isVisible()) << c.row;
        // Read before the fresh column is made, because the settle() for that one also reaches the
        // old column and could cover up a late update.
        const std::string shownAgain = shownContent(row).join('\n').toStdString();
        QScrollArea freshArea;
        freshArea.setWidgetResizable(true);
        // Made with the second material already selected, this column has no earlier state to be
        // stuck in, so its row is the expected result. The area it is set into owns it.
        auto* fresh = new InspectorColumn(*store, materialPanelRows());
        freshArea.setWidget(fresh);
        freshArea.resize(area->size());
        freshArea.show();
        settle();
        EXPECT_EQ(shownAgain, shownContent(fresh->findChild<QWidget*>(c.row)).join('\n').toStdString())
            << c.row;
    }
}

TEST_F(InspectorColumnTest, APickForTrackingShowsThePlacementPanelOfItsKindWithoutAnArmedTool) {
    store->setSelected(0);
    // Only the tracking fields are set and setTool() is not called, so both the panel and the kind
    // it names have to come from these two fields.
    store->trackingPicking = true;
    store->trackingKind = GraphicKind::ring;
    settle();
    EXPECT_EQ(column->panel(), InspectorColumn::Panel::placement);
    auto* title = column->findChild<QLabel*>("placementTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text().toStdString(), displayName(GraphicKind::ring));
    EXPECT_TRUE(column->shownNames().contains("ringStyleInspector"));
    EXPECT_TRUE(column->shownNames().contains("ringColors"));
}

TEST_F(InspectorColumnTest, TheSpaceShapeChangesTheInstructionAndTakesNoUndoStep) {
    test::LanguageScope english(DisplayLanguage::en);
    store->setSelected(1);
    store->setTool(GraphicKind::space);
    settle();
    auto* instruction = column->findChild<QLabel*>("placementInstruction");
    ASSERT_NE(instruction, nullptr);
    EXPECT_EQ(instruction->text(), "Place points on the video in order, then press Return to finish.");
    // The shape is a setting of the store and not part of a clip, so the click must leave the
    // history alone while the instruction goes from placing points to dragging.
    const std::size_t history = store->undoStack.size();
    QTest::mouseClick(column->findChild<QPushButton*>("placementShape1"), Qt::LeftButton);
    settle();
    EXPECT_EQ(store->spaceShape, SpaceShape::ellipse);
    EXPECT_EQ(store->undoStack.size(), history);
    EXPECT_EQ(instruction->text(), "Drag on the video to create the shape.");
}

TEST(PlacementInstruction, FollowsTheFirstRuleThatApplies) {
    test::LanguageScope english(DisplayLanguage::en);
    using K = GraphicKind;
    const std::string points = "Place points on the video in order, then press Return to finish.";
    const std::string click = "Click the video to place.";
    const std::string ends = "Select the start and end points on the video.";
    // The shape matters for a space; the arrow is paired with the ellipse to show that it does not
    // get the drag text. The last two cases ask minimumPoints() which text to expect, one point
    // giving the click text and more the start and end text, so they still hold if a kind's
    // minimum changes.
    const struct {
        K kind;
        SpaceShape shape;
        std::string expected;
    } cases[] = {
        {K::laserWall, SpaceShape::polygon, placementHint(K::laserWall)},
        {K::playerMove, SpaceShape::polygon,
         "Click once near the player's chest. After the cutout is created, drag the white point to the "
         "destination."},
        {K::teamRings, SpaceShape::polygon, points},
        {K::space, SpaceShape::polygon, points},
        {K::space, SpaceShape::rectangle, "Drag on the video to create the shape."},
        {K::ring, SpaceShape::polygon, minimumPoints(K::ring) == 1 ? click : ends},
        {K::arrow, SpaceShape::ellipse, minimumPoints(K::arrow) == 1 ? click : ends},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlacementPanel::instruction(c.kind, c.shape), c.expected) << displayName(c.kind);
}

TEST_F(InspectorColumnTest, TheHeaderNamesTheMaterialAndShowsProjectTextsAsPlainText) {
    test::LanguageScope english(DisplayLanguage::en);
    using K = GraphicKind;
    Graphic text = Graphic::make(K::openingTitle, 1);
    text.timelineText = OverlayMotion{};
    Graphic corner = Graphic::make(K::openingTitle, 1);
    corner.openingTitle = OpeningTitleSettings{};
    corner.openingTitle->style = OpeningTitleStyle::cornerSlash;
    Graphic trackedArrow = Graphic::make(K::arrow, 1);
    trackedArrow.ringTrack = RingTrack::manual(0, 10, {0.5, 0.5});
    // A timeline text is called Text although its kind is openingTitle, a cornerSlash title goes
    // by its style, a tracked arrow by trackingName(), and the plain spotlight by the display name
    // of its kind.
    const struct {
        Graphic material;
        QString title;
    } cases[] = {
        {text, "Text"},
        {corner, "Upper-right title"},
        {trackedArrow, QString::fromStdString(trackedArrow.trackingName())},
        {Graphic::make(K::spotlight, 1), QString::fromStdString(displayName(K::spotlight))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaterialHeader::title(c.material), c.title);

    store->setSelected(1);
    select(Graphic::make(K::ring, 1));
    settle();
    auto* title = column->findChild<QLabel*>("materialHeaderTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(column->findChild<QLabel*>("materialHeaderSubtitle")->text(), "Selected graphic");
}

TEST_F(InspectorColumnTest, TransparencyShowsOneMinusTheOpacityAndStoresNothingUntilMoved) {
    test::LanguageScope english(DisplayLanguage::en);
    store->setSelected(1);
    Graphic g = Graphic::make(GraphicKind::spotlight, 1);
    g.opacity = 0.25;
    // Only the id is kept, because the second select() may move the vector's elements.
    const Uuid quarter = select(g).id;
    Graphic plain = Graphic::make(GraphicKind::spotlight, 1);
    const Uuid absent = select(plain).id;
    auto* row = column->findChild<TransparencyRow*>();
    ASSERT_NE(row, nullptr);

    store->setSelectedGraphic(quarter);
    settle();
    // The slider counts thousandths of transparency: 1 - 0.25 = 0.75 gives 750 and the label 75%.
    // An absent opacity is shown like a full one, as 0.
    EXPECT_EQ(row->label()->text(), "Transparency 75%");
    EXPECT_EQ(row->slider()->value(), 750);
    store->setSelectedGraphic(absent);
    settle();
    EXPECT_EQ(row->label()->text(), "Transparency 0%");
    EXPECT_EQ(row->slider()->value(), 0);
    EXPECT_FALSE(store->graphic()->opacity.has_value()) << "a shown default is never stored";
}

TEST_F(InspectorColumnTest, OneSliderDragIsOneUndoStepAndEachKeyStepIsItsOwn) {
    store->setSelected(1);
    select(Graphic::make(GraphicKind::spotlight, 1));
    settle();
    auto* slider = column->findChild<TransparencyRow*>()->slider();
    const std::size_t history = store->undoStack.size();

    slider->setSliderDown(true); // the press
    // Each value reaches the material while the slider is held: 400 stores 1 - 0.4 = 0.6. The
    // history is counted only after the release.
    for (int v : {100, 200, 300, 400}) {
        slider->setValue(v);
        EXPECT_NEAR(*store->graphic()->opacity, 1 - v / 1000.0, 1e-9) << "the material follows live";
    }
    settle();
    EXPECT_EQ(slider->value(), 400) << "a held slider keeps its position through store changes";
    slider->setSliderDown(false); // the release
    EXPECT_EQ(store->undoStack.size(), history + 1);

    QTest::keyClick(slider, Qt::Key_Right);
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(store->undoStack.size(), history + 3);

    // One step for the drag and two for the keys: undoing all three must lead back to the absent
    // opacity.
    for (int i = 0; i < 3; ++i)
        store->undo();
    // An undo drops the selection: the material is found in the clip.
    ASSERT_EQ(store->project.segments[1].graphics.size(), 1u);
    EXPECT_FALSE(store->project.segments[1].graphics[0].opacity.has_value()) << "the drag undone in one step";
}

TEST_F(InspectorColumnTest, AnUndoDuringADragEndsItAndTheLaterValuesChangeNothing) {
    store->setSelected(1);
    select(Graphic::make(GraphicKind::spotlight, 1));
    settle();
    auto* slider = column->findChild<TransparencyRow*>()->slider();
    slider->setSliderDown(true);
    slider->setValue(300);
    // Comes while the slider is still held. It takes back the 0.7 that the value 300 stored and
    // must end the running gesture with it.
    store->undo();
    // The undo dropped the selection. Selecting the material again gives the next value a target
    // it could wrongly be written to; without one, the check on the opacity would prove nothing.
    store->setSelectedGraphic(store->project.segments[1].graphics[0].id);
    slider->setValue(600);
    EXPECT_FALSE(store->graphic()->opacity.has_value());
    slider->setSliderDown(false);
    EXPECT_FALSE(controlGestureRunning(*store));
}

TEST_F(InspectorColumnTest, ALanguageSwitchRetextsWithoutMakingWidgets) {
    store->setSelected(1);
    select(Graphic::make(GraphicKind::spotlight, 1));
    settle();
    const int widgets = column->findChildren<QWidget*>().size();
    auto* subtitle = column->findChild<QLabel*>("inspectorHeaderSubtitle");
    {
        test::LanguageScope english(DisplayLanguage::en);
        // Read with no settle() after the switch, so the new text has to come with the language
        // change itself.
        EXPECT_EQ(subtitle->text(), "Edit graphic");
    }
    test::LanguageScope japanese(DisplayLanguage::ja);
    EXPECT_EQ(subtitle->text(), "素材の編集");
    EXPECT_EQ(column->findChildren<QWidget*>().size(), widgets);
}

TEST_F(InspectorColumnTest, PlaybackFramesMakeAndDeleteNoWidget) {
    store->setSelected(0);
    Graphic ring = Graphic::make(GraphicKind::ring, 1);
    ring.ringTrack = RingTrack::manual(0, 100, {0.5, 0.5});
    select(ring);
    settle();
    const int widgets = column->findChildren<QWidget*>().size();
    int made = 0;
    for (int i = 0; i < 10; ++i) {
        // One round imitates a playback frame: the time moves, both signals fire and the events
        // run. The widgets are counted after each frame and not just at the end, so growth in
        // between is seen too.
        store->localTime = 0.1 * i;
        emit store->playheadMoved();
        emit store->previewPublished();
        QApplication::processEvents();
        made += column->findChildren<QWidget*>().size() - widgets;
    }
    EXPECT_EQ(made, 0);
}

} // namespace inspector_column_test
} // namespace zb

namespace zb {
namespace inspector_column_test {

// Runs the base SetUp() first, since settle() needs the store and column it prepares, and then
// enters the editing mode with no material added.
struct ProtectionBrushTest : InspectorColumnTest {
    void SetUp() override {
        InspectorColumnTest::SetUp();
        store->setSelected(1); // the freeze
        store->protectionEditing = true;
        settle();
    }
    // Gives null for an unknown name and also for a widget of another type than T.
    template <typename T = QWidget> T* child(const char* name) { return column->findChild<T*>(name); }
};

TEST_F(ProtectionBrushTest, ShowsAloneAndCountsTheClipsStrokes) {
    test::LanguageScope english(DisplayLanguage::en);
    EXPECT_EQ(column->shownNames().join(' ').toStdString(), "inspectorHeader protectionBrushPanel");
    EXPECT_EQ(child<QLabel>("brushStrokeCount")->text(), "0 corrections");
    EXPECT_FALSE(child<QPushButton>("brushUndoStroke")->isEnabled());

    // One default stroke, written straight into the clip, so the single step counted below is the
    // button's own.
    store->mutableSegment()->protectionStrokes = std::vector<ProtectionStroke>{{}};
    // The label cuts the width to a whole number and does not round it: 37.9 reads 37.
    store->brushWidth = 37.9;
    settle();
    EXPECT_EQ(child<QLabel>("brushWidthLabel")->text(), "Brush size 37");
    ASSERT_TRUE(child<QPushButton>("brushUndoStroke")->isEnabled());
    const std::size_t history = store->undoStack.size();
    QTest::mouseClick(child<QPushButton>("brushUndoStroke"), Qt::LeftButton);
    settle();
    ASSERT_TRUE(store->segment()->protectionStrokes.has_value()) << "an emptied list stays";
    EXPECT_TRUE(store->segment()->protectionStrokes->empty());
    EXPECT_FALSE(child<QPushButton>("brushUndoStroke")->isEnabled());
    EXPECT_EQ(store->undoStack.size(), history + 1);
}

TEST_F(ProtectionBrushTest, ModeAndWidthTakeNoUndoStepAndTheToggleTakesOneEvenUnchanged) {
    const std::size_t history = store->undoStack.size();
    // Mode and width are kept in the store and not in the clip, so there is nothing in the project
    // for an undo to restore.
    QTest::mouseClick(child<QPushButton>("brushErase"), Qt::LeftButton);
    child<QSlider>("brushWidth")->setValue(80);
    EXPECT_EQ(store->brushMode, ProtectionStroke::Mode::erase);
    EXPECT_EQ(store->brushWidth, 80);
    EXPECT_EQ(store->undoStack.size(), history);

    store->localTime = 1000; // beyond the clip
    const bool mask = store->segment()->playerMask;
    // Writes the value the clip already has, which still takes a step, and brings the time back
    // from 1000 to duration() on the way.
    setClipPlayerMask(*store, mask);
    EXPECT_EQ(store->undoStack.size(), history + 1);
    EXPECT_EQ(store->localTime, store->duration());
    child<QCheckBox>("brushAutomaticDetection")->click();
    EXPECT_EQ(store->segment()->playerMask, !mask);
    EXPECT_EQ(store->undoStack.size(), history + 2);
}

TEST_F(ProtectionBrushTest, DoneTakesNoUndoStep) {
    child<QCheckBox>("brushAutomaticDetection")->click();
    // Read after the click, so mask is the toggled value and !mask the one that must return. If
    // Done took a step of its own, the undo would revert only that and leave the mask as it is
    // here.
    const bool mask = store->segment()->playerMask;
    QTest::mouseClick(child<QPushButton>("brushDone"), Qt::LeftButton);
    settle();
    EXPECT_FALSE(store->protectionEditing);
    EXPECT_NE(column->panel(), InspectorColumn::Panel::protectionBrush);
    store->undo();
    EXPECT_EQ(store->segment()->playerMask, !mask) << "the undo reverts the toggle, not the end of the mode";
}

} // namespace inspector_column_test
} // namespace zb

namespace zb {
namespace inspector_column_test {

// Project texts come from files other people share: a crafted one shows as written, so it can
// neither restyle the column nor put a link into it.
TEST_F(InspectorColumnTest, ProjectTextsShowAsPlainTextWhereverTheColumnShowsThem) {
    const std::string crafted = "<a href=\"https://example.invalid\"><b>Click</b></a>";
    store->setSelected(1);
    Graphic erase = Graphic::make(GraphicKind::playerErase, 1);
    erase.cutoutMethod = crafted;
    const Uuid id = select(erase).id;
    // Gives the material an entry among the store's sprites. A QImage made from a size and a
    // format has uninitialized pixels, which does not matter here because only texts are checked.
    store->sprites[id] = QImage(4, 4, QImage::Format_ARGB32_Premultiplied);
    settle();
    auto* status = column->findChild<QLabel*>("eraseCutoutMethod");
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(status->isVisible());
    EXPECT_EQ(status->text().toStdString(), L10n::displayStatus(crafted));
    // By default a QLabel guesses from its text whether to render markup; with PlainText the tags
    // are drawn as characters. text() returns the same string in both formats, so the comparison
    // above cannot stand in for this check.
    EXPECT_EQ(status->textFormat(), Qt::PlainText);
    EXPECT_EQ(column->findChild<QLabel*>("materialHeaderTitle")->textFormat(), Qt::PlainText);
}

} // namespace inspector_column_test
} // namespace zb
