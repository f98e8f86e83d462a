#include "inspector/InspectorColumn.h"

#include "clips/ClipSettingsPanel.h"
#include "editor/EditorViewState.h"

#include "app/StudioDesign.h"
#include "editor/EditorView.h"
#include "inspector/FittingPicker.h"
#include "rings/RingStyleInspector.h"
#include "scoreboard/ScoreboardEditing.h"
#include "store/EditorStore.h"
#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"
#include "support/TimelineFixtures.h"
#include "support/WaitUntil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOption>
#include <QTest>
#include <QToolButton>

#include "support/ScreenProbes.h"
#include "support/ShownTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace zb {
namespace inspector_column_display_test {

bool near(const QColor& a, const QColor& b, int tolerance) { return test::nearColor(a, b, tolerance); }

// How many pixels of `area` show `color`.
int countShowing(const QImage& image, const QRect& area, const QColor& color, int tolerance = 40) {
    return test::countShowing(image, area, color, tolerance);
}

struct Panel {
    const char* shot;
    std::function<void(EditorStore&)> arrange;
    const char* widget;  // fits the column and shows
    const char* painted; // a part that must show ink of its own
    QColor ink;
};

// The column in the editor window, under a real X server, for the empty state, the space
// placement panel and the protection brush, in both languages.
TEST(InspectorColumnWindow, PanelsFitTheColumnInBothLanguages) {
    Studio::install();
    test::StoreFixture fixture;
    auto store = fixture.makeOnAVideoAndAFreeze();
    const std::vector<Panel> panels = {
        {"inspector-empty", [](EditorStore& s) { s.setSelected(-1); }, "emptyStateTitle", "emptyStateTitle",
         Studio::primaryText()},
        {"inspector-space-placement",
         [](EditorStore& s) {
             s.setSelected(1);
             s.setTool(GraphicKind::space);
         },
         "placementShape", "placementShape0", Studio::accent()},
        {"inspector-brush",
         [](EditorStore& s) {
             s.setSelected(1);
             s.setTool(std::nullopt);
             s.protectionEditing = true;
         },
         "protectionBrushPanel", "brushRestore", Studio::accent()},
    };
    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en})
        for (const double columnWidth : {0.0, PanelLayout::inspectorMin}) {
            test::LanguageScope scope(language);
            EditorView view(*store);
            view.resize(EditorView::defaultSize);
            view.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
            // The width the window opens with, then the narrowest.
            if (columnWidth > 0) view.viewState().setInspectorWidth(columnWidth);
            const std::string narrowest = columnWidth > 0 ? "-narrowest" : "";
            QWidget* column = view.findChild<QWidget*>("inspectorColumn");
            ASSERT_NE(column, nullptr);
            for (const Panel& p : panels) {
                const std::string shotName = p.shot + narrowest;
                p.arrange(*store);
                store->markChanged();
                for (int i = 0; i < 5; ++i)
                    QCoreApplication::processEvents();
                auto* widget = column->findChild<QWidget*>(p.widget);
                ASSERT_NE(widget, nullptr) << shotName;
                ASSERT_TRUE(widget->isVisible()) << shotName;
                const QRect inColumn(widget->mapTo(column, QPoint(0, 0)), widget->size());
                EXPECT_GE(inColumn.left(), 14) << shotName << ": the column's inset";
                EXPECT_LE(inColumn.right(), column->width() - 1) << shotName;
                const QImage shot = column->grab().toImage();
                auto* painted = column->findChild<QWidget*>(p.painted);
                ASSERT_NE(painted, nullptr) << shotName;
                const QRect area(painted->mapTo(column, QPoint(0, 0)), painted->size());
                EXPECT_GT(countShowing(shot, area, p.ink), 5) << shotName;
                // Every button has room for its whole title with a margin at either side (none is cut
                // short with an ellipsis); one whose title breaks onto lines is tall enough for them.
                for (const QPushButton* b : widget->findChildren<QPushButton*>()) {
                    if (!b->isVisible()) continue;
                    if (b->hasHeightForWidth()) {
                        EXPECT_GE(b->height(), b->heightForWidth(b->width()))
                            << shotName << ": " << b->text().toStdString();
                        continue;
                    }
                    const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 6;
                    EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()) + icon + 8, b->width())
                        << shotName << ": " << b->text().toStdString();
                }
                test::keepShot(shot, QString::fromStdString(shotName) +
                                         (language == DisplayLanguage::en ? "-en.png" : "-ja.png"));
            }
            store->protectionEditing = false;
        }
}

