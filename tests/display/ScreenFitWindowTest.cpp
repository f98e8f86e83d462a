// What a coach reaches and reads on a small screen under a window manager: every sheet and
// dialog lies within the screen's available area with its buttons, the picture stays put under
// the pointer from arming a tool to the end of its placement, the status footer tells what is
// on screen after each step, and the start screen's name field takes typing at once. Registered
// to run at 1280 × 720 and 1120 × 760 with openbox (tests/CMakeLists.txt); on any other screen
// the same checks hold. Screenshots go to the folder named by ZB_SHOT_DIR when it is set.

#include "app/AppTestSupport.h"
#include "app/ProjectStartView.h"
#include "app/RootView.h"
#include "app/StudioDesign.h"
#include "app/ZembroliteApp.h"
#include "canvas/CanvasTools.h"
#include "display/XKeyboard.h"
#include "export/ExportTask.h"
#include "model/Localization.h"
#include "quickedit/CanvasQuickEditBarView.h"
#include "repair/ClickPlayerCutout.h"
#include "repair/CutoutRepairEditing.h"
#include "store/PreviewWorkerThread.h"
#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"
#include "support/ScreenProbes.h"
#include "support/TimelineFixtures.h"
#include "support/WaitUntil.h"
#include "timeline/TimelineCanvasView.h"
#include "viewer/CanvasView.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QColorDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace zb {
namespace screen_fit_window_test {

// Gives the widget's client area in global coordinates, so that widgets of different parents and
// windows can be compared. The window manager's frame is not part of it; the checks that need the
// title bar use frameGeometry() instead.
QRect onScreen(const QWidget* w) {
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// Writes a rectangle as position and size for failure messages: QRect(10, 20, 300, 200) becomes
// "10,20 300x200".
std::string text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// Gives the screen's size as a part of a file name, such as "1280x720", so that runs on different
// screens keep their screenshots apart.
QString screenName(const QScreen* screen) {
    return QString("%1x%2").arg(screen->size().width()).arg(screen->size().height());
}

// The program with the dialogs of the desktop and a preview that really renders.
struct ShownEditor : ::testing::TestWithParam<DisplayLanguage> {
    static void SetUpTestSuite() { Studio::install(); }

    // Members are built in this order and destroyed in reverse: the language is in force before
    // the program exists, and the program goes before the fixture, the folder and the language it
    // was started with.
    test::LanguageScope language{GetParam()};
    QString lang = GetParam() == DisplayLanguage::en ? "en" : "ja";
    QTemporaryDir folder;
    test::StoreFixture fixture;
    test::XKeyboard keyboard;
    std::unique_ptr<ZembroliteApp> app;

    // Has to run before store(), screen(), openDemo() or shot(), which all go through `app`. On
    // return the window is maximized, the intro is switched off and the splash is gone, so a test
    // meets the start screen.
    void start() {
        auto* window = new QMainWindow;
        window->setWindowTitle("ZEMBROLITE");
        app = std::make_unique<ZembroliteApp>(test::panelAppOptions(
            fixture, window, std::filesystem::path(folder.path().toStdString()) / "presets.json",
            std::make_shared<PreviewWorkerThread>()));
        const QRect available = window->screen()->availableGeometry();
        // The size is asked for before the first show. If the available area is the full 1280 ×
        // 720, the window asks for 1280 × 690.
        window->resize(available.size() - QSize(0, 30)); // the manager's title bar
        app->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&app->window()));
        // Maximizing waits until the window is active, so the request goes to a window the manager
        // has already taken on.
        app->window().showMaximized();
        // A plain field tells nobody that it changed, so markChanged() follows. The splash then
        // goes in its own time, hence the wait for the pointer to become null.
        app->store().showingIntro = false;
        app->store().markChanged();
        ASSERT_TRUE(test::waitUntil([&] { return app->root().splash() == nullptr; }, 20000));
    }
    EditorStore& store() { return app->store(); }
    QScreen* screen() { return app->window().screen(); }
    void openDemo() {
        store().startDemo();
        ASSERT_TRUE(test::waitUntil(
            [&] { return app->root().editorRoot() && app->root().editorRoot()->isVisible(); }, 20000));
        // A condition that never holds turns waitUntil() into a pause of 300 ms for layout and
        // painting to settle; its false result is expected and ignored. The other tests pause the
        // same way.
        test::waitUntil([] { return false; }, 300);
    }
    void shot(const QString& what) {
        // Window 0 stands for the whole screen, so the manager's frames and any separate dialog
        // are in the picture as well. A file is named like "sheet-import-panel-1280x720-en.png".
        test::keepShot(screen()->grabWindow(0).toImage(),
                       QString("%1-%2-%3.png").arg(what, screenName(screen()), lang));
    }
    // `app` is still null when a test stops before start(), as it does without a usable keyboard.
    // The dirty flag is cleared before close(), so that the closing window finds no unsaved
    // changes to ask about.
    ~ShownEditor() override {
        if (!app) return;
        store().dirty = false;
        app->window().close();
    }
};

