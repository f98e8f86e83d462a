// The keyboard map on real widgets: keys typed into a window reach the store's commands once,
// before any shortcut bound to the same key.

#include "editor/KeyboardMonitor.h"
#include "app/AppDelegate.h"
#include "canvas/CanvasClick.h"
#include "canvas/CanvasDrag.h"
#include "canvas/CanvasSelection.h"
#include "canvas/CanvasTestSupport.h"
#include "canvas/CanvasTools.h"
#include "editor/ViewShortcut.h"
#include "pitch/PitchSpaceEditing.h"
#include "store/HoldToPlay.h"
#include "support/LanguageScope.h"
#include "support/ProjectFixtures.h"
#include "support/WaitUntil.h"
#include "timeline/TimelineEditing.h"
#include "tracking/TrackingPickMode.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zb {
namespace keyboard_monitor_test {

struct KeyboardMonitorTest : ::testing::Test {
    test::CanvasFixture f;
    EditorStore& s = *f.store;
    AppDelegate delegate;
    QWidget window;
    QWidget* plain = new QWidget(&window);
    QLineEdit* field = new QLineEdit(&window);
    int spaceShortcut = 0;
    int undoShortcut = 0;

    void SetUp() override {
        s.showingIntro = false;
        delegate.setStore(&s);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(plain);
        layout->addWidget(field);
        plain->setFocusPolicy(Qt::StrongFocus);
        // Shortcuts of the window for keys the map takes (Space) and passes (Ctrl+Z).
        auto* space = new QAction(&window);
        space->setShortcut(QKeySequence(Qt::Key_Space));
        window.addAction(space);
        QObject::connect(space, &QAction::triggered, [this] { ++spaceShortcut; });
        auto* undo = new QAction(&window);
        undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
        window.addAction(undo);
        QObject::connect(undo, &QAction::triggered, [this] { ++undoShortcut; });
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        plain->setFocus();
    }
};

TEST_F(KeyboardMonitorTest, SpaceTogglesOnceAndShortcutsOfPassedKeysStillFire) {
    s.choose(1);
    ASSERT_EQ(s.rate(), 0);
    QTest::keyClick(plain, Qt::Key_Space);
    EXPECT_NE(s.rate(), 0);
    EXPECT_EQ(spaceShortcut, 0);
    QTest::keyClick(plain, Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_EQ(s.rate(), 0);
    QTest::keyClick(plain, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undoShortcut, 1);

    // In a text field the key types.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Space);
    EXPECT_EQ(s.rate(), 0);
    EXPECT_EQ(field->text(), " ");
    // While a gate holds, nothing of the map acts.
    plain->setFocus();
    s.exporting = true;
    QTest::keyClick(plain, Qt::Key_J);
    EXPECT_EQ(s.rate(), 0);
}

// While the window manager moves the focus, Qt may count no window active for a moment while the
// X server already types into ours: the key is the editor's, not the focused button's.
TEST_F(KeyboardMonitorTest, AKeyReachingTheWindowWhileNoneCountsActiveIsTheEditors) {
    s.choose(1);
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    QTest::keyClick(plain, Qt::Key_Space);
    EXPECT_NE(s.rate(), 0);
    EXPECT_EQ(spaceShortcut, 0);
    // Its text field still types.
    field->setFocus();
    QApplication::setActiveWindow(nullptr);
    QTest::keyClick(field, Qt::Key_Space);
    EXPECT_EQ(field->text(), " ");
}

TEST_F(KeyboardMonitorTest, CanvasKeysReachTheCanvasCommands) {
    // Return commits the pending points of an armed tool.
    activate(s, GraphicKind::line);
    s.pendingPoints = {{0.2, 0.2}, {0.6, 0.5}};
    const std::size_t before = f.clip().graphics.size();
    QTest::keyClick(plain, Qt::Key_Return);
    ASSERT_EQ(f.clip().graphics.size(), before + 1);
    EXPECT_EQ(s.selectedGraphic(), f.clip().graphics.back().id);
    EXPECT_EQ(f.undoSteps(), 1u);
    // Delete removes the selected material; Escape then clears tool, points and selection.
    QTest::keyClick(plain, Qt::Key_Delete);
    EXPECT_EQ(f.clip().graphics.size(), before);
    EXPECT_EQ(f.undoSteps(), 2u);
    activate(s, GraphicKind::arrow);
    s.pendingPoints = {{0.1, 0.1}};
    QTest::keyClick(plain, Qt::Key_Escape);
    EXPECT_FALSE(s.tool());
    EXPECT_TRUE(s.pendingPoints.empty());
    EXPECT_FALSE(s.selectedGraphic());
    // Digits arm tools.
    QTest::keyClick(plain, Qt::Key_2);
    EXPECT_EQ(s.tool(), GraphicKind::arrow);
}

// Escape during a pitch recording stops it and says so; while it runs, the line says what it
// does (it anchors no space yet) and no row of the material library is lit as if armed.
TEST_F(KeyboardMonitorTest, EscapeStopsAPitchRecordingAndSaysSo) {
    test::LanguageScope english(DisplayLanguage::en);
    s.choose(1);
    s.pitchTimelineRunner = [](const Media&, std::int64_t, std::int64_t, const std::vector<Point>&,
                               RingTrackingJob& job, const EditorStore::AnalysisProgress&) {
        while (!job.stopped())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        job.throwIfStopped();
        return PitchSpaceTrack{};
    };
    recordPitch(s, {{0.3, 0.4}, {0.7, 0.4}, {0.7, 0.8}, {0.3, 0.8}});
    ASSERT_TRUE(s.trackingJob);
    EXPECT_EQ(s.status, "Recording the pitch's movement…");
    EXPECT_EQ(selectedMaterialKind(s), std::nullopt);
    QTest::keyClick(plain, Qt::Key_Escape);
    EXPECT_FALSE(s.trackingJob);
    EXPECT_EQ(s.status, "Tracking cancelled");
    // A late answer of the stopped job leaves the line as it is.
    test::waitUntil([] { return false; }, 100);
    EXPECT_EQ(s.status, "Tracking cancelled");
}

TEST_F(KeyboardMonitorTest, ViewShortcutsArePostedOncePerPress) {
    std::vector<QVariantMap> posted;
    const auto connection = QObject::connect(&ViewShortcutCenter::shared(), &ViewShortcutCenter::posted,
                                             [&](QObject* object, const QVariantMap& info) {
                                                 if (object == &s) posted.push_back(info);
                                             });
    // Held down: the first press posts, its repeats do not.
    QTest::keyPress(plain, Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_1, Qt::ControlModifier | Qt::AltModifier, QString(), true);
    QCoreApplication::sendEvent(plain, &repeat);
    QTest::keyRelease(plain, Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(plain, Qt::Key_1, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    QObject::disconnect(connection);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].value("action").toString(), "library");
    EXPECT_EQ(posted[1].value("display").toInt(), 0);
}

TEST_F(KeyboardMonitorTest, HeldArrowEndsOnItsReleaseEvenAfterAGateOpened) {
    s.choose(1);
    const double start = s.localTime;
    QTest::keyPress(plain, Qt::Key_Right);
    EXPECT_GT(s.localTime, start);
    // Slow playback starts when the event loop runs after the delay, however late that is.
    EXPECT_TRUE(test::waitUntil([&] { return s.rate() != 0; }));
    EXPECT_DOUBLE_EQ(s.rate(), 0.25);
    // X11 repeats the key while it is held: a release and a press, both marked as repeats.
    QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, QString(), true);
    QKeyEvent repeatDown(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(plain, &repeatUp);
    QCoreApplication::sendEvent(plain, &repeatDown);
    EXPECT_DOUBLE_EQ(s.rate(), 0.25);
    EXPECT_TRUE(delegate.holdToPlay()->held());
    // A repeat whose press came late looks like a release and a repeated press: the hold goes on.
    QKeyEvent lateUp(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, QString(), false);
    QCoreApplication::sendEvent(plain, &lateUp);
    EXPECT_EQ(s.rate(), 0);
    QCoreApplication::sendEvent(plain, &repeatDown);
    EXPECT_DOUBLE_EQ(s.rate(), 0.25);
    EXPECT_TRUE(delegate.holdToPlay()->held());
    // When the press came late, X11 marks neither as a repeat; they share their time.
    const double playhead = s.localTime;
    QKeyEvent sameTimeUp(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, QString(), false);
    QKeyEvent sameTimeDown(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), false);
    sameTimeUp.setTimestamp(5000);
    sameTimeDown.setTimestamp(5000);
    QCoreApplication::sendEvent(plain, &sameTimeUp);
    QCoreApplication::sendEvent(plain, &sameTimeDown);
    EXPECT_DOUBLE_EQ(s.rate(), 0.25);
    EXPECT_DOUBLE_EQ(s.localTime, playhead) << "no new one-frame step";
    // The focus moves into a text field during the hold: its release still stops playback.
    field->setFocus();
    s.exporting = true;
    QTest::keyRelease(field, Qt::Key_Right);
    EXPECT_EQ(s.rate(), 0);
    EXPECT_FALSE(delegate.holdToPlay()->held());
    s.exporting = false;
    // Long after a release, a stray repeat starts nothing.
    plain->setFocus();
    QTest::qWait(200);
    QCoreApplication::sendEvent(plain, &repeatDown);
    EXPECT_EQ(s.rate(), 0);
    EXPECT_FALSE(delegate.holdToPlay()->held());
}

TEST_F(KeyboardMonitorTest, EscapeCancelsARunningDuplicationFirstThenClearsTheSelection) {
    Graphic arrow = test::graphic(GraphicKind::arrow);
    arrow.points = {{0.2, 0.5}, {0.4, 0.5}};
    f.clip().graphics = {arrow};
    s.choose(0);
    s.setSelectedGraphic(arrow.id);
    beginGraphicDrag(s, {0.2, 0.5}, QSizeF(1280, 720), std::nullopt, true);
    updateGraphicDrag(s, {0.3, 0.6});
    ASSERT_TRUE(s.canvasDuplicateDrag);
    ASSERT_EQ(f.clip().graphics.size(), 2u);
    QTest::keyClick(plain, Qt::Key_Escape);
    EXPECT_FALSE(s.canvasDuplicateDrag);
    EXPECT_EQ(f.clip().graphics.size(), 1u);
    EXPECT_EQ(s.selectedGraphic(), arrow.id);
    EXPECT_EQ(f.undoSteps(), 0u);
    QTest::keyClick(plain, Qt::Key_Escape);
    EXPECT_FALSE(s.selectedGraphic());
    // Delete with no material selected removes the selected clip, as one undo step.
    const std::size_t clips = s.project.segments.size();
    QTest::keyClick(plain, Qt::Key_Backspace);
    EXPECT_EQ(s.project.segments.size(), clips - 1);
    EXPECT_EQ(f.undoSteps(), 1u);
}

TEST_F(KeyboardMonitorTest, ReturnFinishesATeamPickAndEscapeEndsIt) {
    s.choose(1);
    s.localTime = 1;
    activateTracking(s, false, GraphicKind::teamRing, false);
    ASSERT_TRUE(s.trackingPicking);
    pickTrackingPoint(s, {0.3, 0.5}, true); // Ctrl: the team is keyed by hand, no tracker runs
    pickTrackingPoint(s, {0.6, 0.5}, false);
    QTest::keyClick(plain, Qt::Key_Return);
    EXPECT_FALSE(s.trackingPicking);
    ASSERT_EQ(f.clip(1).graphics.size(), 1u);
    EXPECT_EQ(f.clip(1).graphics[0].teamRingCount(), 2);

    activateTracking(s, false, GraphicKind::ring, false);
    ASSERT_TRUE(s.trackingPicking);
    QTest::keyClick(plain, Qt::Key_Escape);
    EXPECT_FALSE(s.trackingPicking);
}

// On moving video the tool keys of tracked kinds do nothing: the library and the viewer's menu
// start tracking, a key does not stop the playback, drop the selection or change the status.
TEST_F(KeyboardMonitorTest, ToolKeysOfTrackedKindsDoNothingOnVideo) {
    s.choose(1);
    const Graphic space = test::graphic(GraphicKind::space);
    f.clip(1).graphics = {space};
    s.setSelectedGraphic(space.id);
    s.status = "playing";
    s.setRate(1);
    for (const Qt::Key key : {Qt::Key_1, Qt::Key_2, Qt::Key_5}) {
        QTest::keyClick(plain, key);
        EXPECT_FALSE(s.trackingPicking) << key;
        EXPECT_FALSE(s.tool()) << key;
        EXPECT_EQ(s.rate(), 1) << key;
        EXPECT_EQ(s.selectedGraphic(), space.id) << key;
        EXPECT_EQ(s.status, "playing") << key;
    }
    // 3 and T still arm their tools there.
    QTest::keyClick(plain, Qt::Key_3);
    EXPECT_EQ(s.tool(), GraphicKind::space);
    EXPECT_EQ(s.rate(), 0);
    QTest::keyClick(plain, Qt::Key_T);
    EXPECT_EQ(s.tool(), GraphicKind::text);
}

// "Move player" needs the cut-out editor; without one on screen the editor must not lock.
TEST_F(KeyboardMonitorTest, AMovedPlayerLeavesTheKeysAliveWithoutACutoutEditor) {
    s.canvasServices.cutout = [](const QImage&, Point p, std::optional<RGB>, double) {
        Graphic g = Graphic::newMaterial(GraphicKind::playerMove);
        g.points = {{p.x - 0.05, p.y - 0.1}, {p.x + 0.05, p.y + 0.1}, p};
        return g;
    };
    s.choose(0);
    activate(s, GraphicKind::playerMove);
    canvasClick(s, {0.5, 0.5});
    f.runWorker();
    ASSERT_EQ(f.clip().graphics.size(), 1u);
    EXPECT_FALSE(s.cutoutEditing());
    QTest::keyClick(plain, Qt::Key_Space);
    EXPECT_NE(s.rate(), 0);
    QTest::keyClick(plain, Qt::Key_Space);
    s.undo();
    EXPECT_TRUE(f.clip().graphics.empty());
}

// With an editor that shows no sheet of its own, Escape ends the mode and the keys come back.
TEST_F(KeyboardMonitorTest, EscapeEndsCutoutEditing) {
    s.cutoutEditorInstalled = true;
    s.choose(0);
    s.setCutoutEditing(true);
    ASSERT_TRUE(s.cutoutEditing());
    QTest::keyClick(plain, Qt::Key_Space);
    EXPECT_EQ(s.rate(), 0) << "the mode holds the other keys";
    QTest::keyClick(plain, Qt::Key_Escape);
    EXPECT_FALSE(s.cutoutEditing());
    QTest::keyClick(plain, Qt::Key_Space);
    EXPECT_NE(s.rate(), 0);
}

} // namespace keyboard_monitor_test
} // namespace zb