void settle() {
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
}

// The workspace bar's "Clip settings" opens the popover through the window's flag, for a freeze
// and for a video clip, in both languages; the panel fits the popover, its heading and the
// delete button show ink, and "Cut at playhead" closes it again.
TEST(ClipSettingsWindow, PopoverShowsTheClipsSettingsInBothLanguages) {
    Studio::install();
    test::StoreFixture fixture;
    auto store = fixture.makeOnAVideoAndAFreeze();
    struct Shot {
        const char* name;
        int selected;
        const char* lastRow; // the kind's own row that must fit above the delete button
    };
    const std::vector<Shot> shots = {{"clip-settings-freeze", 1, "clipSettings.calibrate"},
                                     {"clip-settings-video", 0, "clipSettings.cut"}};
    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        test::LanguageScope scope(language);
        EditorView view(*store);
        view.resize(EditorView::defaultSize);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        auto* button = view.findChild<QToolButton*>("top.clipSettings");
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        for (const Shot& s : shots) {
            store->setSelected(s.selected);
            store->markChanged();
            settle();
            QTest::mouseClick(button, Qt::LeftButton);
            QWidget* popover = nullptr;
            test::waitUntil([&] {
                popover = view.findChild<QWidget*>("top.clipSettingsPopover");
                return view.viewState().clipSettings() && popover && popover->isVisible();
            });
            ASSERT_TRUE(view.viewState().clipSettings()) << s.name;
            ASSERT_NE(popover, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(popover)) << s.name;
            auto* panel = popover->findChild<ClipSettingsPanel*>();
            ASSERT_NE(panel, nullptr);
            const auto area = [&](QWidget* w) { return QRect(w->mapTo(popover, QPoint(0, 0)), w->size()); };
            auto* last = popover->findChild<QWidget*>(s.lastRow);
            auto* remove = popover->findChild<QPushButton*>("clipSettings.delete");
            // The popover laid out for the clip's kind: its own rows shown, all within it.
            test::waitUntil([&] {
                return last && last->isVisible() && remove && remove->isVisible() &&
                       popover->rect().contains(area(panel)) && area(last).bottom() < area(remove).top() &&
                       area(panel).contains(area(remove));
            });
            const QRect inside = area(panel);
            EXPECT_TRUE(popover->rect().contains(inside)) << s.name;
            ASSERT_TRUE(last && last->isVisible() && remove->isVisible()) << s.name;
            EXPECT_LT(area(last).bottom(), area(remove).top()) << s.name;
            EXPECT_TRUE(inside.contains(area(remove))) << s.name;
            const QImage shot = popover->grab().toImage();
            EXPECT_GT(countShowing(shot, area(panel->heading()), Studio::primaryText()), 5) << s.name;
            EXPECT_GT(countShowing(shot, area(remove), Studio::primaryText()), 5) << s.name;
            EXPECT_GT(countShowing(shot, QRect(2, 2, 6, 6), Studio::panel(), 8), 20) << s.name;
            test::keepShot(shot, QString::fromUtf8(s.name) + (language == DisplayLanguage::en ? "-en.png" : "-ja.png"));
            if (s.selected == 0) {
                const std::size_t clips = store->project.segments.size();
                store->localTime = 2;
                QTest::mouseClick(popover->findChild<QPushButton*>("clipSettings.cut"), Qt::LeftButton);
                test::waitUntil([&] {
                    return store->project.segments.size() == clips + 1 && !view.viewState().clipSettings() &&
                           !popover->isVisible() && !button->isChecked();
                });
                EXPECT_EQ(store->project.segments.size(), clips + 1);
                EXPECT_FALSE(view.viewState().clipSettings());
                EXPECT_FALSE(popover->isVisible());
                EXPECT_FALSE(button->isChecked());
                store->undo();
            } else {
                view.viewState().setClipSettings(false);
                test::waitUntil([&] { return !popover->isVisible() && !button->isChecked(); });
                EXPECT_FALSE(popover->isVisible()) << s.name;
                EXPECT_FALSE(button->isChecked()) << s.name;
            }
        }
    }
}

