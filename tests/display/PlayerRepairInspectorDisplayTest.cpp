/*
 * Drives the erase and repair section of the inspector in a real window and checks both what it
 * shows and what it does to the store. Clicks, drags and keys go to the widgets, while other
 * changes are made in the store or straight in the material; the event queue is then run before
 * rows, texts and enabled states are read back. The store holds the material, the mode in progress
 * (choosing ground, cropping or adjusting) and the undo stack, whose length tells what an action
 * cost. The last test puts the section in the whole editor and measures whether its rows fit.
 */
#include "repair/PlayerRepairInspector.h"

#include "app/StudioDesign.h"
#include "app/StudioStyle.h"
#include "editor/EditorView.h"
#include "inspector/ControlGestureBinding.h"
#include "repair/PlayerCutoutInspector.h"
#include "repair/PlayerPitchCoverEditing.h"
#include "store/EditorStore.h"
#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"
#include "support/ScreenProbes.h"
#include "support/TimelineFixtures.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>

namespace zb {
namespace player_repair_inspector_display_test {

// The section in a window as wide as the inspector column, over a freeze clip holding one erase
// material whose cut-out has been prepared.
struct PlayerRepairInspectorWindow : ::testing::Test {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    // Declared after the store, so it is destroyed first and takes the panel, its child, with it
    // while the store the panel refers to is still there.
    QWidget window;
    PlayerRepairInspector* panel = nullptr;
    // Fixed before the setup, because the material, the selection and the prepared cut-out must
    // all carry the same id.
    Uuid id = Uuid::random();

