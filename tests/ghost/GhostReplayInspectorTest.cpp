// The ghost panel on the real store: the defaults it shows for a ghost replay without settings,
// that every control writes the whole settings record, and the outline colour and freeze note.

#include "ghost/GhostReplayInspector.h"

#include "canvas/CanvasTestSupport.h"
#include "inspector/InspectorColumn.h"
#include "support/LanguageScope.h"
#include "support/ProjectFixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace zb {
namespace ghost_replay_inspector_test {

using test::CanvasFixture;

// A ghost replay without settings on the clip `clipIndex` (0 the freeze, 1 the video), selected.
struct GhostReplayInspectorTest : ::testing::Test {
    // Members are built in this order and destroyed in reverse, so the language is set before the
    // column makes its texts, and the column goes before the store it refers to.
    test::LanguageScope english{DisplayLanguage::en};
    CanvasFixture f;
    EditorStore& s = *f.store;
    // The section inside the inspector column, which hooks its slider and colour well.
    std::unique_ptr<InspectorColumn> column;
    // Owned by the column and replaced with it by each open(), so widget pointers taken earlier
    // must not be used after another open().
    GhostReplayInspector* section = nullptr;

    // Can be called repeatedly in one test: each call appends a fresh ghost to the clip, selects
    // it and builds a new column. The graphic is pushed straight into the clip, which adds no undo
    // step.
    void open(int clipIndex) {
        s.choose(clipIndex);
        Graphic g = test::graphic(GraphicKind::ghostReplay);
        // Clears whatever settings the helper may have given, since the tests start from a ghost
        // that has none.
        g.ghostReplay.reset();
        f.clip(std::size_t(clipIndex)).graphics.push_back(g);
        s.setSelectedGraphic(g.id);
        column = std::make_unique<InspectorColumn>(s, materialPanelRows());
        column->resize(260, 1200);
        column->show();
        settle();
        section = column->findChild<GhostReplayInspector*>();
        ASSERT_TRUE(section);
    }
    // Announces the change and runs the pending events, so that the widgets have caught up before
    // a test reads them; edits made directly in the clip need the announcement too.
    void settle() {
        s.markChanged();
        QCoreApplication::processEvents();
    }
    // Uses EXPECT because gtest's ASSERT macros return without a value and so do not compile in a
    // function that returns one.
    template <class T> T* child(const char* name) {
        auto* w = section->findChild<T*>(name);
        EXPECT_TRUE(w) << name;
        return w;
    }
    // Asks for visibility relative to the section, so the result does not depend on whether the
    // widgets above it are on screen.
    bool shown(const char* name) { return child<QWidget>(name)->isVisibleTo(section); }
    // Reads the model, not the panel. It finds the right graphic only while the clip given to
    // open() is selected and the ghost is its last graphic.
    const Graphic& ghost() { return f.clip(std::size_t(s.selected())).graphics.back(); }
};

TEST_F(GhostReplayInspectorTest, WithoutSettingsTheDefaultsShowAndNothingIsStored) {
    open(1);
    EXPECT_EQ(child<QComboBox>("ghostSpacing")->currentText(), "0.5 sec");
    EXPECT_EQ(child<QSpinBox>("ghostCount")->value(), 4);
    EXPECT_EQ(child<QLabel>("ghostCountValue")->text(), "4");
    EXPECT_EQ(child<QLabel>("ghostOpacityValue")->text(), "55%");
    EXPECT_TRUE(child<QCheckBox>("ghostOutline")->isChecked());
    EXPECT_TRUE(shown("ghostOutlineColor"));
    EXPECT_FALSE(shown("ghostFreezeNote"));
    QStringList spacings;
    for (int i = 0; i < child<QComboBox>("ghostSpacing")->count(); ++i)
        spacings << child<QComboBox>("ghostSpacing")->itemText(i);
    EXPECT_EQ(spacings, (QStringList{"0.25 sec", "0.5 sec", "1 sec", "2 sec"}));
    // Displaying the defaults must not write them: the settings stay empty and there is nothing to
    // undo.
    EXPECT_FALSE(ghost().ghostReplay);
    EXPECT_EQ(f.undoSteps(), 0u);
}

// The count shows once, in its label: the stepper beside it is arrows only, drawn the same
// whatever the count, and a click on its upper or lower half steps the count.
TEST_F(GhostReplayInspectorTest, TheCountStepperShowsNoNumberAndItsArrowsStepTheCount) {
    open(1);
    auto* stepper = child<QSpinBox>("ghostCount");
    // Both within the range, so that both arrows are drawn alike.
    const QImage atFour = stepper->grab().toImage();
    stepper->setValue(7);
    settle();
    EXPECT_EQ(stepper->grab().toImage(), atFour) << "the stepper draws a number of its own";
    EXPECT_EQ(child<QLabel>("ghostCountValue")->text(), "7");

    // Back to 4, so that one click up gives 5 and two clicks down give 3.
    stepper->setValue(4);
    settle();
    const QRect r = stepper->rect();
    QTest::mouseClick(stepper, Qt::LeftButton, {}, QPoint(r.center().x(), r.top() + r.height() / 4));
    settle();
    EXPECT_EQ(child<QLabel>("ghostCountValue")->text(), "5");
    QTest::mouseClick(stepper, Qt::LeftButton, {}, QPoint(r.center().x(), r.bottom() - r.height() / 4));
    QTest::mouseClick(stepper, Qt::LeftButton, {}, QPoint(r.center().x(), r.bottom() - r.height() / 4));
    settle();
    EXPECT_EQ(child<QLabel>("ghostCountValue")->text(), "3");
}

TEST_F(GhostReplayInspectorTest, EachControlStoresTheWholeSettingsAsOneUndoStep) {
    const struct {
        const char* name;
        std::function<void(GhostReplayInspectorTest&)> act;
        GhostReplaySettings expected;
    } cases[] = {
        {"spacing",
         [](auto& t) { t.template child<QComboBox>("ghostSpacing")->activated(3); },
         {.intervalSeconds = 2}},
        {"count", [](auto& t) { t.template child<QSpinBox>("ghostCount")->stepUp(); }, {.count = 5}},
        {"opacity key",
         [](auto& t) { QTest::keyClick(t.template child<QSlider>("ghostOpacity"), Qt::Key_Right); },
         {.opacity = 0.6}},
        {"outline",
         [](auto& t) { t.template child<QCheckBox>("ghostOutline")->click(); },
         {.outlineEnabled = false}},
    };
    // Each expected record names one field and leaves the rest at their defaults, so the
    // comparison also catches a control that disturbs another setting. The opacity key goes one
    // slider step of 1/20 up, from 0.55 to 0.6.
    for (const auto& c : cases) {
        open(1);
        // Counted after open() and per case, because the steps of earlier cases remain in the same
        // store.
        const std::size_t steps = f.undoSteps();
        c.act(*this);
        settle();
        ASSERT_TRUE(ghost().ghostReplay) << c.name;
        EXPECT_EQ(*ghost().ghostReplay, c.expected) << c.name;
        EXPECT_EQ(f.undoSteps(), steps + 1) << c.name;
    }
}

TEST_F(GhostReplayInspectorTest, ADragOfTheOpacitySliderIsOneUndoStepFollowedLive) {
    open(1);
    auto* slider = child<QSlider>("ghostOpacity");
    const std::size_t steps = f.undoSteps();
    slider->setSliderDown(true); // the press starts the gesture
    // Read without settle() in between: the model must follow within setValue() itself, 12 giving
    // 0.6, 14 giving 0.7 and 16 giving 0.8.
    for (int v : {12, 14, 16}) {
        slider->setValue(v);
        EXPECT_DOUBLE_EQ(ghost().ghostReplay->opacity, v / 20.0);
    }
    slider->setSliderDown(false);
    settle();
    EXPECT_EQ(f.undoSteps(), steps + 1);
    EXPECT_EQ(child<QLabel>("ghostOpacityValue")->text(), "80%");
    // One undo goes back past all three values to the state before the press, where no settings
    // were stored at all.
    s.undo();
    EXPECT_FALSE(ghost().ghostReplay);
}

TEST_F(GhostReplayInspectorTest, TheOutlineColourHidesWithTheOutlineAndIsKept) {
    open(1);
    // A colour unlike the default orange, so a toggle that rebuilt the record from defaults would
    // be noticed.
    s.editGraphic([](Graphic& g) { g.ghostReplay = GhostReplaySettings{.outlineRGB = {0, 0.5, 1}}; });
    settle();
    child<QCheckBox>("ghostOutline")->click();
    settle();
    EXPECT_FALSE(shown("ghostOutlineColor"));
    EXPECT_EQ(ghost().ghostReplay->outlineRGB, (RGB{0, 0.5, 1}));
    child<QCheckBox>("ghostOutline")->click();
    settle();
    EXPECT_TRUE(shown("ghostOutlineColor"));
}

TEST_F(GhostReplayInspectorTest, AClickAnywhereOnTheOutlineRowTogglesIt) {
    open(1);
    auto* outline = child<QCheckBox>("ghostOutline");
    // The row spans the column, far wider than the box and its text.
    ASSERT_GT(outline->width(), outline->sizeHint().width() + 40);
    const int y = outline->height() / 2;
    // The middle, 3 pixels from the right edge and 4 from the left: the first two lie beyond the
    // text, the last on the box side.
    const QPoint spots[] = {{outline->width() / 2, y}, {outline->width() - 3, y}, {4, y}};
    // The outline is on by default, so the three clicks leave it off, on and off again.
    bool expected = true;
    for (const QPoint& at : spots) {
        const std::size_t steps = f.undoSteps();
        QTest::mouseClick(outline, Qt::LeftButton, {}, at);
        settle();
        expected = !expected;
        ASSERT_TRUE(ghost().ghostReplay) << at.x();
        EXPECT_EQ(ghost().ghostReplay->outlineEnabled, expected) << at.x();
        EXPECT_EQ(outline->isChecked(), expected) << at.x();
        EXPECT_EQ(f.undoSteps(), steps + 1) << at.x();
    }
}

// The opposite case, a video clip without the note, is checked with the defaults above.
TEST_F(GhostReplayInspectorTest, TheFreezeNoteShowsOnAFreezeOnly) {
    open(0);
    EXPECT_TRUE(shown("ghostFreezeNote"));
    EXPECT_EQ(child<QLabel>("ghostFreezeNote")->text(), "Showing the ghosts captured at this freeze frame.");
    // The language changes while the panel is open, and open() is not called again, so the
    // existing widgets must take the new texts and keep the selected spacing.
    const test::LanguageScope japanese(DisplayLanguage::ja);
    settle();
    EXPECT_EQ(child<QLabel>("ghostHeading")->text(), QString::fromUtf8("残像の見せ方"));
    EXPECT_EQ(child<QComboBox>("ghostSpacing")->currentText(), QString::fromUtf8("0.5秒"));
}

} // namespace ghost_replay_inspector_test
} // namespace zb
