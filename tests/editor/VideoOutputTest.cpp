/*
 * Drives VideoOutputController against an in-memory desktop, covering placement, full screen, the
 * return to the editor and screen changes. The controller asks FakePlatform for screens and
 * windows, and both fakes record what happened in a shared FakeDesktop that the tests read and
 * alter. Leaving full screen takes two steps: the controller toggles the window, then the test
 * calls finishExit() to deliver the report that lets the waiting move or close go on. The last
 * test uses a real VideoOutputWindow for its keys instead.
 */
#include "editor/VideoOutput.h"

#include "../store/StoreTestSupport.h"
#include "support/LanguageScope.h"
#include "support/TimelineFixtures.h"

#include <QTest>

#include <gtest/gtest.h>

namespace zb {
namespace video_output_test {

// Screens and windows held in memory. Leaving full screen takes effect at once but is reported
// only when the test calls finishExit(), like a desktop's animated transition.
struct FakeDesktop {
    std::vector<OutputScreen> screens;
    // An empty index, or one past the end of screens, means there is no main screen.
    std::optional<std::size_t> mainIndex = 0;
    QWidget* keyWindow = nullptr;
    // When unset, keyWindowScreen() answers with the main screen.
    std::optional<OutputScreen> keyScreen;
    std::vector<QWidget*> activated;
    // Holds what the controller passed to observeScreens(). It becomes empty once the observer is
    // removed, and tests call it to announce a screen change.
    std::function<void()> screenHandler;
    int windowsMade = 0;
    QString lastTitle;
    QRect createdFrame;
    // Not owned. The Window constructor sets it and the destructor clears it, so null proves that
    // the controller has let go of its window.
    struct Window* window = nullptr;
    // Set by the fixture after the controller exists, because the fakes report back through it.
    VideoOutputController* controller = nullptr;
    bool exitPending = false;

    // Delivers the delayed report. The flag is cleared before the callback because the controller
    // may toggle full screen or destroy the window inside it.
    void finishExit() {
        ASSERT_TRUE(exitPending);
        exitPending = false;
        controller->windowDidExitFullScreen();
    }
};

struct Window : OutputWindow {
    FakeDesktop& desktop;
    QRect rect;
    bool fullScreen = false;
    int raised = 0;
    Window(FakeDesktop& d, QRect r) : desktop(d), rect(r) { desktop.window = this; }
    ~Window() override { desktop.window = nullptr; }
    bool isFullScreen() const override { return fullScreen; }
    QRect frame() const override { return rect; }
    void setFrame(const QRect& r) override { rect = r; }
    // Takes the first listed screen that overlaps the window, so a window across two screens
    // belongs to the earlier one. Nothing is returned once the window lies outside them all.
    std::optional<QString> screenId() const override {
        for (const auto& s : desktop.screens)
            if (s.geometry.intersects(rect)) return s.id;
        return std::nullopt;
    }
    // Only leaving marks an exit as pending; entering full screen is complete at once and needs no
    // report.
    void toggleFullScreen() override {
        fullScreen = !fullScreen;
        if (!fullScreen) desktop.exitPending = true;
    }
    void raiseAndActivate() override { ++raised; }
    // Tells the controller as a closing desktop window would. The controller is expected to
    // destroy this object during the call, so nothing may follow it here.
    void close() override { desktop.controller->windowWillClose(); }
};

struct FakePlatform : OutputPlatform {
    FakeDesktop& d;
    explicit FakePlatform(FakeDesktop& desktop) : d(desktop) {}
    std::vector<OutputScreen> screens() const override { return d.screens; }
    std::optional<OutputScreen> mainScreen() const override {
        // The range check matters when a test shortens the screen list but leaves the index alone.
        if (!d.mainIndex || *d.mainIndex >= d.screens.size()) return std::nullopt;
        return d.screens[*d.mainIndex];
    }
    QWidget* keyEditorWindow() const override { return d.keyWindow; }
    std::optional<OutputScreen> keyWindowScreen() const override {
        return d.keyScreen ? d.keyScreen : mainScreen();
    }
    void activate(QWidget* w) override { d.activated.push_back(w); }
    std::unique_ptr<OutputWindow> makeWindow(const QRect& frame, const QString& title, EditorStore&,
                                             VideoOutputController&) override {
        ++d.windowsMade;
        d.lastTitle = title;
        d.createdFrame = frame;
        // Ownership passes to the caller, while the desktop keeps only the plain pointer set in
        // the constructor.
        return std::make_unique<Window>(d, frame);
    }
    void observeScreens(std::function<void()> handler) override { d.screenHandler = std::move(handler); }
};

// The controller is declared last and so destroyed first, while the desktop, the editor widget and
// the store still exist. The Window destructor writes to the desktop and relies on that order.
struct VideoOutputTest : ::testing::Test {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    FakeDesktop desktop;
    QWidget editor;
    std::unique_ptr<VideoOutputController> controller;