// ------------------------------------------------------------------ sheets and dialogs

bool scrolls(const QWidget* w, const QWidget* window) {
    // Walks up the parents and stops short of `window` itself. Any kind of scroll area counts:
    // what lies in one may be out of view until it is scrolled to, so its position says nothing
    // about whether the dialog fits.
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p)) return true;
    return false;
}

struct SheetsUnderWindowManager : ShownEditor {
    // Waits for the dialog `open` brings up (shown modally or not), checks it where the window
    // manager has put it, and closes it.
    void expectOnScreen(const char* what, const std::function<void()>& open) {
        SCOPED_TRACE(what);
        // The timer's handler below holds these by reference. `poll` is declared after them and is
        // therefore destroyed first, so no tick can reach a variable that is gone.
        bool checked = false;
        QElapsedTimer shown;
        QTimer poll;
        poll.setInterval(20);
        // The checks run from a timer because a dialog shown modally may keep open() in its own
        // event loop until it is closed; code after open() would then come too late to look at it.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (checked || !dialog || !dialog->isVisible()) return;
            // The clock starts at the first tick that sees a visible dialog, not at open(), so a
            // dialog that is slow to appear still gets its full 400 ms to be placed.
            if (!shown.isValid()) shown.start();
            if (shown.elapsed() < 400) return; // placed and framed by the manager by then
            // Set ahead of the checks, so that a later tick returns at once even if one of them
            // lets the event loop run.
            checked = true;
            const QRect available = screen()->availableGeometry();
            // The frame geometry takes in the title bar, so a dialog whose title bar sticks out
            // above the screen fails even when its content fits.
            EXPECT_TRUE(available.contains(dialog->frameGeometry()))
                << text(dialog->frameGeometry()) << " on " << text(available);
            int buttons = 0;
            for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
                // findChildren() also reaches hidden buttons and those in child windows of the
                // dialog; neither belongs to what is being measured. Buttons in a scroll area are
                // left out because they may be scrolled out of view.
                if (!b->isVisible() || b->window() != dialog || scrolls(b, dialog)) continue;
                ++buttons;
                const QRect r = onScreen(b);
                EXPECT_TRUE(available.contains(r) && onScreen(dialog).contains(r))
                    << b->text().toStdString() << " at " << text(r);
            }
            // Without this a dialog in which no button was measured would pass the loop above
            // unnoticed.
            EXPECT_GT(buttons, 0);
            // What scrolls does so downwards only: the scroll bar never covers its right edge.
            for (const QScrollArea* area : dialog->findChildren<QScrollArea*>())
                if (area->isVisible() && area->widget()) {
                    EXPECT_LE(area->widget()->width(), area->viewport()->width()) << "a body cut at its right";
                }
            shot(QString("sheet-%1").arg(QString(what).replace(' ', '-')));
            // Closing the dialog also ends a modal event loop, which lets open() return.
            dialog->reject();
        });
        poll.start();
        // For a dialog that blocks, all checks are done when this returns and the wait below ends
        // at once. For one that does not block, the timer ticks during that wait.
        open();
        EXPECT_TRUE(test::waitUntil([&] { return checked; }, 20000)) << "no dialog came up";
        // The next call must not find this dialog still active, or it would check the wrong one.
        test::waitUntil([] { return !QApplication::activeModalWidget(); }, 5000);
    }
};

