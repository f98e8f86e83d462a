// Gestures on the inspector and the clip settings in the editor window on a real X server,
// driven with the pointer and the keyboard: one gesture of every control kind is one undo step,
// a gesture (a held slider, an open colour panel) ends when the selection moves on under it, and
// the colour panel's Cancel puts back the colour it opened with.

#include "display/InspectorWindow.h"

#include "app/StudioColorWell.h"
#include "editor/EditorViewState.h"
#include "store/ControlGesture.h"
#include "support/LanguageScope.h"
#include "support/ProjectFixtures.h"
#include "support/ScreenProbes.h"
#include "support/TimelineFixtures.h"
#include "support/WaitUntil.h"
#include "viewer/FittedContent.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOption>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace zb {
namespace inspector_gestures_window_test {

struct InspectorGesturesWindow : test::InspectorWindow {
    void drag(QSlider* slider, int pixels) {
        QPoint at = test::sliderKnob(slider);
        QTest::mousePress(slider, Qt::LeftButton, {}, at);
        for (int i = 0; i < 6; ++i) {
            at += QPoint(pixels / 6, 0);
            QTest::mouseMove(slider, at);
            settle();
        }
        QTest::mouseRelease(slider, Qt::LeftButton, {}, at);
        settle();
    }
    QWidget* openClipSettings() {
        view->viewState().setClipSettings(true);
        settle();
        auto* popover = view->findChild<QWidget*>("top.clipSettingsPopover");
        EXPECT_TRUE(popover && QTest::qWaitForWindowExposed(popover));
        settle();
        return popover;
    }
    QColorDialog* openPanel(const char* well) {
        auto* row = shown<StudioColorWell>(well);
        QTest::mouseClick(row->findChild<QToolButton*>(QString(well) + "Well"), Qt::LeftButton);
        settle();
        EXPECT_TRUE(row->panelOpen());
        return row->panel();
    }
};

// Playback crossing into the next clip hides the inspector under a held slider, which never
// reports its release: the gesture ends with it, so an edit on the next clip is a step of its own
// and edits after an undo still apply.
TEST_F(InspectorGesturesWindow, AHeldSliderLeftByPlaybackForTheNextClipLeavesNoGestureBehind) {
    store->localTime = 9.8;
    const Uuid spot = select(0, test::graphic(GraphicKind::spotlight));
    auto* slider = shown<QSlider>("transparencySlider");
    ASSERT_NE(slider, nullptr);
    QPoint at = test::sliderKnob(slider);
    QTest::mousePress(slider, Qt::LeftButton, {}, at);
    for (int i = 0; i < 3; ++i) {
        at += QPoint(10, 0);
        QTest::mouseMove(slider, at);
    }
    settle();
    ASSERT_TRUE(stored(spot).opacity);
    ASSERT_EQ(steps(), 1u);

    store->lastTick = store->mediaCheckTime.emplace(fixture.clock->time);
    store->setRate(1);
    fixture.clock->time += 0.5;
    ASSERT_TRUE(fixture.clock->tick);
    fixture.clock->tick();
    store->setRate(0);
    settle();
    ASSERT_EQ(store->selected(), 1);
    EXPECT_FALSE(slider->isVisible());
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(5, 5)); // elsewhere
    EXPECT_FALSE(controlGestureRunning(*store));

    Graphic line = test::graphic(GraphicKind::line);
    line.lineAnimated = true;
    const Uuid id = select(1, line);
    QTest::mouseClick(shown<QCheckBox>("lineAnimated"), Qt::LeftButton);
    EXPECT_EQ(stored(id).lineAnimated, false);
    EXPECT_EQ(steps(), 2u) << "the toggle takes a step of its own";

    store->undo();
    store->setSelectedGraphic(id);
    settle();
    EXPECT_EQ(stored(id).lineAnimated, true);
    QTest::mouseClick(shown<QCheckBox>("lineAnimated"), Qt::LeftButton);
    EXPECT_EQ(stored(id).lineAnimated, false) << "an edit after the undo still applies";
    EXPECT_EQ(steps(), 2u);
}