    // The first rectangle is the whole screen and the second the part windows may use. On this
    // screen the usable part starts 30 pixels down, which shows that placement follows the second
    // one.
    const OutputScreen a{"A", {0, 0, 1920, 1080}, {0, 30, 1920, 1050}, "Left"};
    const OutputScreen b{"B", {1920, 0, 1280, 800}, {1920, 0, 1280, 800}, "Right"};

    void SetUp() override {
        desktop.screens = {a, b};
        desktop.keyWindow = &editor;
        controller = std::make_unique<VideoOutputController>(std::make_unique<FakePlatform>(desktop));
        desktop.controller = controller.get();
    }
    Window& window() { return *desktop.window; }
};

TEST_F(VideoOutputTest, CreatesTheWindowOnTheAskedScreenInsetBy40AndObservesScreens) {
    controller->show(*store, b, false);
    ASSERT_NE(desktop.window, nullptr);
    // The usable area of B inset by 40 on every side: 1920 + 40 = 1960, 0 + 40 = 40, 1280 - 80 =
    // 1200 and 800 - 80 = 720.
    EXPECT_EQ(desktop.createdFrame, QRect(1960, 40, 1200, 720));
    EXPECT_FALSE(window().fullScreen);
    EXPECT_TRUE(desktop.screenHandler);
    // The desktop adds the program's name after the title.
    EXPECT_EQ(desktop.lastTitle, "映像出力");

    // Without a screen the main screen's placement is used; full screen is entered when asked.
    controller->windowWillClose();
    EXPECT_FALSE(desktop.screenHandler) << "closing removes the screen observer";
    {
        // Only the show() call is covered, as the title is passed on when the window is made.
        test::LanguageScope english(DisplayLanguage::en);
        controller->show(*store, std::nullopt, true);
    }
    // Screen A starts at y 30, so the inset gives 30 + 40 = 70 and a height of 1050 - 80 = 970.
    EXPECT_EQ(desktop.createdFrame, QRect(40, 70, 1840, 970));
    EXPECT_TRUE(window().fullScreen);
    EXPECT_EQ(desktop.lastTitle, "Video output");
}

TEST_F(VideoOutputTest, WithNoScreenAtAllTheWindowGoesTo140By140) {
    desktop.screens.clear();
    desktop.mainIndex.reset();
    controller->show(*store, std::nullopt, false);
    // With no usable area to inset, a fixed rectangle is expected.
    EXPECT_EQ(desktop.createdFrame, QRect(140, 140, 920, 620));
}

TEST_F(VideoOutputTest, FullScreenOnTheSameScreenOnlyBringsTheWindowForward) {
    controller->show(*store, a, true);
    // Counted after the first show(), so that raising done while opening does not disturb the
    // difference of 2 below.
    const int raised = window().raised;
    controller->show(*store, a, true);
    // Leaving out the screen accepts the one the window is on, so this call must not start an exit
    // either.
    controller->show(*store, std::nullopt, true);
    EXPECT_TRUE(window().fullScreen);
    EXPECT_FALSE(desktop.exitPending);
    EXPECT_EQ(window().raised, raised + 2);
    EXPECT_EQ(desktop.windowsMade, 1);
}

TEST_F(VideoOutputTest, MovingFullScreenToAnotherScreenLeavesMovesAndReenters) {
    controller->show(*store, a, true);
    controller->show(*store, b, true);
    EXPECT_FALSE(window().fullScreen);
    // The window cannot be moved while the desktop is still leaving full screen, so the target
    // waits in the controller until the report arrives.
    ASSERT_TRUE(controller->pendingPresentation());
    desktop.finishExit();
    EXPECT_EQ(window().rect, QRect(1960, 40, 1200, 720));
    EXPECT_TRUE(window().fullScreen);
    EXPECT_FALSE(controller->pendingPresentation());
}

TEST_F(VideoOutputTest, WindowedWithoutScreenLeavesFullScreenAndStaysWhereItLands) {
    controller->show(*store, b, true);
    window().rect = QRect(2000, 10, 900, 600); // where the desktop put it back
    controller->show(*store, std::nullopt, false);
    desktop.finishExit();
    EXPECT_FALSE(window().fullScreen);
    // No screen was asked for, so the frame set by the desktop must survive the exit report.
    EXPECT_EQ(window().rect, QRect(2000, 10, 900, 600));
}

TEST_F(VideoOutputTest, WindowedOnAScreenMovesAtOnceAndEntersFullScreenWhenAsked) {
    controller->show(*store, a, false);
    controller->show(*store, b, false);
    EXPECT_EQ(window().rect, QRect(1960, 40, 1200, 720));
    EXPECT_FALSE(window().fullScreen);
    controller->show(*store, a, true);
    EXPECT_EQ(window().rect, QRect(40, 70, 1840, 970));
    EXPECT_TRUE(window().fullScreen);
}

TEST_F(VideoOutputTest, EscapeInFullScreenLeavesThenClosesAndFocusesTheEditorOnce) {
    controller->show(*store, a, true);
    controller->returnToEditor();
    EXPECT_TRUE(controller->returningToEditor());
    ASSERT_NE(desktop.window, nullptr) << "closes only once full screen has ended";
    controller->returnToEditor(); // a second Escape during the transition
    EXPECT_TRUE(desktop.activated.empty());
    desktop.finishExit();
    // The same report that carried out a move in the earlier test now ends in a close, because a
    // return to the editor was waiting.
    EXPECT_EQ(desktop.window, nullptr);
    // Exactly one entry, although returnToEditor() was called twice.
    EXPECT_EQ(desktop.activated, std::vector<QWidget*>{&editor});
    EXPECT_FALSE(controller->returningToEditor());
    EXPECT_FALSE(desktop.screenHandler);
}

TEST_F(VideoOutputTest, EscapeCancelsAPendingPlacementAndAWindowedReturnIsImmediate) {
    controller->show(*store, a, true);
    controller->show(*store, b, true); // leaving full screen to move
    controller->returnToEditor();
    EXPECT_FALSE(controller->pendingPresentation());
    desktop.finishExit();
    // The window closes instead of moving to B, since the return replaced the waiting placement.
    EXPECT_EQ(desktop.window, nullptr);

    controller->show(*store, b, false);
    controller->returnToEditor();
    EXPECT_EQ(desktop.window, nullptr);
    // One activation for each of the two returns; the second needed no exit report because the
    // window was not in full screen.
    EXPECT_EQ(desktop.activated.size(), 2u);
}

TEST_F(VideoOutputTest, TheEditorToReturnToIsTheLastKeyWindowThatIsNotTheOutput) {
    controller->show(*store, a, false);
    // The second show() finds no editor window, so the controller must keep the one remembered
    // from the first.
    desktop.keyWindow = nullptr; // the output window itself is key now
    controller->show(*store, b, false);
    controller->returnToEditor();
    EXPECT_EQ(desktop.activated, std::vector<QWidget*>{&editor});
}

TEST_F(VideoOutputTest, ClosingByItsButtonDoesNotFocusTheEditorAndALaterShowMakesANewWindow) {
    controller->show(*store, a, true);
    window().close();
    EXPECT_EQ(desktop.window, nullptr);
    EXPECT_TRUE(desktop.activated.empty());
    EXPECT_FALSE(desktop.screenHandler);
    controller->windowDidExitFullScreen(); // late report after the close: nothing to do
    controller->show(*store, b, false);
    EXPECT_EQ(desktop.windowsMade, 2);
}

TEST_F(VideoOutputTest, ScreenChangesMoveTheWindowOnlyWhenItLeftEveryScreen) {
    controller->show(*store, b, false);
    // B comes back with the same geometry, which gives the handler a change that leaves the window
    // on a screen.
    desktop.screens = {a, {"B", {1920, 0, 1280, 800}, {1920, 0, 1280, 800}, "Right"}};
    desktop.screenHandler();
    EXPECT_EQ(window().rect, QRect(1960, 40, 1200, 720)) << "still overlaps a screen";

    desktop.screens = {a}; // B was disconnected
    desktop.screenHandler();
    // The old frame starts at x 1960, beyond A's width of 1920, so the window overlaps nothing and
    // goes to the main screen's placement.
    EXPECT_EQ(window().rect, QRect(40, 70, 1840, 970));

    window().rect = QRect(5000, 5000, 100, 100);
    desktop.mainIndex.reset(); // no main screen: nothing to move to
    desktop.screenHandler();
    EXPECT_EQ(window().rect, QRect(5000, 5000, 100, 100));
}

TEST_F(VideoOutputTest, OutputWindowKeysEscapeReturnsAndPlainSpaceTogglesPlayback) {
    const Media m = test::footage();
    store->setShowingProjectStart(false);
    store->project = test::timeline({m}, {test::videoClip(m, 0, 300)});
    int returns = 0, closes = 0;
    // The two callbacks are counted separately, so Escape and closing the window can be told
    // apart.
    VideoOutputWindow window(
        *store, [&] { ++returns; }, [&] { ++closes; });
    // The rows form a sequence on one window: returns is a running total, and playing is the state
    // left after all keys so far. The Control and Alt rows therefore show that a paused store
    // stays paused.
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int returns;
        bool playing;
    } cases[] = {
        {Qt::Key_Space, Qt::NoModifier, 0, true},
        {Qt::Key_Space, Qt::ShiftModifier, 0, false},   // Shift does not stop it: pauses again
        {Qt::Key_Space, Qt::ControlModifier, 0, false}, // not play/pause
        {Qt::Key_Space, Qt::AltModifier, 0, false},
        {Qt::Key_Escape, Qt::NoModifier, 1, false},
    };
    for (const Case& c : cases) {
        QTest::keyClick(&window, c.key, c.modifiers);
        EXPECT_EQ(returns, c.returns) << c.key << " " << c.modifiers;
        EXPECT_EQ(store->rate() != 0, c.playing) << c.key << " " << c.modifiers;
    }
    window.show();
    window.close();
    EXPECT_EQ(closes, 1);
}

} // namespace video_output_test
} // namespace zb