// Opens five dialogs one after the other in one running program, so each step has to leave the
// store fit for the next one.
TEST_P(SheetsUnderWindowManager, EverySheetLiesWithinTheScreenWithItsButtons) {
    start();
    openDemo();
    EditorStore& s = store();
    expectOnScreen("import panel", [&] { s.importPanel(); });
    expectOnScreen("project location", [&] { s.destinationPanel("Derby"); });
    expectOnScreen("export panel", [&] { exportPanel(s); });
    // No function opens this one: the alert follows from the error in the store once the change is
    // announced.
    expectOnScreen("error alert", [&] {
        s.error = "Disk full";
        s.markChanged();
    });
    // Cleared before the next step, whose own markChanged() could otherwise bring the alert up
    // again in place of the cutout sheet.
    s.error.reset();
    expectOnScreen("refine cutout", [&] {
        // The index of the first freeze in the demo, or 0 if there is none.
        const int freeze = [&] {
            for (std::size_t i = 0; i < s.project.segments.size(); ++i)
                if (s.project.segments[i].kind == Segment::Kind::freeze) return int(i);
            return 0;
        }();
        s.choose(freeze);
        // A player on grass where the preview's picture is.
        QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
        frame.fill(QColor(60, 140, 50));
        QPainter p(&frame);
        // The figure covers x 628 to 651 and y 320 to 403. The click at {0.5, 0.5} falls on (640,
        // 360) of the 1280 × 720 frame and so hits it.
        p.fillRect(QRect(628, 320, 24, 84), QColor(210, 30, 30));
        p.end();
        s.base = frame;
        Graphic move = ClickPlayerCutout::make(*s.base, {0.5, 0.5}, std::nullopt, 0.085);
        move.kind = GraphicKind::playerMove;
        // The checkpoint comes before the graphic is added. The graphic is then selected before
        // refineCutout() is called, since that call is given only the store and no graphic.
        s.checkpoint();
        s.mutableSegment()->graphics.push_back(move);
        s.setSelectedGraphic(move.id);
        s.markChanged();
        refineCutout(s);
    });
}

// Test names end in the index of the value: /0 is English and /1 is Japanese.
INSTANTIATE_TEST_SUITE_P(BothLanguages, SheetsUnderWindowManager,
                         ::testing::Values(DisplayLanguage::en, DisplayLanguage::ja));

// ------------------------------------------------------------------ the picture while placing

struct PlacementPictureUnderWindowManager : ShownEditor {};

TEST_P(PlacementPictureUnderWindowManager, ThePictureStaysPutFromArmingToTheLastClick) {
    // Checked before the program starts, because the clicks and keys below go through the X server
    // and would have no effect without it.
    ASSERT_TRUE(keyboard.ready()) << "no X server or XTest";
    start();
    openDemo();
    EditorStore& s = store();
    for (std::size_t i = 0; i < s.project.segments.size(); ++i)
        if (s.project.segments[i].kind == Segment::Kind::freeze) {
            s.choose(int(i));
            break;
        }
    auto* canvas = app->window().findChild<QWidget*>("viewerCanvas");
    auto* timeline = app->window().findChild<QWidget*>("timelineRow");
    ASSERT_TRUE(canvas && timeline);
    test::waitUntil([] { return false; }, 300);
    // Taken before a tool is armed. It serves only the last size check; the clicks are measured
    // against `armed`, since arming itself may move the picture.
    const QRect idle = onScreen(canvas);

    // A line collects points until Return: the bar counting them shows from the first click on.
    activate(s, GraphicKind::line);
    test::waitUntil([] { return false; }, 300);
    const QRect armed = onScreen(canvas);
    const QRect timelineArmed = onScreen(timeline);
    shot("placing-armed");
    // The two clicks lie a fifth of the width left and right of the centre: on a canvas 1000 wide,
    // 200 to each side. They are computed from `armed`, so they hit the intended spots only if the
    // picture has not moved.
    keyboard.click(armed.center() - QPoint(armed.width() / 5, 0));
    // The stored point proves that the click arrived. The pause after it gives the bar time to
    // appear, so that a shift of the picture would show in the comparison.
    ASSERT_TRUE(test::waitUntil([&] { return s.pendingPoints.size() == 1; }, 5000));
    test::waitUntil([] { return false; }, 300);
    shot("placing-first-point");
    EXPECT_EQ(onScreen(canvas), armed)
        << "after the first click " << text(onScreen(canvas)) << ", armed " << text(armed);
    keyboard.click(armed.center() + QPoint(armed.width() / 5, 0));
    ASSERT_TRUE(test::waitUntil([&] { return s.pendingPoints.size() == 2; }, 5000));
    test::waitUntil([] { return false; }, 200);
    EXPECT_EQ(onScreen(canvas), armed);
    // The timeline keeps its clip row in view all along.
    EXPECT_EQ(onScreen(timeline), timelineArmed);
    // A point 40 pixels below the timeline's top left corner has to be on the screen; the
    // timeline's lower part may run off it.
    EXPECT_TRUE(screen()->availableGeometry().contains(onScreen(timeline).topLeft() + QPoint(0, 40)));
    // (Arming may take the bar's room from the picture, never more than the bar's row.)
    EXPECT_LE(idle.height() - armed.height(), 40);
    keyboard.tap(0xff1b); // Escape
    // Escape has reached the program once no tool is armed any more.
    ASSERT_TRUE(test::waitUntil([&] { return !s.tool(); }, 5000));
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, PlacementPictureUnderWindowManager,
                         ::testing::Values(DisplayLanguage::en, DisplayLanguage::ja));