// A store with a video clip (0) and a freeze (1) for the material rows below.
struct Rows {
    const char* shot;
    std::function<void(EditorStore&)> arrange;
    QStringList stacked; // shown top to bottom, each inside the column's width
    const char* painted; // a part that must show ink of its own
    double columnWidth = PanelLayout::inspectorWidth;
};

Graphic& addSelected(EditorStore& s, int clip, Graphic g) {
    s.choose(clip);
    Segment& segment = s.project.segments[std::size_t(clip)];
    segment.graphics.push_back(std::move(g));
    s.setSelectedGraphic(segment.graphics.back().id);
    return segment.graphics.back();
}

// The ground key controls where the column places them, the closing rows of a material, and
// the tracking status of an automatic track, scrolled into view, in both languages.
TEST(InspectorColumnWindow, GroundKeyAndClosingRowsFitTheColumnInBothLanguages) {
    Studio::install();
    test::StoreFixture fixture;
    auto store = fixture.makeOnAVideoAndAFreeze();
    const RGB grass{0.1, 0.6, 0.2};
    const std::vector<Rows> rows = {
        {"inspector-pitch-keying",
         [&](EditorStore& s) {
             s.choose(0);
             s.project.segments[0].groundRGB = grass;
         },
         {"groundKeyTitle", "groundKeyPick", "groundKeySampled", "groundKeyClipRows", "groundKeyStrength",
          "groundKeyProtect", "groundKeyProtectHint"},
         "groundKeyPick"},
        {"inspector-erase-ground-key",
         [&](EditorStore& s) {
             addSelected(s, 1, Graphic::make(GraphicKind::playerErase, 1)).groundRGB = grass;
         },
         {"eraseGroundKeyControls", "usageHintSection", "deleteSection"},
         "groundKeyPick"},
        {"inspector-closing-rows",
         [](EditorStore& s) {
             addSelected(s, 1, Graphic::make(GraphicKind::name, 1));
             s.project.segments[1].protectedPlayers = std::vector<std::vector<Point>>{{{0.4, 0.4}}};
         },
         {"sizeSection", "usageHintSection", "deleteSection", "playerProtectionTitle",
          "playerProtectionAutomatic", "playerProtectionBrush", "playerProtectionNote",
          "playerProtectionUndoArea"},
         "deleteGraphic"},
        {"inspector-tracking-status",
         [](EditorStore& s) {
             Graphic ring = Graphic::make(GraphicKind::ring, 1);
             ring.ringTrack = test::straightTrack(0, {0.4, 0.6}, 200, {0.6, 0.6});
             addSelected(s, 0, ring);
         },
         {"trackingResult", "trackingReview", "trackingRestartHere", "trackingContinueFromEnd"},
         "trackingRestartHere",
         PanelLayout::inspectorMin},
    };
    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        test::LanguageScope scope(language);
        EditorView view(*store);
        view.resize(EditorView::defaultSize);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        auto* area = view.findChild<QScrollArea*>("inspectorColumn");
        ASSERT_NE(area, nullptr);
        QWidget* port = area->viewport();
        for (const Rows& r : rows) {
            view.viewState().setInspectorWidth(r.columnWidth);
            r.arrange(*store);
            store->markChanged();
            settle();
            if (auto* toggle = view.findChild<QToolButton*>("pitchKeyingToggle");
                toggle && toggle->isVisible())
                toggle->setChecked(true);
            settle();
            const auto shown = [&](const QString& name) {
                for (auto* w : area->findChildren<QWidget*>(name))
                    if (w->isVisible()) return w;
                return static_cast<QWidget*>(nullptr);
            };
            QWidget* last = shown(r.stacked.back());
            ASSERT_NE(last, nullptr) << r.shot;
            area->ensureWidgetVisible(last, 0, 40);
            settle();
            int below = -1;
            for (const QString& name : r.stacked) {
                QWidget* w = shown(name);
                ASSERT_NE(w, nullptr) << r.shot << " " << name.toStdString();
                const QRect box(w->mapTo(port, QPoint(0, 0)), w->size());
                EXPECT_GE(box.left(), 14) << r.shot << " " << name.toStdString() << ": the column's inset";
                EXPECT_LE(box.right(), port->width() - 1) << r.shot << " " << name.toStdString();
                // Neither squeezed nor, for a title broken onto lines, shorter than its lines.
                EXPECT_GE(box.height(), w->minimumSizeHint().height()) << r.shot << " " << name.toStdString();
                if (qobject_cast<QPushButton*>(w) && w->hasHeightForWidth()) {
                    EXPECT_GE(box.height(), w->heightForWidth(box.width()))
                        << r.shot << " " << name.toStdString();
                }
                EXPECT_GT(box.top(), below) << r.shot << " " << name.toStdString() << ": in order";
                below = box.bottom();
            }
            const QImage shot = port->grab().toImage();
            QWidget* painted = shown(r.painted);
            ASSERT_NE(painted, nullptr) << r.shot;
            const QRect inkArea(painted->mapTo(port, QPoint(0, 0)), painted->size());
            EXPECT_GT(countShowing(shot, inkArea, Studio::primaryText()), 5) << r.shot;
            if (QWidget* swatch = shown("groundKeySwatch")) {
                const QPoint centre = swatch->mapTo(port, swatch->rect().center());
                if (port->rect().contains(centre)) {
                    EXPECT_TRUE(near(shot.pixelColor(centre), QColor::fromRgbF(0.1f, 0.6f, 0.2f), 3))
                        << r.shot;
                }
            }
            test::keepShot(shot, QString::fromUtf8(r.shot) + (language == DisplayLanguage::en ? "-en.png" : "-ja.png"));
            store->setSelectedGraphic(std::nullopt);
        }
    }
}