    // The style goes in before any widget is made, and the project is normalized before the
    // material is put into its first segment. The panel is built last, over a store that already
    // has its selection.
    void SetUp() override {
        Studio::install();
        Media m = test::medium(30, 3000);
        m.path.reset();
        store->project = test::withHolds(test::timeline({m}, {test::freezeClip(m, 40, 5)}));
        store->setShowingProjectStart(false);
        store->normalize();
        Graphic g;
        g.id = id;
        g.kind = GraphicKind::playerErase;
        g.points = {{0.40, 0.30}, {0.50, 0.60}, {0.45, 0.45}};
        store->project.segments[0].graphics = {g};
        store->setSelected(0);
        store->setSelectedGraphic(id);
        // An entry under the material's id is what counts as a prepared cut-out. Without one the
        // button for choosing ground is disabled.
        store->sprites[id] = QImage(8, 8, QImage::Format_ARGB32_Premultiplied);
        // Selecting and filling the project must not count: the tests compare the stack with exact
        // sizes.
        store->undoStack.clear();
        window.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&window);
        // The margins leave the panel 300 - 28 = 272 pixels of the window's width.
        column->setContentsMargins(14, 14, 14, 14);
        panel = new PlayerRepairInspector(*store, &window);
        // Hooked as the inspector column hooks every section it holds.
        bindControlGestures(panel, *store);
        column->addWidget(panel);
        // The stretch takes the spare height, so the panel keeps its own height at the top instead
        // of spreading its rows over the window.
        column->addStretch(1);
        window.resize(300, 620);
        window.show();
        // A fatal failure here keeps the test body from running, which would otherwise click in a
        // window that is not on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Looks the material up on each call, so it stays right after an undo has changed the project.
    // Writing through it goes around the store: no undo step is made, and the panel has to be told
    // with markChanged() followed by settle().
    Graphic& material() { return store->project.segments[0].graphics[0]; }
    // The name is the object name of a widget anywhere below the panel, and W must be its type or
    // a base of it. A miss is reported with the name and gives null.
    template <class W = QWidget> W* find(const char* name) {
        W* w = panel->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Asks whether the row would show when the panel does, so the answer depends on the section's
    // own choice of rows and not on the state of the window around it.
    bool shown(const char* name) { return find(name)->isVisibleTo(panel); }
    // Says nothing about visibility: a hidden row can be asked too, and the export test relies on
    // that.
    bool enabled(const char* name) { return find(name)->isEnabled(); }
    // Tries three places in turn: a label of that name, then the label in the row named with "Row"
    // at the end, then the button's own text. The row has to come before the button, because a
    // switch with a wrapped title shows the text there.
    QString text(const char* name) {
        if (auto* label = panel->findChild<QLabel*>(name)) return label->text();
        // A switch whose title wraps shows it beside the box.
        if (auto* row = panel->findChild<QWidget*>(QString::fromLatin1(name) + "Row"))
            return row->findChild<QLabel*>()->text();
        return find<QAbstractButton>(name)->text();
    }
    // A click where the user aims: a switch on its box at the left, a button in its middle.
    void click(const char* name) {
        QWidget* w = find(name);
        // A check box can be wider than the part that takes clicks, so the middle of a wide one
        // could miss. Eight pixels from the left edge lands on the box itself.
        const QPoint at = qobject_cast<QCheckBox*>(w) ? QPoint(8, w->height() / 2) : w->rect().center();
        QTest::mouseClick(w, Qt::LeftButton, {}, at);
    }
    // Needed after every click or change and before reading the panel. The second round handles
    // what the first one posted.
    void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    void shoot(const std::string& name) {
        if (const char* dir = std::getenv("ZB_SHOT_DIR"))
            window.grab().save(QString::fromUtf8(dir) + "/" + QString::fromStdString(name) + ".png");
    }
    // Covers from here differ in the feather alone, so two made with the same feather compare
    // equal. The last pair is the extent of the first area, 0.2 - 0.1 by 0.3 - 0.1, and (0.45,
    // 0.45) is the centre of the player's box.
    static PlayerPitchCover cover(double feather = 12) {
        return {{{0.1, 0.1}, {0.2, 0.3}}, {0.45, 0.45}, {0.1, 0.2}, feather};
    }
};

// One long walk in which each stage starts from the state the one before it left, so stages cannot
// be moved or dropped on their own.
TEST_F(PlayerRepairInspectorWindow, EveryStateShowsItsRows) {
    const test::LanguageScope english(DisplayLanguage::en);
    // The panel was built before the language was set, so the events have to run before its texts
    // are read in English.
    settle();
    // Erase absent: only the switch, reading off.
    EXPECT_TRUE(shown("playerRepairErase"));
    EXPECT_FALSE(find<QCheckBox>("playerRepairErase")->isChecked());
    EXPECT_EQ(text("playerRepairErase"), "Erase this player");
    EXPECT_FALSE(shown("playerRepairCutCover"));
    click("playerRepairErase");
    settle();
    EXPECT_EQ(material().eraseOriginal, true);
    EXPECT_EQ(store->undoStack.size(), 1u);

    // Idle without a cover: the ground choice; "Use automatic selection" only with a chosen ground.
    EXPECT_TRUE(shown("playerRepairExplanation"));
    EXPECT_TRUE(shown("playerRepairChooseGround"));
    EXPECT_EQ(text("playerRepairChooseGround"), "Choose ground to fill from");
    EXPECT_FALSE(shown("playerRepairAutomaticGround"));
    EXPECT_FALSE(shown("playerRepairModeHint"));
    EXPECT_TRUE(enabled("playerRepairCutCover"));
    EXPECT_FALSE(shown("playerRepairFeather"));
    // An edit made through the store, unlike one through material(), needs no markChanged() before
    // the panel follows it.
    store->editGraphic([](Graphic& g) { g.repairSource = Point{0.2, 0.2}; });
    settle();
    EXPECT_TRUE(shown("playerRepairAutomaticGround"));
    click("playerRepairAutomaticGround");
    settle();
    EXPECT_FALSE(material().repairSource);
    // Going back to the automatic ground clears the chosen point but leaves erasing switched on.
    EXPECT_EQ(material().eraseOriginal, true);

    // Without a prepared cut-out there is no choosing ground.
    store->sprites.clear();
    // The cut-outs were changed behind the store's back, so it has to announce the change for the
    // panel to look again.
    store->markChanged();
    settle();
    EXPECT_FALSE(enabled("playerRepairChooseGround"));
    store->sprites[id] = QImage(8, 8, QImage::Format_ARGB32_Premultiplied);
    store->markChanged();
    settle();
    // Fatal, since the whole next stage starts with a click on this button.
    ASSERT_TRUE(enabled("playerRepairChooseGround"));

    // Choosing ground.
    click("playerRepairChooseGround");
    settle();
    // The mode is kept as the id of the material that is waiting for its ground, not as a plain
    // flag.
    EXPECT_EQ(store->playerRepairPicking, id);
    EXPECT_EQ(text("playerRepairModeHint"), "Click an area of ground without a player in the viewer.");
    EXPECT_TRUE(shown("playerRepairCancelChoosing"));
    EXPECT_FALSE(shown("playerRepairChooseGround"));
    EXPECT_TRUE(enabled("playerRepairCutCover"));
    EXPECT_EQ(text("playerRepairStatus"), "Click clear ground near the original player.");
    shoot("player-repair-choosing-en");
    click("playerRepairCancelChoosing");
    settle();
    EXPECT_FALSE(store->playerRepairPicking);

    // Cropping: its hint changes after the first corner; the cut-out button waits.
    click("playerRepairCutCover");
    settle();
    EXPECT_TRUE(store->pitchCoverCropping);
    EXPECT_EQ(text("playerRepairModeHint"), "Drag across clear pitch or click two opposite corners.");
    EXPECT_TRUE(shown("playerRepairCancelCrop"));
    EXPECT_FALSE(enabled("playerRepairCutCover"));
    // Gives the first corner through the editing function, as this window has no viewer to click
    // in. The crop is now half done, which is the state the second hint belongs to.
    pickPitchCoverCorner(*store, {0.1, 0.1});
    settle();
    EXPECT_EQ(text("playerRepairModeHint"), "Click the bottom-right corner of the area to copy.");
    click("playerRepairCancelCrop");
    settle();
    EXPECT_FALSE(store->pitchCoverCropping);
    EXPECT_FALSE(shown("playerRepairModeHint"));

    // A cover, idle: no mode row, the cover rows.
    store->editGraphic([](Graphic& g) { g.pitchCover = cover(12.5); });
    settle();
    EXPECT_FALSE(shown("playerRepairChooseGround"));
    EXPECT_FALSE(shown("playerRepairModeHint"));
    EXPECT_TRUE(shown("playerRepairFeather"));
    // 12.5 is shown as 13, so halves go up; rounding to the nearest even number would give 12.
    EXPECT_EQ(text("playerRepairFeatherLabel"), "Edge softness 13 px");
    EXPECT_TRUE(enabled("playerRepairCutCover"));
    EXPECT_TRUE(enabled("playerRepairAdjust"));
    EXPECT_EQ(text("playerRepairStatus"), "Using your custom pitch cover");
    shoot("player-repair-cover-en");

    // Cropping over a cover: the cover rows stay, the adjustment waits.
    click("playerRepairCutCover");
    settle();
    EXPECT_TRUE(shown("playerRepairFeather"));
    EXPECT_FALSE(enabled("playerRepairAdjust"));
    // Switching erasing off ends the crop and keeps the cover.
    click("playerRepairErase");
    settle();
    EXPECT_FALSE(store->pitchCoverCropping);
    // The comparison covers the whole cover, so ending the crop may change neither its place nor
    // its feather.
    EXPECT_EQ(material().pitchCover, cover(12.5));
    EXPECT_FALSE(shown("playerRepairCutCover"));
    // Switches erasing on again, because the adjust button of the next stage is hidden while it is
    // off.
    click("playerRepairErase");
    settle();

    // Adjusting: its hint and "Done"; the cover stays as adjusted.
    click("playerRepairAdjust");
    settle();
    EXPECT_TRUE(store->pitchCoverAdjusting);
    EXPECT_EQ(text("playerRepairModeHint"), "Drag the cover to move it, or drag its corners to resize it.");
    EXPECT_TRUE(shown("playerRepairDone"));
    EXPECT_FALSE(enabled("playerRepairAdjust"));
    EXPECT_TRUE(enabled("playerRepairCutCover"));
    shoot("player-repair-adjusting-en");
    click("playerRepairDone");
    settle();
    EXPECT_FALSE(store->pitchCoverAdjusting);
    EXPECT_TRUE(material().pitchCover);

    // "Return to automatic repair" takes the cover and the chosen ground in one step.
    store->editGraphic([](Graphic& g) { g.repairSource = Point{0.2, 0.2}; });
    // Earlier stages have left steps on the stack, so the cost of the click is measured from here.
    const std::size_t steps = store->undoStack.size();
    click("playerRepairAutomatic");
    settle();
    EXPECT_FALSE(material().pitchCover);
    EXPECT_FALSE(material().repairSource);
    EXPECT_EQ(store->undoStack.size(), steps + 1);
    store->undo();
    // A single undo has to bring back both, which shows they were removed together.
    EXPECT_TRUE(material().pitchCover && material().repairSource);
}

// In a column too narrow for "Choose ground to fill from" on one line, the button breaks its
// title onto lines beside its icon instead of cutting it short: its ink spans more than a line's
// height and ends before the button's edge.
TEST_F(PlayerRepairInspectorWindow, AGroundButtonTooNarrowForItsTitleShowsItOnLines) {
    // Switched on directly, because the ground button is hidden while erasing is off.
    material().eraseOriginal = true;
    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        const test::LanguageScope scope(language);
        // Less the margins, the panel is 272 and 140 pixels wide.
        for (const int windowWidth : {300, 168}) {
            window.resize(windowWidth, 620);
            store->markChanged();
            settle();
            // Breaking the title changes the button's height, and that can lead to another layout.
            // The wait lets it finish before the button is measured and grabbed.
            QTest::qWait(50);
            auto* button = find<QPushButton>("playerRepairChooseGround");
            ASSERT_TRUE(button->isVisible());
            const std::string what = std::to_string(windowWidth) + " " + button->text().toStdString();
            // The button's own choice of lines for its width.
            const bool oneLine = button->heightForWidth(button->width()) <= button->sizeHint().height();
            const QImage image = button->grab().toImage();
            // The rows holding the title's ink, right of the icon and its spacing.
            const int textLeft = 4 + button->iconSize().width() + 4;
            // The bounds start inside out, so the first inked pixel sets them all. Rows 10 to 21
            // then give a height of 21 - 10 + 1 = 12.
            int top = image.height(), bottom = -1, rightmost = 0;
            // Light pixels count as ink, so this relies on a title that is lighter than its
            // button.
            for (int y = 0; y < image.height(); ++y)
                for (int x = textLeft; x < image.width(); ++x)
                    if (qGray(image.pixel(x, y)) > 170) {
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                        rightmost = std::max(rightmost, x);
                    }
            const int lineHeight = button->fontMetrics().height();
            // The check follows the button's own answer instead of the window width, since font
            // metrics differ between machines and languages and the same width may hold the title
            // on one line or not.
            if (oneLine) {
                // One line only where it fits beside the icon.
                EXPECT_LE(
                    StudioStyle::leastButtonWidth(button->fontMetrics(), button->text(), button->iconSize()),
                    button->width())
                    << what;
                EXPECT_LE(bottom - top + 1, lineHeight) << what;
            } else {
                // With a line height of 16 the ink must be taller than 24 pixels. One line cannot
                // reach that, while two lines do even though the first has blank space above its
                // letters.
                EXPECT_GT(bottom - top + 1, lineHeight * 3 / 2) << what << ": the title is cut to one line";
                // Breaking the title is not enough: the layout must also have given the button the
                // height those lines need.
                EXPECT_GE(button->height(), button->heightForWidth(button->width())) << what;
            }
            // In an image 272 pixels wide the last ink may be at 268, so a title running into the
            // edge is caught.
            EXPECT_LT(rightmost, image.width() - 3) << what;
            shoot("player-repair-choose-ground-" + std::to_string(windowWidth) +
                  (language == DisplayLanguage::en ? "-en" : "-ja"));
        }
    }
    window.resize(300, 620);
}

// The adjustment is begun before the export flag is set, so the export meets a mode already in
// progress. The ways out of it must stay open while everything that would change the material is
// shut.
TEST_F(PlayerRepairInspectorWindow, AnExportDisablesAllButTheSwitchCancelAndDone) {
    material().eraseOriginal = true;
    material().pitchCover = cover();
    beginPitchCoverAdjust(*store);
    store->exporting = true;
    store->markChanged();
    settle();
    EXPECT_TRUE(enabled("playerRepairErase"));
    EXPECT_TRUE(enabled("playerRepairDone"));
    // No crop is running, so this row is not the one in use; just its enabled state is asked.
    EXPECT_TRUE(enabled("playerRepairCancelCrop"));
    for (const char* name :
         {"playerRepairChooseGround", "playerRepairAutomaticGround", "playerRepairCutCover",
          "playerRepairFeather", "playerRepairAdjust", "playerRepairAutomatic"})
        EXPECT_FALSE(enabled(name)) << name;
    // Without a cover and with the export over, the prepared cut-out is again all the ground
    // button needs.
    material().pitchCover.reset();
    store->exporting = false;
    store->markChanged();
    settle();
    EXPECT_TRUE(enabled("playerRepairChooseGround"));
}

// 12.5 lies exactly between two values and must go up, 59.4 must go down, and zero still gets a
// label. The texts are Japanese because no language is set here.
TEST_F(PlayerRepairInspectorWindow, TheFeatherLabelRoundsHalvesUp) {
    material().eraseOriginal = true;
    for (const auto& [feather, shownText] :
         {std::pair{12.5, "端のぼかし 13 px"}, std::pair{0.0, "端のぼかし 0 px"},
          std::pair{59.4, "端のぼかし 59 px"}}) {
        material().pitchCover = cover(feather);
        store->markChanged();
        settle();
        // Converted to a standard string so that a failure prints the characters themselves.
        EXPECT_EQ(text("playerRepairFeatherLabel").toStdString(), shownText);
    }
}

// A drag of the slider is one undo step however many values it passes, and the material follows
// it live; each key step is one of its own. A step per value would flood the history.
TEST_F(PlayerRepairInspectorWindow, AFeatherDragIsOneUndoStep) {
    material().eraseOriginal = true;
    material().pitchCover = cover(12);
    store->markChanged();
    settle();
    auto* slider = find<QSlider>("playerRepairFeather");
    // The press has to land on the knob, since pressing the groove would move the slider without
    // starting a drag.
    QPoint at = test::sliderKnob(slider);
    QTest::mousePress(slider, Qt::LeftButton, {}, at);
    // Without a drag under way the moves below would change nothing, and the checks after them
    // would tell little.
    ASSERT_TRUE(slider->isSliderDown());
    double last = material().pitchCover->feather;
    // Thirty moves of 4 pixels, 120 in all. The events run after each, so the material is seen at
    // every stage and not just at the end.
    for (int i = 0; i < 30; ++i) {
        at += QPoint(4, 0);
        QTest::mouseMove(slider, at);
        settle();
        // Equal is allowed because a move of 4 pixels need not reach the next slider value.
        EXPECT_GE(material().pitchCover->feather, last); // live, step by step
        last = material().pitchCover->feather;
    }
    QTest::mouseRelease(slider, Qt::LeftButton, {}, at);
    settle();
    EXPECT_GT(material().pitchCover->feather, 20);
    // The direct edits at the start left no steps, so this one entry is the whole drag.
    EXPECT_EQ(store->undoStack.size(), 1u);
    // std::lround takes halves away from zero, which for these positive values is the same
    // rounding as the label's.
    EXPECT_EQ(text("playerRepairFeatherLabel").toStdString(),
              "端のぼかし " + std::to_string(std::lround(material().pitchCover->feather)) + " px");

    // Arrow keys act on the widget that has the focus.
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    QTest::keyClick(slider, Qt::Key_Right);
    settle();
    // One step for the drag and one for each of the two key presses.
    EXPECT_EQ(store->undoStack.size(), 3u);
    store->undo();
    store->undo();
    // The third undo takes back the whole drag at once, down to the feather of 12 it began with.
    store->undo();
    EXPECT_EQ(material().pitchCover->feather, 12);
}

TEST_F(PlayerRepairInspectorWindow, ScreenshotInBothLanguages) {
    material().eraseOriginal = true;
    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        const test::LanguageScope scope(language);
        const std::string suffix = language == DisplayLanguage::en ? "en" : "ja";
        // The previous language ended with a cover, which hides the ground button that the list
        // below expects.
        material().pitchCover.reset();
        store->markChanged();
        settle();
        shoot("player-repair-idle-" + suffix);
        // Every row lies inside the column, one below the other.
        int previousBottom = -1;
        // The names stand in the order the rows have on screen. QRect::bottom() is the last row of
        // pixels inside, so a row from 14 with a height of 20 ends at 33 and the next may start at
        // 34. Starting from -1 lets the first row lie at the very top.
        for (const char* name : {"playerRepairErase", "playerRepairExplanation", "playerRepairStatus",
                                 "playerRepairChooseGround", "playerRepairCutCover"}) {
            QWidget* w = find(name);
            const QRect r(w->mapTo(&window, QPoint(0, 0)), w->size());
            EXPECT_TRUE(window.rect().contains(r)) << name;
            EXPECT_GT(r.top(), previousBottom) << name;
            previousBottom = r.bottom();
        }
        // The button fills the column instead of keeping the width of its title, which differs
        // between the languages.
        EXPECT_EQ(find("playerRepairChooseGround")->width(), panel->width());
        // The cover has to be in place before adjusting begins, as it is what gets adjusted.
        material().pitchCover = cover(20);
        beginPitchCoverAdjust(*store);
        settle();
        const QImage shot = window.grab().toImage();
        shoot("player-repair-adjusting-" + suffix);
        // The mode hint is drawn in the selection colour.
        QWidget* hint = find("playerRepairModeHint");
        // The hint's place in window coordinates, since the screenshot is of the window.
        const QRect area(hint->mapTo(&window, QPoint(0, 0)), hint->size());
        bool selectionInk = false;
        for (int y = area.top(); y <= area.bottom() && !selectionInk; ++y)
            for (int x = area.left(); x <= area.right() && !selectionInk; ++x) {
                // A screenshot can have more pixels than the window has units. On a display with a
                // ratio of 2 the image is 600 wide for a window of 300, so x = 10 is read at 10 *
                // 600 / 300 = 20.
                const QColor c =
                    shot.pixelColor(x * shot.width() / window.width(), y * shot.height() / window.height());
                // The edges of letters are blended with the background, so each channel may be up
                // to 39 away from the selection colour. One such pixel is enough, and both loops
                // then stop.
                selectionInk = std::abs(c.red() - Studio::selection().red()) < 40 &&
                               std::abs(c.green() - Studio::selection().green()) < 40 &&
                               std::abs(c.blue() - Studio::selection().blue()) < 40;
            }
        EXPECT_TRUE(selectionInk);
        // Leaves the adjust mode, so that the second language starts idle like the first.
        cancelPitchCoverEditing(*store);
    }
}

// On the player materials' page of the editor, below the cut-out section, every row fits the
// inspector column in both languages (long Japanese labels included).
TEST(PlayerRepairInspectorInEditor, EveryRowFitsTheInspectorColumn) {
    Studio::install();
    test::StoreFixture fixture;
    auto store = fixture.make();
    store->startDemo();
    EditorView view(*store);
    view.resize(EditorView::defaultSize);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Takes the first freeze in the demo project. The loop has no end check, so it depends on the
    // demo holding at least one.
    int freeze = 0;
    while (store->project.segments[std::size_t(freeze)].kind != Segment::Kind::freeze)
        ++freeze;
    store->setSelected(freeze);
    Graphic g;
    g.id = Uuid::random();
    g.kind = GraphicKind::playerErase;
    g.points = {{0.40, 0.30}, {0.50, 0.60}, {0.45, 0.45}};
    // Erasing on and a cover set bring up the fullest state of the section, with the feather,
    // adjust and reset rows that have to fit.
    g.eraseOriginal = true;
    g.pitchCover = PlayerPitchCover{{{0.1, 0.1}, {0.2, 0.3}}, {0.45, 0.45}, {0.1, 0.2}, 12};
    store->project.segments[std::size_t(freeze)].graphics.push_back(g);
    store->setSelectedGraphic(g.id);
    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        const test::LanguageScope scope(language);
        // The material was added directly and the language has just changed. Several rounds of
        // events follow because the new texts pass through the nested layouts of the whole editor.
        store->markChanged();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // Searched from the view in each pass, and the panel from within the erase block, so the
        // one measured is the one on the page for this material.
        auto* erase = view.findChild<PlayerEraseControls*>();
        ASSERT_NE(erase, nullptr);
        auto* panel = erase->findChild<PlayerRepairInspector*>();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(panel->isVisible());
        QWidget* column = view.findChild<QWidget*>("inspectorColumn");
        ASSERT_NE(column, nullptr);
        // The ground buttons are left out: they are hidden while there is a cover.
        for (const char* name :
             {"playerRepairErase", "playerRepairExplanation", "playerRepairStatus", "playerRepairCutCover",
              "playerRepairFeather", "playerRepairAdjust", "playerRepairAutomatic"}) {
            QWidget* w = panel->findChild<QWidget*>(name);
            ASSERT_NE(w, nullptr) << name;
            EXPECT_TRUE(w->isVisible()) << name;
            // The row's right edge in the column's coordinates. Seen from the column, offsets and
            // margins of the widgets in between are counted too.
            EXPECT_LE(w->mapTo(column, QPoint(w->width(), 0)).x(), column->width()) << name;
        }
        // Each button is tall enough for its whole title, broken into lines of its width.
        for (const QPushButton* b : panel->findChildren<QPushButton*>()) {
            if (!b->isVisible()) continue;
            // Measures the title broken to the button's width less 24 pixels. The height of 1000
            // is just room enough not to limit the result.
            const QRect title = b->fontMetrics().boundingRect(QRect(0, 0, b->width() - 24, 1000),
                                                              Qt::TextWrapAnywhere, b->text());
            // The lines must leave 4 pixels of the height free: a button 40 high may hold a title
            // of 36 at most.
            EXPECT_LE(title.height(), b->height() - 4)
                << b->objectName().toStdString() << ": " << b->text().toStdString();
        }
        if (const char* dir = std::getenv("ZB_SHOT_DIR"))
            view.grab().save(QString::fromUtf8(dir) + "/player-repair-in-editor-" +
                             (language == DisplayLanguage::en ? "en" : "ja") + ".png");
    }
}

} // namespace player_repair_inspector_display_test
} // namespace zb