// ------------------------------------------------------------------ the status footer

struct StatusFooterUnderWindowManager : ShownEditor {};

TEST_P(StatusFooterUnderWindowManager, TheFooterTellsWhatIsOnScreenAfterEachStep) {
    ASSERT_TRUE(keyboard.ready()) << "no X server or XTest";
    start();
    openDemo();
    EditorStore& s = store();
    // A freeze and a video clip of a generated movie.
    Media m = test::medium(30, 3000);
    m.path.reset();
    // The order fixes the indices the steps use: choose(0) shows the freeze and choose(1) the
    // video clip.
    s.project =
        test::withHolds(test::timeline({m}, {test::freezeClip(m, 40, 5), test::videoClip(m, 0, 300)}));
    s.normalize();
    s.markChanged();
    auto* footer = app->window().findChild<QLabel*>("statusLine");
    ASSERT_NE(footer, nullptr);
    const bool en = GetParam() == DisplayLanguage::en;
    // Expected twice: when the freeze is chosen, and again after Escape has put the ring tool
    // away.
    const std::string freeze =
        en ? "FREEZE • Choose a graphic and place it on the video" : "FREEZE • 素材を選び、映像上に配置";
    const auto placing = [&](GraphicKind k) {
        return displayName(k) + (en ? " • Click the video to place" : " • 映像上をクリックして配置");
    };
    // One action and the exact footer text it must lead to; an empty string means that the footer
    // is blank.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::string expected;
    };
    // The steps build on one another and cannot be reordered: each Escape cancels what the step
    // before it began, and Ctrl+Z takes back the marker just added.
    const Step steps[] = {
        {"a freeze shown", [&] { s.choose(0); }, freeze},
        {"a ring tool armed", [&] { activate(s, GraphicKind::manToMan); }, placing(GraphicKind::manToMan)},
        {"Escape", [&] { keyboard.tap(0xff1b); }, freeze},
        {"the video shown", [&] { s.choose(1); }, ""},
        {"a pitch recording asked for", [&] { beginPitchRecording(s); },
         en ? "Select four ground points clockwise" : "ピッチ上の広い範囲を時計回りに4点指定してください"},
        {"Escape", [&] { keyboard.tap(0xff1b); }, ""},
        {"a marker added", [&] { s.mark(); }, en ? "Candidate marker added" : "候補マーカーを追加"},
        {"Ctrl+Z", [&] { keyboard.ctrl(0x007a); }, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The text is polled for up to 3 seconds, since keys sent through the X server arrive
        // later. A mismatch is reported without ending the test, so the remaining steps still run.
        step.act();
        EXPECT_TRUE(test::waitUntil([&] { return footer->text().toStdString() == step.expected; }, 3000))
            << "reads \"" << footer->text().toStdString() << "\", not \"" << step.expected << "\"";
    }
    shot("status-after-undo");
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, StatusFooterUnderWindowManager,
                         ::testing::Values(DisplayLanguage::en, DisplayLanguage::ja));

// ------------------------------------------------------------------ the custom colour

struct CustomColourUnderWindowManager : ShownEditor {};