// One material of the column's test: its clip, and what it needs after it is selected to show
// the rows that appear only in some states.
struct Selected {
    int clip;
    Graphic material;
    std::string shot;
    std::function<void(EditorStore&)> arrange = {};
};

// Every kind of material selected with the column at its usual width and at its narrowest, in
// both languages: no shown button (colour swatches too) is cut by the column or the row it lies
// in, each keeps its whole title (a plain button or check box wide enough for it, a wrapping one
// tall enough for its lines), and so does each text; a tile that draws its name keeps it whole
// (team ring style tiles, ring colour names). Rows shown only in some states are shown too (a
// score change at the playhead).
TEST(InspectorColumnWindow, EveryMaterialKeepsItsControlsAndTextsWholeInTheColumn) {
    Studio::install();
    test::StoreFixture fixture;
    auto store = fixture.makeOnAVideoAndAFreeze();
    std::vector<Selected> materials;
    for (const GraphicKind kind : allCases<GraphicKind>())
        materials.push_back({1, Graphic::make(kind, 1), std::string(rawValue(kind))});
    for (const GraphicKind kind : {GraphicKind::trail, GraphicKind::ring, GraphicKind::name}) {
        Graphic tracked = test::trackedGraphic(kind, test::straightTrack(0, {0.4, 0.6}, 200, {0.6, 0.6}));
        if (kind == GraphicKind::trail) tracked.trailDuration = 2.5; // shows the duration presets
        materials.push_back({0, tracked, std::string(rawValue(kind)) + "-tracked"});
    }
    materials.push_back({1, Graphic::make(GraphicKind::scoreboard, 1), "scoreboard-score-change",
                         [](EditorStore& s) { ASSERT_TRUE(setScoreboardScore(s, 2, true)); }});
    struct Pass {
        double columnWidth;
        const char* width;
        DisplayLanguage language;
    };
    for (const auto& [columnWidth, width, language] :
         {Pass{PanelLayout::inspectorWidth, "usual", DisplayLanguage::ja},
          Pass{PanelLayout::inspectorWidth, "usual", DisplayLanguage::en},
          Pass{PanelLayout::inspectorMin, "narrowest", DisplayLanguage::ja},
          Pass{PanelLayout::inspectorMin, "narrowest", DisplayLanguage::en}}) {
        test::LanguageScope scope(language);
        EditorView view(*store);
        view.resize(EditorView::defaultSize);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.viewState().setInspectorWidth(columnWidth);
        auto* area = view.findChild<QScrollArea*>("inspectorColumn");
        ASSERT_NE(area, nullptr);
        QWidget* port = area->viewport();
        for (const auto& [clip, material, shot, arrange] : materials) {
            const std::string kind = shot + " (" + width + ")";
            addSelected(*store, clip, material);
            if (arrange) arrange(*store);
            store->markChanged();
            settle();
            int checked = 0;
            for (QAbstractButton* b : area->widget()->findChildren<QAbstractButton*>()) {
                if (!b->isVisible()) continue;
                const std::string what =
                    kind + ": " + (b->text().isEmpty() ? b->objectName() : b->text()).toStdString();
                const QRect box(b->mapTo(port, QPoint(0, 0)), b->size());
                EXPECT_LE(box.right(), port->width() - 1) << what;
                // Not cut by any widget it lies in.
                for (const QWidget* in = b->parentWidget(); in && in != port; in = in->parentWidget()) {
                    const QRect inside(b->mapTo(in, QPoint(0, 0)), b->size());
                    EXPECT_LE(inside.right(), in->width() - 1)
                        << what << " in " << in->objectName().toStdString();
                }
                // Tiles that draw their names themselves keep them whole: a ring style tile shows
                // its whole name; a palette colour's name (its tool tip) fits under its disc in the
                // bold face it takes when chosen, at the smaller of its two sizes.
                if (auto* style = qobject_cast<RingStyleCell*>(b)) {
                    EXPECT_EQ(style->shownName().toStdString(), style->text().toStdString()) << what;
                }
                for (const char* palette : {"teamRingSwatch", "ringColorChoice"}) {
                    if (!b->objectName().startsWith(QLatin1String(palette))) continue;
                    EXPECT_FALSE(b->toolTip().isEmpty()) << what;
                    EXPECT_LE(QFontMetrics(Studio::font(7, QFont::Bold)).horizontalAdvance(b->toolTip()), b->width())
                        << what << ": " << b->toolTip().toStdString();
                }
                if (b->text().isEmpty()) continue;
                const QFontMetrics metrics(b->font());
                if (b->hasHeightForWidth()) {
                    EXPECT_GE(b->height(), b->heightForWidth(b->width())) << what;
                    // A title of words breaks between them: the widest word has the room the
                    // whole title has on one line in a button of its own width. (Japanese breaks
                    // between any two characters.)
                    if (b->text().contains(QLatin1Char(' '))) {
                        const int padding = b->sizeHint().width() - metrics.horizontalAdvance(b->text());
                        int word = 0;
                        for (const QString& w : b->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
                            word = std::max(word, metrics.horizontalAdvance(w));
                        EXPECT_LE(word + padding, b->width() + 1) << what << ": its widest word";
                    }
                } else if (auto* check = qobject_cast<QCheckBox*>(b)) {
                    // A check box does not wrap: its title is cut where it is longer than the room.
                    QStyleOptionButton option;
                    option.initFrom(check);
                    option.text = check->text();
                    const QRect title =
                        check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check);
                    EXPECT_LE(metrics.horizontalAdvance(check->text()), title.width()) << what;
                } else if (qobject_cast<QPushButton*>(b)) {
                    const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 6;
                    EXPECT_LE(metrics.horizontalAdvance(b->text()) + icon + 8, b->width()) << what;
                } else if (qobject_cast<QToolButton*>(b) && b->icon().isNull()) {
                    // A segment's title keeps clear of its frame.
                    EXPECT_LE(metrics.horizontalAdvance(b->text()) + 8, b->width()) << what << " (segment)";
                }
                ++checked;
            }
            EXPECT_GT(checked, 0) << kind;
            // Texts too: whole on one line or given the height of their lines. (A label its owner
            // holds to a number of lines, shrinking its font first, is left to its owner.)
            for (QLabel* l : area->widget()->findChildren<QLabel*>()) {
                if (!l->isVisible() || l->text().isEmpty() || l->maximumHeight() < QWIDGETSIZE_MAX) continue;
                const std::string what = kind + ": " + l->text().toStdString();
                if (l->wordWrap()) {
                    EXPECT_GE(l->height(), l->heightForWidth(l->width())) << what;
                } else {
                    // The advance ends in a pixel of spacing after the last letter.
                    EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width() + 1)
                        << what;
                }
            }
            // A picker shows its whole choice, drawn at most a fifth smaller than its font.
            for (QComboBox* picker : area->widget()->findChildren<QComboBox*>()) {
                if (!picker->isVisible() || picker->currentText().isEmpty()) continue;
                QFont shown = picker->font();
                if (auto* fitting = dynamic_cast<FittingPicker*>(picker)) shown = fitting->shownFont();
                EXPECT_GE(QFontInfo(shown).pixelSize() * 5, QFontInfo(picker->font()).pixelSize() * 4)
                    << kind << ": " << picker->currentText().toStdString();
                QStyleOptionComboBox option;
                option.initFrom(picker);
                option.editable = picker->isEditable();
                option.currentText = picker->currentText();
                const QRect room = picker->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                                   QStyle::SC_ComboBoxEditField, picker);
                EXPECT_LE(QFontMetrics(shown).horizontalAdvance(picker->currentText()), room.width())
                    << kind << ": " << picker->currentText().toStdString();
            }
            // A field's hint shows whole while the field is empty.
            for (QLineEdit* field : area->widget()->findChildren<QLineEdit*>()) {
                if (!field->isVisible() || field->placeholderText().isEmpty()) continue;
                QStyleOptionFrame option;
                option.initFrom(field);
                option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
                const QRect room = field->style()
                                       ->subElementRect(QStyle::SE_LineEditContents, &option, field)
                                       .marginsRemoved(field->textMargins());
                // The field keeps a margin of 2 px at either side of its text.
                EXPECT_LE(field->fontMetrics().horizontalAdvance(field->placeholderText()), room.width() - 4)
                    << kind << ": " << field->placeholderText().toStdString();
            }
            // An English window shows no Japanese: every text of the column's own is in English.
            if (language == DisplayLanguage::en) {
                for (const QString& text : test::shownTexts(area->widget()))
                    EXPECT_FALSE(test::hasJapanese(text)) << kind << ": " << text.toStdString();
            }
            test::keepShot(area->widget()->grab().toImage(),
                           QString::fromStdString(std::string(width) + "-" + shot) +
                               (language == DisplayLanguage::en ? "-en.png" : "-ja.png"));
            store->setSelectedGraphic(std::nullopt);
            store->project.segments[std::size_t(clip)].graphics.clear();
            store->markChanged();
        }
    }
}

} // namespace inspector_column_display_test
} // namespace zb