// One gesture of each kind of control in the inspector and the clip settings, driven with the
// pointer and keys, is one undo step, and its change is in the document.
TEST_F(InspectorGesturesWindow, OneGestureOfEveryControlKindIsOneUndoStep) {
    using Window = InspectorGesturesWindow;
    const struct {
        const char* kind;
        std::function<void(Window&)> arrange;
        std::function<void(Window&)> gesture;
    } cases[] = {
        {"slider", [](Window& w) { w.select(1, test::graphic(GraphicKind::spotlight)); },
         [](Window& w) { w.drag(w.shown<QSlider>("transparencySlider"), 60); }},
        {"stepper (held, repeating)", [](Window& w) { w.select(1, test::graphic(GraphicKind::ghostReplay)); },
         [](Window& w) {
             auto* count = w.shown<QSpinBox>("ghostCount");
             QStyleOptionSpinBox option;
             option.initFrom(count);
             option.subControls = QStyle::SC_All;
             option.buttonSymbols = count->buttonSymbols();
             option.frame = count->hasFrame();
             option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
             const QPoint up = count->style()
                                   ->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, count)
                                   .center();
             const int before = count->value();
             QTest::mousePress(count, Qt::LeftButton, {}, up);
             EXPECT_TRUE(test::waitUntil([&] { return count->value() >= before + 2; }, 3000)) << "it repeats";
             QTest::mouseRelease(count, Qt::LeftButton, {}, up);
         }},
        {"segmented choice", [](Window& w) { w.select(1, test::graphic(GraphicKind::simpleArrow)); },
         [](Window& w) { QTest::mouseClick(w.shown<QToolButton>("simpleArrowLineStyle1"), Qt::LeftButton); }},
        {"toggle", [](Window& w) { w.select(1, test::graphic(GraphicKind::line)); },
         [](Window& w) { QTest::mouseClick(w.shown<QCheckBox>("lineAnimated"), Qt::LeftButton); }},
        {"colour swatch", [](Window& w) { w.select(1, test::graphic(GraphicKind::line)); },
         [](Window& w) {
             QTest::mouseClick(w.shown<QAbstractButton>("graphicColorSwatch2"), Qt::LeftButton);
         }},
        {"colour panel", [](Window& w) { w.select(1, test::graphic(GraphicKind::line)); },
         [](Window& w) {
             QColorDialog* panel = w.openPanel("graphicCustomColor");
             for (float red : {0.1f, 0.3f, 0.5f})
                 panel->setCurrentColor(QColor::fromRgbF(red, 0.2f, 0.9f));
             panel->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
         }},
        {"text field", [](Window& w) { w.select(1, test::graphic(GraphicKind::name)); },
         [](Window& w) {
             auto* team = w.shown<QLineEdit>("nameTeam");
             QTest::mouseClick(team, Qt::LeftButton);
             QTest::keyClicks(team, "FC Tokyo");
             QTest::keyClick(team, Qt::Key_Return);
         }},
        {"text box", [](Window& w) { w.select(1, test::graphic(GraphicKind::text)); },
         [](Window& w) {
             auto* box = w.shown<QPlainTextEdit>("textContent");
             QTest::mouseClick(box->viewport(), Qt::LeftButton);
             QTest::keyClicks(box, "Press high");
         }},
        {"drop-down", [](Window& w) { w.select(1, test::graphic(GraphicKind::line)); },
         [](Window& w) {
             auto* pattern = w.shown<QComboBox>("linePattern");
             pattern->setFocus();
             QTest::keyClick(pattern, Qt::Key_Down);
         }},
        {"clip zoom slider in the inspector",
         [](Window& w) {
             w.store->setSelected(1);
             w.store->setSelectedGraphic(std::nullopt);
             w.settle();
         },
         [](Window& w) { w.drag(w.shown<QSlider>("clipTransformSlider0", w.column()), 60); }},
        {"clip position slider in the clip settings", [](Window& w) { w.store->setSelected(1); },
         [](Window& w) { w.drag(w.shown<QSlider>("clipTransformSlider1", w.openClipSettings()), 60); }},
        {"display time in the clip settings", [](Window& w) { w.store->setSelected(1); },
         [](Window& w) {
             auto* hold = w.shown<QLineEdit>("clipSettings.hold", w.openClipSettings());
             QTest::mouseClick(hold, Qt::LeftButton);
             hold->selectAll();
             QTest::keyClicks(hold, "2.5");
             QTest::keyClick(hold, Qt::Key_Return);
         }},
        {"switch in the clip settings", [](Window& w) { w.store->setSelected(1); },
         [](Window& w) {
             // On its box: a check box takes clicks on its box and title only.
             QTest::mouseClick(w.shown<QCheckBox>("clipSettings.perspective", w.openClipSettings()),
                               Qt::LeftButton, {}, QPoint(8, 12));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        store->project.segments[1].graphics.clear();
        store->undoStack.clear();
        view->viewState().setClipSettings(false);
        c.arrange(*this);
        settle();
        const Project before = store->project;
        c.gesture(*this);
        settle();
        EXPECT_NE(store->project, before) << "the gesture changed nothing";
        EXPECT_EQ(steps(), 1u);
        EXPECT_FALSE(controlGestureRunning(*store));
        store->undo();
        EXPECT_EQ(store->project.segments[1], before.segments[1]) << "one undo takes the whole gesture back";
    }
}

// A colour panel belongs to the material it was opened for: it closes, keeping what was picked,
// when another material is selected or its row hides, and nothing picked afterwards reaches the
// material selected next.
TEST_F(InspectorGesturesWindow, AColourPanelClosesWhenItsMaterialIsNoLongerSelected) {
    const Uuid arrow = select(1, test::graphic(GraphicKind::simpleArrow));
    const Graphic arrowBefore = stored(arrow);
    const struct {
        const char* how;
        std::function<void(InspectorGesturesWindow&)> moveOn;
    } cases[] = {
        {"another name callout selected", [](auto& w) { w.select(1, test::graphic(GraphicKind::name)); }},
        {"an arrow selected (the row hides)", [&](auto& w) { w.store->setSelectedGraphic(arrow); }},
        {"the selection dropped", [](auto& w) { w.store->setSelectedGraphic(std::nullopt); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const Uuid name = select(1, test::graphic(GraphicKind::name));
        QColorDialog* panel = openPanel("nameTextColor");
        panel->setCurrentColor(QColor::fromRgbF(0.9f, 0.1f, 0.1f));
        settle();
        ASSERT_TRUE(stored(name).colorRGB);
        const RGB picked = *stored(name).colorRGB;
        c.moveOn(*this);
        settle();
        EXPECT_FALSE(panel->isVisible());
        EXPECT_FALSE(controlGestureRunning(*store));
        const Project after = store->project;
        panel->setCurrentColor(QColor::fromRgbF(0.1f, 0.9f, 0.1f)); // a late drag in the closed panel
        settle();
        EXPECT_EQ(store->project, after);
        EXPECT_EQ(stored(name).colorRGB, picked) << "closing keeps what was picked";
        EXPECT_EQ(stored(arrow), arrowBefore);
    }
}

// The custom colour panel has OK and Cancel. Everything picked while it is open is one undo step
// (work elsewhere meanwhile takes its own); Cancel, Escape and closing the panel put back the
// colour it opened with and leave the history as it was.
TEST_F(InspectorGesturesWindow, TheColourPanelsCancelPutsBackItsColourAndOKKeepsOneStep) {
    Graphic line = test::graphic(GraphicKind::line);
    line.colorRGB = RGB{0, 0, 1};
    const Uuid id = select(1, line);
    const auto pick = [&](QColorDialog* panel, float red) {
        panel->setCurrentColor(QColor::fromRgbF(red, 0.5f, 0.5f));
        settle();
    };
    const struct {
        const char* how;
        std::function<void(QColorDialog*)> cancel;
    } cancels[] = {
        {"Cancel",
         [](QColorDialog* p) {
             p->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
         }},
        {"Escape", [](QColorDialog* p) { QTest::keyClick(p, Qt::Key_Escape); }},
        {"the close button", [](QColorDialog* p) { p->close(); }},
    };
    for (const auto& c : cancels) {
        SCOPED_TRACE(c.how);
        store->undoStack.clear();
        QColorDialog* panel = openPanel("graphicCustomColor");
        ASSERT_TRUE(panel->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isVisible());
        test::keepShot(panel->grab().toImage(), "inspector-colour-panel.png");
        pick(panel, 0.2f);
        pick(panel, 0.4f);
        EXPECT_NEAR(stored(id).colorRGB->at(0), 0.4, 0.01) << "the material follows the panel";
        c.cancel(panel);
        settle();
        EXPECT_FALSE(panel->isVisible());
        EXPECT_EQ(stored(id).colorRGB, (RGB{0, 0, 1}));
        EXPECT_EQ(steps(), 0u);
        EXPECT_EQ(store->selectedGraphic(), id) << "Cancel is no undo: the material stays selected";
    }

    // Picks, a toggle clicked meanwhile, more picks, OK: the picks before the toggle, the toggle
    // and the picks after it are a step each, so undo never takes the toggle with a colour.
    store->undoStack.clear();
    QColorDialog* panel = openPanel("graphicCustomColor");
    pick(panel, 0.2f);
    pick(panel, 0.3f);
    QTest::mouseClick(shown<QCheckBox>("lineAnimated"), Qt::LeftButton);
    const bool animated = stored(id).lineAnimated.value();
    pick(panel, 0.6f);
    panel->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    settle();
    EXPECT_NEAR(stored(id).colorRGB->at(0), 0.6, 0.01);
    EXPECT_EQ(steps(), 3u);
    store->undo();
    store->setSelectedGraphic(id);
    EXPECT_NEAR(stored(id).colorRGB->at(0), 0.3, 0.01);
    EXPECT_EQ(stored(id).lineAnimated, animated);
}

// The custom colour panel opens beside the inspector, off the viewer, so the picture shows the
// change while the colour is picked; the panel lies on the screen.
TEST_F(InspectorGesturesWindow, TheColourPanelOpensBesideTheInspectorOffTheViewer) {
    select(0, test::graphic(GraphicKind::line));
    QColorDialog* panel = openPanel("graphicCustomColor");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    settle();
    const auto* viewer = view->findChild<QWidget*>("viewerCanvas");
    ASSERT_NE(viewer, nullptr);
    // The picture in the viewer, not the margins around it.
    const QRect picture = fittedContentRect(QRectF(viewer->rect()))
                              .toAlignedRect()
                              .translated(viewer->mapToGlobal(QPoint(0, 0)));
    const QRect placed = panel->frameGeometry();
    test::keepShot(panel->screen()->grabWindow(0).toImage(), "inspector-colour-panel-placed.png");
    EXPECT_FALSE(placed.intersects(picture))
        << "the panel " << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height()
        << " covers the picture " << picture.x() << "," << picture.y() << " " << picture.width() << "x"
        << picture.height();
    EXPECT_TRUE(panel->screen()->availableGeometry().contains(placed));
    panel->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    settle();
}

} // namespace inspector_gestures_window_test
} // namespace zb