// The quick-edit bar's custom colour opens where the change shows while it is picked: off the
// viewer's picture and off the timeline's clip row, on the screen.
TEST_P(CustomColourUnderWindowManager, TheDialogLeavesThePictureAndTheClipRowInView) {
    start();
    openDemo();
    EditorStore& s = store();
    // Looks for the first freeze that already carries a graphic, because the quick-edit bar needs
    // something to edit. The assertion after the loop stops the test if the chosen clip has none.
    for (std::size_t i = 0; i < s.project.segments.size(); ++i)
        if (s.project.segments[i].kind == Segment::Kind::freeze && !s.project.segments[i].graphics.empty()) {
            s.choose(int(i));
            break;
        }
    ASSERT_TRUE(s.segment() && !s.segment()->graphics.empty());
    s.setSelectedGraphic(s.segment()->graphics.front().id);
    auto* viewer = app->window().findChild<CanvasView*>("viewerCanvas");
    auto* timeline = app->window().findChild<TimelineCanvas*>("timelineCanvas");
    ASSERT_TRUE(viewer && timeline);
    test::waitUntil([] { return false; }, 300);
    viewer->showQuickEdit(QPointF(viewer->width() * 0.42, viewer->height() * 0.5));
    auto* bar = qobject_cast<CanvasQuickEditBar*>(viewer->quickEditHost());
    ASSERT_NE(bar, nullptr);
    // The popover is asked for only after the palette has been presented, and the custom colour
    // button is looked up inside it.
    bar->setPalettePresented(true);
    ASSERT_NE(bar->palettePopover(), nullptr);
    auto* custom = bar->palettePopover()->findChild<QAbstractButton*>("quickEdit.customColor");
    ASSERT_NE(custom, nullptr);
    // The click returns while the dialog is open, which is why it can be looked up among the
    // window's children straight afterwards and measured here without a timer.
    QTest::mouseClick(custom, Qt::LeftButton);
    auto* dialog = app->window().findChild<QColorDialog*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    test::waitUntil([] { return false; }, 400); // framed by the manager by then
    const QRect placed = dialog->frameGeometry();
    // The picture's rectangle is in the viewer's own coordinates and may have fractions.
    // toAlignedRect() rounds it outwards, so a pixel the picture covers in part counts as picture.
    const QRect picture = viewer->contentRect().toAlignedRect().translated(viewer->mapToGlobal(QPoint(0, 0)));
    // The clips' frames as far as the timeline shows them.
    QRectF row;
    const TimelineLayout layout = timeline->layout();
    for (const TimelineLayout::Clip& c : layout.clips())
        row |= c.frame;
    // Clip frames are in the timeline's content coordinates. Taking off the origin gives widget
    // coordinates: a clip at x 500 with the origin at 200 sits at x 300. The result is cut to what
    // the widget shows and only then moved to global coordinates.
    const QRect clips = row.translated(-timeline->origin())
                            .toAlignedRect()
                            .intersected(timeline->rect())
                            .translated(timeline->mapToGlobal(QPoint(0, 0)));
    // An empty rectangle intersects nothing, so the clip row check below would pass without
    // testing anything.
    ASSERT_FALSE(clips.isEmpty());
    shot("custom-colour");
    EXPECT_FALSE(placed.intersects(picture)) << text(placed) << " over the picture " << text(picture);
    EXPECT_FALSE(placed.intersects(clips)) << text(placed) << " over the clip row " << text(clips);
    EXPECT_TRUE(screen()->availableGeometry().contains(placed)) << text(placed);
    dialog->close();
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, CustomColourUnderWindowManager,
                         ::testing::Values(DisplayLanguage::en, DisplayLanguage::ja));

// ------------------------------------------------------------------ the start screen

struct StartFocusUnderWindowManager : ShownEditor {};

TEST_P(StartFocusUnderWindowManager, TheProjectNameTakesTypingWithoutAClick) {
    ASSERT_TRUE(keyboard.ready()) << "no X server or XTest";
    start();
    // start() never clicks into the window, so whatever has the keyboard focus now got it from the
    // program itself.
    ProjectStartView* startView = app->root().startView();
    ASSERT_NE(startView, nullptr);
    test::waitUntil([] { return false; }, 300);
    // The keys go to the X server and not to a widget, so they reach the field only if it really
    // has the focus.
    for (unsigned long key : {0x0064ul, 0x0065ul, 0x0072ul, 0x0062ul, 0x0079ul}) // d e r b y
        keyboard.tap(key);
    EXPECT_TRUE(test::waitUntil([&] { return startView->nameField()->text() == "derby"; }, 5000))
        << "the field reads \"" << startView->nameField()->text().toStdString() << "\"";
    // A typed name is enough to enable the create button.
    EXPECT_TRUE(startView->createButton()->isEnabled());
    shot("start-typed");
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, StartFocusUnderWindowManager,
                         ::testing::Values(DisplayLanguage::en, DisplayLanguage::ja));

} // namespace screen_fit_window_test
} // namespace zb
