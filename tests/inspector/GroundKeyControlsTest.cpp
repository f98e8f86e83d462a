/*
 * Drives the ground key block as a user would and checks what it shows and what it writes. A test
 * prepares clip 1 and, through select(), a material; settle() then announces the change and runs
 * the event loop, so the block catches up before its widgets are read. Simulated clicks, key
 * presses and drags travel the other way, through the store into the clip or the selected
 * material, and the undo count tells how many steps they took.
 */
#include "inspector/GroundKeyControls.h"

#include "canvas/CanvasTestSupport.h"
#include "inspector/ControlGestureBinding.h"
#include "model/Graphic.h"
#include "repair/GroundKeyEditing.h"
#include "support/LanguageScope.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace zb {
namespace ground_key_controls_test {

// The block on the video clip (1) of the canvas fixture, bound to the store's control gestures
// as the inspector column binds it.
struct GroundKeyControlsTest : ::testing::Test {
    // Members are destroyed in reverse order, so the block goes before the store it was given, and
    // the language set here outlives both.
    test::LanguageScope language{DisplayLanguage::en};
    test::CanvasFixture f;
    EditorStore& s = *f.store;
    std::unique_ptr<GroundKeyControls> block;

    void SetUp() override {
        s.choose(1);
        block = std::make_unique<GroundKeyControls>(s);
        bindControlGestures(block.get(), s);
        block->resize(260, 600);
        block->show();
        settle();
    }
    // Tests edit the clip's plain fields directly, which notifies nobody; marking the store
    // changed and delivering pending events lets the block follow.
    void settle() {
        s.markChanged();
        QCoreApplication::processEvents();
    }
    Segment& clip() { return f.clip(1); }
    // Appends the material straight to the clip, without an undo step. Earlier materials stay, and
    // the returned reference points into the vector, so it may dangle after the next call; copy
    // the id to keep hold of a material.
    Graphic& select(GraphicKind kind, std::optional<RGB> ground = std::nullopt) {
        Graphic g = Graphic::make(kind, 1);
        g.groundRGB = std::move(ground);
        clip().graphics.push_back(g);
        s.setSelectedGraphic(g.id);
        settle();
        return clip().graphics.back();
    }
    template <class T> T* child(const char* name) {
        auto* w = block->findChild<T*>(name);
        EXPECT_TRUE(w) << name;
        return w;
    }
    // Asks whether the widget would show if the block did, so the answer depends only on what is
    // hidden inside the block.
    bool shown(const char* name) { return child<QWidget>(name)->isVisibleTo(block.get()); }
    QSlider* slider(const char* name) { return child<QSlider>(name); }
};

const RGB grass{0.2, 0.55, 0.25};
const RGB shade{0.1, 0.3, 0.15};

TEST_F(GroundKeyControlsTest, TheCountShowsTheClipsSamplesElseItsOneColour) {
    // In the third case the list holds grass twice and the count is 3, so repeats are not merged.
    // In the fourth an empty list is present and wins over the single colour, giving 0 and not 1.
    const struct {
        const char* name;
        std::optional<RGB> ground;
        std::optional<std::vector<RGB>> samples;
        bool clipSelected;
        DisplayLanguage shownIn;
        const char* expected;
    } cases[] = {
        {"neither", std::nullopt, std::nullopt, true, DisplayLanguage::en,
         "Ground colors 0 / 8 · Add sunlit and shaded samples"},
        {"one colour, no samples", grass, std::nullopt, true, DisplayLanguage::en,
         "Ground colors 1 / 8 · Add sunlit and shaded samples"},
        {"the samples count, not the colour", grass, std::vector<RGB>{grass, shade, grass}, true,
         DisplayLanguage::ja, "地面色 3 / 8色 · 日なたと日陰を追加できます"},
        {"an emptied list counts 0", grass, std::vector<RGB>{}, true, DisplayLanguage::en,
         "Ground colors 0 / 8 · Add sunlit and shaded samples"},
        {"no clip", grass, std::nullopt, false, DisplayLanguage::en,
         "Ground colors 0 / 8 · Add sunlit and shaded samples"},
    };
    for (const auto& c : cases) {
        test::LanguageScope scope(c.shownIn);
        // Both fields are set in each round, absent values included, so nothing carries over. In
        // the last case clip 1 still holds a colour but is not selected, and the count must be 0.
        clip().groundRGB = c.ground;
        clip().groundSamples = c.samples;
        if (c.clipSelected)
            s.choose(1);
        else
            s.setSelected(-1);
        settle();
        EXPECT_EQ(child<QLabel>("groundKeyColorCount")->text().toStdString(), c.expected) << c.name;
    }
}

TEST_F(GroundKeyControlsTest, CutOutKindsHideTheClipRowsAndAnEraseAlsoTheToggle) {
    const struct {
        std::optional<GraphicKind> selected;
        bool clipRows;
        bool toggle;
    } cases[] = {
        {std::nullopt, true, true},
        {GraphicKind::ring, true, true},
        {GraphicKind::playerGlow, false, true},
        {GraphicKind::playerMove, false, true},
        {GraphicKind::playerErase, false, false},
    };
    // Materials pile up in the clip from case to case; the rows have to follow the selected one.
    for (const auto& c : cases) {
        const std::string name = c.selected ? displayName(*c.selected) : "nothing";
        if (c.selected)
            select(*c.selected);
        else {
            s.setSelectedGraphic(std::nullopt);
            settle();
        }
        EXPECT_EQ(shown("groundKeyClipRows"), c.clipRows) << name;
        EXPECT_EQ(shown("groundKeyProtect"), c.toggle) << name;
        EXPECT_EQ(shown("groundKeyProtectHint"), c.toggle) << name;
        EXPECT_EQ(shown("groundKeyEraseHint"), !c.toggle) << name;
        EXPECT_TRUE(shown("groundKeyStrength")) << name;
    }
}

TEST_F(GroundKeyControlsTest, TheStrengthIsTheCutOutMaterialsElseTheClips) {
    for (const GraphicKind kind : {GraphicKind::playerMove, GraphicKind::ring}) {
        const bool cutout = kind == GraphicKind::playerMove;
        // Clearing the clip's tolerance makes the default show for the ring, whose slider reads
        // the clip.
        clip().keyTolerance.reset();
        const Uuid id = select(kind).id;
        // The scale runs from 0.01 to 0.30 in 1000 steps: (0.085 - 0.01) / 0.29 = 0.2586, shown as
        // 259. One key press makes it 260, which stores 0.01 + 0.29 * 0.26 = 0.0854.
        EXPECT_EQ(slider("groundKeyStrength")->value(), 259) << "0.085 shown for an absent value";
        QTest::keyClick(slider("groundKeyStrength"), Qt::Key_Right);
        const std::optional<Graphic> material = s.graphic();
        ASSERT_TRUE(material);
        ASSERT_EQ(material->id, id);
        EXPECT_EQ(material->keyTolerance.has_value(), cutout) << displayName(kind);
        EXPECT_EQ(clip().keyTolerance.has_value(), !cutout) << displayName(kind);
        EXPECT_NEAR(cutout ? *material->keyTolerance : *clip().keyTolerance, 0.01 + 0.29 * 0.26, 1e-9);
    }
}

TEST_F(GroundKeyControlsTest, OneSliderDragIsOneUndoStepAndEachKeyStepIsItsOwn) {
    QSlider* softness = slider("groundKeySoftness");
    // On a scale from 0.005 to 0.12, (0.045 - 0.005) / 0.115 = 0.3478 is shown as 348.
    EXPECT_EQ(softness->value(), 348) << "0.045 shown for an absent value";
    EXPECT_FALSE(clip().keySoftness.has_value()) << "a shown default is never stored";
    const std::size_t history = f.undoSteps();
    // Stands for the mouse press. Until the release, 400, 500 and 600 store 0.051, 0.0625 and
    // 0.074 at once, yet the history grows by one entry.
    softness->setSliderDown(true);
    for (int v : {400, 500, 600}) {
        softness->setValue(v);
        EXPECT_NEAR(*clip().keySoftness, 0.005 + 0.115 * v / 1000, 1e-9) << "the clip follows live";
    }
    settle();
    EXPECT_EQ(softness->value(), 600) << "a held slider keeps its position";
    softness->setSliderDown(false);
    EXPECT_EQ(f.undoSteps(), history + 1);
    QTest::keyClick(softness, Qt::Key_Left);
    QTest::keyClick(softness, Qt::Key_Left);
    EXPECT_EQ(f.undoSteps(), history + 3);
    // One drag and two key presses make three steps; undoing them must bring back the absent
    // value, not a stored default.
    for (int i = 0; i < 3; ++i)
        s.undo();
    EXPECT_FALSE(f.clip(1).keySoftness.has_value());
}

TEST_F(GroundKeyControlsTest, TheProtectToggleNeedsAColourAndCopiesTheMaterialsIntoTheClip) {
    auto* protect = child<QCheckBox>("groundKeyProtect");
    EXPECT_FALSE(protect->isEnabled()) << "no colour on the clip nor the material";
    select(GraphicKind::ring);
    EXPECT_FALSE(protect->isEnabled());
    select(GraphicKind::playerGlow, grass);
    ASSERT_TRUE(protect->isEnabled());

    const std::size_t history = f.undoSteps();
    QTest::mouseClick(protect, Qt::LeftButton);
    settle();
    EXPECT_EQ(clip().groundKeyEnabled, true);
    EXPECT_EQ(clip().groundRGB, grass) << "the material's colour copied";
    EXPECT_TRUE(clip().playerMask);
    EXPECT_TRUE(protect->isChecked());

    // This material brings a different colour, so a copy that replaced the clip's grass would show
    // up as shade.
    select(GraphicKind::playerMove, shade);
    QTest::mouseClick(protect, Qt::LeftButton);
    settle();
    EXPECT_EQ(clip().groundKeyEnabled, false);
    EXPECT_TRUE(clip().playerMask) << "switching off still keeps players in front";
    EXPECT_EQ(clip().groundRGB, grass) << "a clip's own colour is kept";
    EXPECT_EQ(f.undoSteps(), history + 2);
}

TEST_F(GroundKeyControlsTest, ResetForgetsTheColoursTurnsTheKeyOffAndAlwaysTakesAStep) {
    clip().groundRGB = grass;
    clip().groundSamples = std::vector<RGB>{grass, shade};
    clip().groundKeyEnabled = true;
    settle();
    auto* reset = child<QPushButton>("groundKeyReset");
    const std::size_t history = f.undoSteps();
    QTest::mouseClick(reset, Qt::LeftButton);
    settle();
    EXPECT_FALSE(clip().groundRGB.has_value());
    EXPECT_FALSE(clip().groundSamples.has_value());
    EXPECT_EQ(clip().groundKeyEnabled, false);
    EXPECT_FALSE(shown("groundKeySampled"));
    EXPECT_FALSE(child<QCheckBox>("groundKeyProtect")->isEnabled());
    QTest::mouseClick(reset, Qt::LeftButton);
    EXPECT_EQ(f.undoSteps(), history + 2) << "a reset with nothing to clear is a step too";

    s.setSelected(-1);
    settle();
    QTest::mouseClick(reset, Qt::LeftButton);
    QTest::keyClick(slider("groundKeySoftness"), Qt::Key_Right);
    EXPECT_EQ(f.undoSteps(), history + 2) << "without a clip nothing is written";
}

TEST_F(GroundKeyControlsTest, TheSampledColourIsTheMaterialsBeforeTheClips) {
    EXPECT_FALSE(shown("groundKeySampled"));
    clip().groundRGB = shade;
    settle();
    ASSERT_TRUE(shown("groundKeySampled"));
    const auto probe = [&] { return child<QWidget>("groundKeySwatch")->grab().toImage().pixel(14, 9); };
    EXPECT_EQ(probe(), QColor::fromRgbF(0.1f, 0.3f, 0.15f).rgb());
    // The clip keeps its shade while the material brings grass, so the second probe tells the two
    // sources apart.
    select(GraphicKind::playerErase, grass);
    EXPECT_EQ(probe(), QColor::fromRgbF(0.2f, 0.55f, 0.25f).rgb());
}

TEST_F(GroundKeyControlsTest, PickGroundColorArmsTheCanvasAndSaysHowToCancel) {
    auto* pick = child<QPushButton>("groundKeyPick");
    EXPECT_EQ(pick->text(), "Pick ground color");
    QTest::mouseClick(pick, Qt::LeftButton);
    settle();
    EXPECT_TRUE(s.pickingGround());
    EXPECT_EQ(pick->text(), "Click grass… (Esc to cancel)");
    EXPECT_EQ(s.status, "Click the pitch once. Add sunlit and shaded grass colors as needed.");
    // No settle() follows the switch: the text of the armed button has to change with the language
    // itself, not with the next store change.
    test::LanguageScope japanese(DisplayLanguage::ja);
    EXPECT_EQ(pick->text(), "芝をクリック…（Escで中止）");
}

} // namespace ground_key_controls_test
} // namespace zb
