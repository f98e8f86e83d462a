/*
 * Checks the inspector section for a player movement through its real widgets: sliders are moved
 * and labels read, and the results are compared with the stored graphic and the undo stack. Each
 * test builds a `Section`, which puts one movement on a freeze clip, selects it and finds the view
 * inside a full inspector column. Changes made behind the widgets' back, such as a new display
 * language, show only after `refresh`.
 */
#include "canvas/CanvasTestSupport.h"

#include "ghost/PlayerMovementInspector.h"
#include "inspector/InspectorColumn.h"
#include "support/LanguageScope.h"

#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace zb {
namespace player_movement_inspector_test {

using test::CanvasFixture;

// The order of the members matters. The language is set before any text is made, and the column is
// declared after the fixture so that it is destroyed first, while the store it refers to still
// exists.
struct Section {
    test::LanguageScope japanese{DisplayLanguage::ja};
    CanvasFixture f;
    EditorStore& s = *f.store;
    // The section inside the inspector column, which hooks its sliders.
    std::unique_ptr<InspectorColumn> column;
    // Owned by the column, which finds it as a child widget.
    PlayerMovementInspector* view = nullptr;

    // `shape` changes the graphic before it is stored and selected, so these changes add no undo
    // step.
    explicit Section(double freezeSeconds, const std::function<void(Graphic&)>& shape = {})
        : f(freezeSeconds) {
        Graphic g = Graphic::newMaterial(GraphicKind::playerMove);
        g.points = {{0.1, 0.3}, {0.15, 0.45}, {0.6, 0.5}};
        if (shape) shape(g);
        f.clip().graphics.push_back(g);
        s.setSelected(0);
        s.setSelectedGraphic(g.id);
        column = std::make_unique<InspectorColumn>(s, materialPanelRows());
        view = column->findChild<PlayerMovementInspector*>();
        view->refresh();
    }
    QString text(const char* name) { return view->findChild<QLabel*>(name)->text(); }
    QSlider* slider(const char* name) { return view->findChild<QSlider*>(name); }
    const Graphic& stored() { return f.clip().graphics.back(); }
};

TEST(PlayerMovementInspector, ADragIsOneUndoStepAndAKeyStepAnother) {
    Section v(5);
    QSlider* delay = v.slider("movementDelay");
    // Marks the slider as held, which makes the three values below one drag and therefore one undo
    // step.
    delay->setSliderDown(true);
    for (const int value : {50, 120, 210})
        delay->setValue(value);
    EXPECT_DOUBLE_EQ(*v.stored().moveDelay, 2.1) << "the material follows the drag";
    delay->setSliderDown(false);
    EXPECT_EQ(v.f.undoSteps(), 1u);
    QTest::keyClick(delay, Qt::Key_Right);
    EXPECT_EQ(v.f.undoSteps(), 2u);
    // The slider counts hundredths of a second: 210 is 2.1 s and one key step adds 0.01 s.
    EXPECT_DOUBLE_EQ(*v.stored().moveDelay, 2.11);
    v.s.undo();
    v.s.undo();
    // Undo brings back the absent value, not a delay of zero.
    EXPECT_EQ(v.stored().moveDelay, std::nullopt);
}

TEST(PlayerMovementInspector, RowsFollowTheMaterialAndTheClip) {
    struct Case {
        double freeze;
        std::optional<double> delay;
        int durationMaximum; // hundredths of a second
        bool warning;
    };
    // The maximum is the freeze length, capped at 10 s. With the default duration of 2.5 s, a
    // delay of 1 s ends at 3.5 s: too long for a freeze of 2 s, but it just fits one of 3.5 s.
    for (const Case c :
         {Case{2, 1.0, 200, true}, Case{20, std::nullopt, 1000, false}, Case{3.5, 1.0, 350, false}}) {
        Section v(c.freeze, [&](Graphic& g) { g.moveDelay = c.delay; });
        // `isVisible` is false for every child of a window that is not shown.
        v.column->show();
        EXPECT_EQ(v.slider("movementDuration")->maximum(), c.durationMaximum) << c.freeze;
        EXPECT_EQ(v.view->findChild<QLabel*>("movementTooLong")->isVisible(), c.warning) << c.freeze;
    }
    Section v(5, [](Graphic& g) {
        g.moveArrowScale = 1.237;
        g.moveScale = 1.237;
        g.eraseOriginal = true;
    });
    v.column->show();
    // The same 1.237 reads 123 % here and 124 % below: the arrow's size is cut off, the player's
    // is rounded.
    EXPECT_EQ(v.text("movementArrowScaleText"), "矢印の大きさ 123%");
    EXPECT_EQ(v.text("movementScaleText"), "移動後の大きさ 124%");
    // An erased original leaves no faded copy to adjust.
    EXPECT_FALSE(v.slider("movementFade")->isVisible());
    EXPECT_FALSE(v.view->findChild<QLabel*>("movementCorrections")->isVisible());
}

// The cut-out method is stored in the language of the moment the player was cut out; the
// section shows it in the language of the window.
TEST(PlayerMovementInspector, TheCutoutMethodShowsInTheWindowsLanguage) {
    struct Case {
        const char* stored;
        DisplayLanguage shownIn;
        const char* shown;
    };
    for (const Case c : {Case{"Person detection", DisplayLanguage::ja, "人物認識"},
                         Case{"人物認識", DisplayLanguage::en, "Person detection"},
                         Case{"人物認識", DisplayLanguage::ja, "人物認識"},
                         Case{"Manual correction needed", DisplayLanguage::ja, "手動修正が必要"}}) {
        Section v(5, [&](Graphic& g) { g.cutoutMethod = c.stored; });
        // Set after the section was built in Japanese, so the refresh has to translate the label
        // again.
        test::LanguageScope scope(c.shownIn);
        v.view->refresh();
        EXPECT_EQ(v.text("movementCutoutMethod").toStdString(), c.shown) << c.stored;
    }
}

} // namespace player_movement_inspector_test
} // namespace zb
