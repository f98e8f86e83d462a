// The tracking pick mode and what a click starts: tracking runs with a fake engine whose end
// the test decides, results written as one undo step or dropped, team queues, manual keys and
// two-point picks.

#include "tracking/TrackingPickMode.h"
#include "canvas/CanvasClick.h"
#include "canvas/CanvasTestSupport.h"
#include "canvas/CanvasTools.h"
#include "model/JsonCodec.h"
#include "model/Localization.h"
#include "quickedit/CanvasMaterialChoice.h"
#include "render/RenderError.h"
#include "scoreboard/ScoreboardEditing.h"
#include "support/LanguageScope.h"
#include "support/ProjectFixtures.h"
#include "tracking/TwoPointTracking.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace zb {
namespace tracking_pick_mode_test {

using test::CanvasFixture;

// What the fake engine was asked for in one call. Both start and end are source frames inside the
// run: on a clip whose last frame is 299, end can be 299 but not 300.
struct SeedCall {
    std::int64_t start = 0;
    std::int64_t end = 0;
    Point seed;
    TrackingTarget target = TrackingTarget::player;
};

// Replaces the tracking engine with a runner that records its call, reports half progress and then
// waits. A run ends when released reaches its call number or when its job is stopped, so each test
// decides when a result arrives and can change the document before that.
struct TrackingPickTest : ::testing::Test {
    CanvasFixture f; // clip 0 a freeze, clip 1 frames 0…300 of a 30 fps medium
    EditorStore& s = *f.store;
    // Guards calls, which the runner appends to on a worker thread while the test thread reads it.
    std::mutex lock;
    std::vector<SeedCall> calls;
    std::atomic<int> released = 0; // runs allowed to finish, in call order
    // This and fails are read after the wait, so they take effect when a run is let go, not when
    // it starts.
    std::atomic<bool> loses = false;
    std::atomic<bool> fails = false;

    TrackingPickTest() {
        s.choose(1);
        s.localTime = 1; // frame 30
        s.trackingSeedRunner = [this](const Media&, std::int64_t start, std::int64_t end, Point seed,
                                      RingTrackingJob& job, TrackingTarget target,
                                      const EditorStore::AnalysisProgress& progress) {
            int index = 0;
            {
                // The guard ends with this block, before the wait below. If it were held longer,
                // callCount would block for as long as the run is waiting.
                std::lock_guard guard(lock);
                calls.push_back({start, end, seed, target});
                // The size after the push is the call number counted from one: the first run waits
                // for released to reach 1, the second for 2.
                index = static_cast<int>(calls.size());
            }
            // Reported before the wait, so that waitForEngine can see progress while the run is
            // held.
            progress(0.5);
            while (released < index && !job.stopped())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The loop ends for a released run and for a stopped one; this keeps a stopped run
            // from going on to return a track.
            job.throwIfStopped();
            if (fails) throw RenderError("engine broke");
            RingTrack t = test::straightTrack(start, seed, end, seed);
            if (loses) {
                // Moves the last sample to the middle of the range: for a run from 30 to 120 the
                // track ends at frame 75.
                t.samples.back().frame = (start + end) / 2;
                t.lost = true;
            }
            return t;
        };
    }
    // The runner uses the lock, the call list and the flags of this object, so no worker may
    // outlive it. All waiting runs are let go, the current job is cancelled, and the pool is
    // drained before the members are destroyed.
    ~TrackingPickTest() override {
        released = 1 << 20;
        s.cancelTracking();
        QThreadPool::globalInstance()->waitForDone();
    }

    std::size_t callCount() {
        std::lock_guard guard(lock);
        return calls.size();
    }
    // Returns a copy made under the lock, since a reference could dangle when another call makes
    // the vector grow.
    SeedCall call(std::size_t i) {
        std::lock_guard guard(lock);
        return calls.at(i);
    }
    // Lets the oldest waiting run finish and waits until its result was handled.
    void finishRun() {
        // The wait is for a different job, not for none, because a team queue starts the next
        // member's job as soon as one is handled. An ASSERT that fails here leaves this helper but
        // not the test that called it.
        const auto job = s.trackingJob;
        ASSERT_TRUE(job);
        // Lets one more run go. This matches the oldest waiting run as long as released has been
        // raised once for each earlier call.
        ++released;
        ASSERT_TRUE(test::waitUntil([&] { return s.trackingJob != job; }));
    }
    // Waits until the engine of the running job has been called and reported.
    void waitForEngine(std::size_t n) {
        // The number counts calls since the test began, so a second run is waited for with 2.
        // Progress above zero shows that the runner's report has also arrived.
        ASSERT_TRUE(test::waitUntil([&] { return callCount() >= n && s.trackingProgress > 0; }));
    }
    Segment& video() { return f.clip(1); }
    // Arms for a new material: the first flag asks for a repair of the selected graphic, the last
    // one for more members in the selected team ring.
    void arm(GraphicKind kind) { activateTracking(s, false, kind, false); }
};

// ---------------------------------------------------------------------------- arming

TEST_F(TrackingPickTest, ArmingShowsThePromptOfTheKindInBothLanguages) {
    struct Case {
        GraphicKind kind;
        TrackingTarget target;
        std::string japanese;
        std::string english;
    };
    const std::vector<Case> cases{
        {GraphicKind::ring, TrackingTarget::player, "追跡 • 選手の胸をクリックしてください",
         "Tracking • Click the player's chest"},
        {GraphicKind::trail, TrackingTarget::player, "追跡 • 選手の胸をクリックしてください",
         "Tracking • Click the player's chest"},
        {GraphicKind::trail, TrackingTarget::ball, "軌跡 • ボールの中心をクリックしてください",
         "Trail • Click the center of the ball"},
        {GraphicKind::arrow, TrackingTarget::player, "端点 A • 1人目の選手の胸をクリックしてください",
         "Endpoint A · Click the first player's chest"},
    };
    for (const Case& c : cases) {
        // The target changes the prompt for a trail, which can follow a player or the ball, so
        // that kind is listed twice.
        s.trackingTarget = c.target;
        arm(c.kind);
        EXPECT_TRUE(s.trackingPicking);
        EXPECT_EQ(s.trackingKind, c.kind);
        EXPECT_EQ(s.status, c.japanese);
        test::LanguageScope english(DisplayLanguage::en);
        // Armed again because the status is written as finished text when the mode starts and does
        // not follow a later change of language.
        arm(c.kind);
        EXPECT_EQ(s.status, c.english);
    }
    EXPECT_EQ(f.undoSteps(), 0u);
}

TEST_F(TrackingPickTest, ArmingIsRefusedOffVideoAndWhileBusy) {
    // Clip 0 is a freeze, so it has no moving picture to track in.
    s.choose(0);
    // A marker text: if it is still there afterwards, the refusal wrote no message.
    s.status = "before";
    arm(GraphicKind::ring);
    EXPECT_FALSE(s.trackingPicking);
    EXPECT_EQ(s.status, "before");
    s.choose(1);
    s.exporting = true;
    arm(GraphicKind::ring);
    EXPECT_FALSE(s.trackingPicking);
    s.exporting = false;
    // Adding members needs a selected tracked team ring.
    activateTracking(s, false, GraphicKind::teamRing, true);
    EXPECT_FALSE(s.trackingPicking);
}

TEST_F(TrackingPickTest, ArmingARepairTakesTheSelectedMemberClampedToTheTracks) {
    Graphic arrow =
        test::trackedGraphic(GraphicKind::arrow, test::straightTrack(0, {0.2, 0.5}, 200, {0.2, 0.5}));
    arrow.points.push_back({0.6, 0.5});
    arrow.teamTracks = std::vector<RingTrack>{test::straightTrack(0, {0.6, 0.5}, 200, {0.6, 0.5})};
    arrow.trackingTarget = TrackingTarget::player;
    video().graphics.push_back(arrow);
    s.setSelectedGraphic(arrow.id);
    // The graphic has two members, numbered 0 and 1, so an index of 7 must be brought down to 1,
    // endpoint B.
    s.selectedTeamRingIndex = 7;
    // The ring passed here does not count: a repair takes its kind from the selected graphic,
    // which is an arrow.
    activateTracking(s, true, GraphicKind::ring, false);
    EXPECT_EQ(s.trackingRepairMember, 1);
    EXPECT_EQ(s.trackingKind, GraphicKind::arrow);
    EXPECT_EQ(s.trackingRepairID, arrow.id);
    EXPECT_EQ(s.trackingManualMode, false);
    EXPECT_EQ(s.status, "端点 B • 選手の胸をクリックして修正");
}

// ---------------------------------------------------------------------------- one player

TEST_F(TrackingPickTest, AClickTracksThePlayerAndAddsTheRingAsOneUndoStep) {
    arm(GraphicKind::ring);
    // The last argument tells whether Ctrl was held. Without it the engine tracks the player; with
    // it the player is keyed by hand.
    pickTrackingPoint(s, {0.4, 0.6}, false);
    EXPECT_FALSE(s.trackingPicking);
    ASSERT_TRUE(s.trackingJob);
    ASSERT_TRUE(s.trackingAnalysis);
    EXPECT_EQ(s.trackingAnalysis->operation, "追跡を解析中");
    EXPECT_EQ(s.status, "選手を追跡しています…");
    waitForEngine(1);
    // The runner is still waiting after its single report, so the progress stays at exactly one
    // half.
    EXPECT_NEAR(s.trackingProgress, 0.5, 1e-9);
    // A click while the run works is ignored.
    pickTrackingPoint(s, {0.1, 0.1}, false);
    EXPECT_EQ(callCount(), 1u);

    finishRun();
    EXPECT_EQ(call(0).start, 30);
    EXPECT_EQ(call(0).end, 120); // 3 s × 30 fps
    ASSERT_EQ(video().graphics.size(), 1u);
    const Graphic& ring = video().graphics[0];
    EXPECT_EQ(ring.kind, GraphicKind::ring);
    ASSERT_TRUE(ring.ringTrack);
    EXPECT_EQ(ring.ringTrack->samples.front().frame, 30);
    EXPECT_EQ(ring.points, (std::vector<Point>{Point{0.4, 0.6}}));
    EXPECT_EQ(ring.trackingTarget, TrackingTarget::player);
    EXPECT_EQ(s.selectedGraphic(), ring.id);
    EXPECT_EQ(s.status, "追跡が完了しました。再生して確認してください");
    EXPECT_FALSE(s.trackingAnalysis);
    EXPECT_EQ(f.undoSteps(), 1u);
    // Takes back the whole material, as the click itself recorded no step of its own.
    s.undo();
    EXPECT_TRUE(video().graphics.empty());
}

TEST_F(TrackingPickTest, TheRunCoversTheTrackingSecondsAtTheClipSpeedUpToTheLastFrame) {
    struct Case {
        double speed;
        double seconds;
        double localTime;
        std::int64_t start, end;
    };
    // The length in source frames is seconds × speed × 30. For the last case that would be 15 × 1
    // × 30 = 450 frames from 290, so the end is cut to the clip's last frame.
    const std::vector<Case> cases{
        {2, 3, 0, 0, 180},             // 3 s at double speed: 180 source frames
        {0.5, 3, 0, 0, 45},            // half speed: 45
        {1, 15, 290.0 / 30, 290, 299}, // 10 frames left: up to the last frame
    };
    for (const Case& c : cases) {
        video().speed = c.speed;
        s.trackingSeconds = c.seconds;
        s.localTime = c.localTime;
        // Calls add up over the rounds, so each round waits for one more than it found.
        const std::size_t before = callCount();
        arm(GraphicKind::ring);
        pickTrackingPoint(s, {0.5, 0.5}, false);
        waitForEngine(before + 1);
        const SeedCall last = call(callCount() - 1);
        EXPECT_EQ(last.start, c.start);
        EXPECT_EQ(last.end, c.end);
        // The run was never released. It has to be cancelled here, because a click is ignored
        // while a job is working.
        s.cancelTracking();
    }
}

TEST_F(TrackingPickTest, AClickOnTheLastFrameSaysSoAndStartsNoJob) {
    s.localTime = 299.0 / 30;
    // Makes sure that 299.0 / 30 really turns back into frame 299 and is not rounded to its
    // neighbour, or the test would check the wrong frame.
    ASSERT_EQ(s.frame(), 299);
    for (bool english : {false, true}) {
        std::optional<test::LanguageScope> language;
        if (english) language.emplace(DisplayLanguage::en);
        arm(GraphicKind::ring);
        // Frame 299 is the last one, with no later frame to track into, so the click ends the mode
        // with a message and never reaches the engine.
        pickTrackingPoint(s, {0.5, 0.5}, false);
        EXPECT_FALSE(s.trackingJob);
        EXPECT_FALSE(s.trackingPicking);
        EXPECT_EQ(s.status, english ? "This is the end of the clip. Move back a little."
                                    : "クリップの終端です。少し前へ戻してください");
    }
    EXPECT_EQ(callCount(), 0u);
}

TEST_F(TrackingPickTest, ALostTargetIsAppliedAndTheStatusAsksForANewPick) {
    // The shortened track still becomes a material; losing the target changes the message, not
    // whether the result is applied.
    loses = true;
    s.trackingTarget = TrackingTarget::ball;
    test::LanguageScope english(DisplayLanguage::en);
    arm(GraphicKind::trail);
    pickTrackingPoint(s, {0.5, 0.5}, false);
    EXPECT_EQ(s.status, "Tracking the ball…");
    finishRun();
    EXPECT_EQ(call(0).target, TrackingTarget::ball);
    ASSERT_EQ(video().graphics.size(), 1u);
    // A new trail gets this duration by default; nothing in the test sets it.
    EXPECT_EQ(video().graphics[0].trailDuration, 2.0);
    EXPECT_EQ(video().graphics[0].trackingTarget, TrackingTarget::ball);
    EXPECT_EQ(s.status, "Stopped after losing the ball. Select it again from the last tracked position.");

    // The target was set to the ball for the trail, yet a ring follows a player, and its message
    // has to say so.
    arm(GraphicKind::ring);
    pickTrackingPoint(s, {0.5, 0.5}, false);
    finishRun();
    EXPECT_EQ(s.status, "Tracking lost the player. Select the player again from the last tracked position.");
}

TEST_F(TrackingPickTest, NewMaterialsTakeTheNextRingLookAndTheirKindsDefaults) {
    s.currentRingStyle = RingStyle::plain;
    s.currentRingTintRGB = RGB{0.1, 0.8, 0.3};
    // The name material made below takes its text and number from this player.
    s.pendingNamePlayer = SquadPlayer{.id = Uuid::random(), .name = "Kuroda", .number = "10"};
    // The clip's medium is generated, so real ghost extraction would refuse it; the ghosts are
    // not what this test is about.
    s.ghostReplayRunner = nullptr;
    // Each kind goes through a full run of its own, which gives three materials in this order and
    // three undo steps.
    for (GraphicKind kind : {GraphicKind::ring, GraphicKind::name, GraphicKind::ghostReplay}) {
        arm(kind);
        pickTrackingPoint(s, {0.5, 0.5}, false);
        finishRun();
    }
    ASSERT_EQ(video().graphics.size(), 3u);
    const Graphic& ring = video().graphics[0];
    EXPECT_EQ(ring.ringStyle, RingStyle::plain);
    EXPECT_EQ(ring.ringTintRGB, (RGB{0.1, 0.8, 0.3}));
    const Graphic& name = video().graphics[1];
    EXPECT_EQ(name.text, "Kuroda");
    EXPECT_EQ(name.playerNumber, "10");
    // The ring tint chosen above belongs to rings and must not leak into a name.
    EXPECT_FALSE(name.ringTintRGB);
    EXPECT_EQ(video().graphics[2].ghostReplay, GhostReplaySettings{});
    EXPECT_EQ(f.undoSteps(), 3u);
}

TEST_F(TrackingPickTest, AClickWhileARingIsPreparedOnlySaysSo) {
    arm(GraphicKind::ring);
    // Set after arming, so the click is what gets refused. The mode stays on and the user can
    // simply click again once the ring is ready.
    s.ringPreparations = 1;
    test::LanguageScope english(DisplayLanguage::en);
    pickTrackingPoint(s, {0.5, 0.5}, false);
    EXPECT_EQ(s.status, "Preparing ring…");
    EXPECT_TRUE(s.trackingPicking);
    EXPECT_FALSE(s.trackingJob);
}

// The text of the thrown error is shown as it is. The mode and the job end, and the document gets
// neither a material nor an undo step.
TEST_F(TrackingPickTest, AnEngineFailureShowsItsMessageAndWritesNothing) {
    fails = true;
    arm(GraphicKind::ring);
    pickTrackingPoint(s, {0.5, 0.5}, false);
    finishRun();
    EXPECT_EQ(s.status, "engine broke");
    EXPECT_TRUE(video().graphics.empty());
    EXPECT_EQ(f.undoSteps(), 0u);
    EXPECT_FALSE(s.trackingAnalysis);
}

// A result whose document changed meanwhile is dropped with a message.
TEST_F(TrackingPickTest, AResultForAChangedDocumentIsDropped) {
    // A copy of the untouched project, opened again for each case so that one change cannot affect
    // the next.
    const Project initial = s.project;
    // Each entry alters one thing that the run was started from, and each alone must be enough to
    // drop the result. They touch the state directly and take no checkpoint, so an undo step found
    // afterwards could only come from the result.
    const std::vector<std::pair<std::string, std::function<void()>>> changes{
        {"materials of the clip",
         [&] {
             video().graphics.push_back(
                 test::trackedGraphic(GraphicKind::ring, test::straightTrack(0, {0.1, 0.1}, 9, {0.1, 0.1})));
         }},
        {"selected clip", [&] { s.setSelected(0); }},
        {"clip range", [&] { video().endFrame = 280; }},
        {"import epoch", [&] { s.importEpoch = Uuid::random(); }},
        {"project location", [&] { s.projectURL = "/projects/elsewhere.zembrolite"; }},
        {"medium path", [&] { s.project.media[0].path = "/elsewhere/moved.mp4"; }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        f.open(initial);
        s.choose(1);
        s.localTime = 1;
        arm(GraphicKind::ring);
        pickTrackingPoint(s, {0.5, 0.5}, false);
        const DocumentList<Graphic> before = video().graphics;
        // Made after the click and before the release, while the engine is still held.
        change();
        finishRun();
        EXPECT_EQ(s.status, "編集内容が変わったため、追跡結果を適用しませんでした");
        EXPECT_EQ(f.undoSteps(), 0u);
        EXPECT_FALSE(s.trackingAnalysis);
    }
}

TEST_F(TrackingPickTest, MaterialsOfOtherClipsDoNotStopTheResult) {
    arm(GraphicKind::ring);
    pickTrackingPoint(s, {0.5, 0.5}, false);
    // The run belongs to clip 1. A material added to clip 0 leaves everything the result depends
    // on as it was, so the ring is still written.
    f.clip(0).graphics.push_back(
        test::trackedGraphic(GraphicKind::ring, test::straightTrack(0, {0.1, 0.1}, 9, {0.1, 0.1})));
    finishRun();
    EXPECT_EQ(video().graphics.size(), 1u);
}

TEST_F(TrackingPickTest, EscapeDuringARunRemovesThePanelAtOnceAndAddsNothing) {
    arm(GraphicKind::ring);
    pickTrackingPoint(s, {0.5, 0.5}, false);
    waitForEngine(1);
    // A marker that shows both that cancelling says nothing and that no late result writes a
    // message.
    s.status = "before";
    s.cancelTracking();
    EXPECT_FALSE(s.trackingAnalysis);
    EXPECT_FALSE(s.trackingJob);
    // The worker has to end and its queued events have to be handled before the checks. Otherwise
    // a result that wrongly arrives late would come after them and go unnoticed.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(video().graphics.empty());
    EXPECT_EQ(s.status, "before");
    EXPECT_EQ(f.undoSteps(), 0u);
}

// Tracking fills the first 35 % of the bar and cutting out the ghosts the other 65 %.
TEST_F(TrackingPickTest, GhostRunsSplitTheBarBetweenTrackingAndGhosts) {
    std::atomic<bool> ghostGo = false;
    // Also checks its input: the clip's speed and the new track, which begins at the playhead's
    // frame 30.
    s.ghostReplayRunner = [&](const Media&, const RingTrack& track, RingTrackingJob& job, double speed,
                              const EditorStore::AnalysisProgress& progress) {
        EXPECT_EQ(speed, 1.0);
        EXPECT_EQ(track.samples.front().frame, 30);
        progress(0.5);
        while (!ghostGo && !job.stopped())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        GhostReplayData data;
        data.fps = 30;
        return data;
    };
    arm(GraphicKind::ghostReplay);
    pickTrackingPoint(s, {0.5, 0.5}, true); // Ctrl has no effect on ghosts
    waitForEngine(1);
    // Half of the tracking share: 0.5 × 0.35 = 0.175.
    EXPECT_NEAR(s.trackingProgress, 0.175, 1e-9);
    ++released;
    // All of the tracking share and half of the ghost share: 0.35 + 0.5 × 0.65 = 0.675.
    ASSERT_TRUE(test::waitUntil([&] { return std::abs(s.trackingProgress - 0.675) < 1e-9; }));
    EXPECT_EQ(s.trackingAnalysis->operation, "残像を切り抜いています");
    ghostGo = true;
    // Waits for the job directly, because finishRun would raise released a second time for a run
    // that was already let go.
    ASSERT_TRUE(test::waitUntil([&] { return !s.trackingJob; }));
    ASSERT_EQ(video().graphics.size(), 1u);
    const Graphic& g = video().graphics[0];
    EXPECT_EQ(g.ghostReplay, GhostReplaySettings{});
    ASSERT_TRUE(g.ghostReplayData);
    EXPECT_EQ(g.ghostReplayData->fps, 30);

    // Without a ghost builder the replay is made without ghosts.
    s.ghostReplayRunner = nullptr;
    arm(GraphicKind::ghostReplay);
    pickTrackingPoint(s, {0.5, 0.5}, false);
    finishRun();
    ASSERT_EQ(video().graphics.size(), 2u);
    EXPECT_FALSE(video().graphics[1].ghostReplayData);
}

TEST_F(TrackingPickTest, TheViewerMenuOnVideoTracksThePlayerAtTheRightClick) {
    // The right click gives the position too, so the job starts at once without arming the mode
    // first.
    chooseCanvasMaterial(s, video().id, GraphicKind::spotlight, {0.3, 0.6}, false);
    ASSERT_TRUE(s.trackingJob);
    finishRun();
    EXPECT_EQ(call(0).seed, (Point{0.3, 0.6}));
    ASSERT_EQ(video().graphics.size(), 1u);
    EXPECT_EQ(video().graphics[0].kind, GraphicKind::spotlight);
    // With Ctrl held the player is keyed by hand at once.
    chooseCanvasMaterial(s, video().id, GraphicKind::ring, {0.5, 0.6}, true);
    // Still the one call from the spotlight: keying by hand does not use the engine.
    EXPECT_EQ(callCount(), 1u);
    ASSERT_EQ(video().graphics.size(), 2u);
    EXPECT_TRUE(video().graphics[1].isManualTracking());
}

// ---------------------------------------------------------------------------- teams

TEST_F(TrackingPickTest, ATeamIsCollectedUntilReturnThenTrackedMemberByMember) {
    // Clicks on a team are collected and start nothing. Finishing the pick puts the members in a
    // queue, and each is tracked by a job of its own.
    arm(GraphicKind::teamRing);
    for (double x : {0.2, 0.4, 0.6})
        pickTrackingPoint(s, {x, 0.5}, false);
    EXPECT_EQ(s.teamPickingPoints.size(), 3u);
    EXPECT_EQ(s.status, "3人を選択 · 続けてクリック、Enterで追跡開始");
    {
        test::LanguageScope english(DisplayLanguage::en);
        pickTrackingPoint(s, {0.8, 0.5}, false);
        EXPECT_EQ(s.status, "4 players selected · Keep clicking; Enter to start tracking");
    }
    EXPECT_FALSE(s.trackingJob);

    finishTeamPicking(s);
    ASSERT_TRUE(s.trackingAnalysis);
    // Four members, each tracked for 90 frames at 30 fps, which is 3 seconds.
    EXPECT_EQ(s.trackingAnalysis->sourceDurations, std::vector<double>(4, 3.0));
    EXPECT_EQ(s.trackingAnalysis->taskIndex, 0);
    // Returns as soon as the second member's job has replaced the first.
    finishRun(); // member 1 makes the team ring
    ASSERT_TRUE(s.trackingAnalysis);
    EXPECT_EQ(s.trackingAnalysis->taskIndex, 1);
    // The bar goes on from the first member's quarter.
    EXPECT_GE(s.trackingAnalysis->fraction(), 0.25 - 1e-9);
    // The second member may or may not have reported its half yet, so the bar stands between 0.25
    // and 0.25 + 0.5 × 0.25 = 0.375.
    EXPECT_LE(s.trackingAnalysis->fraction(), 0.375 + 1e-9);
    EXPECT_EQ(s.trackingAnalysis->operation, "追跡を解析中");
    finishRun();
    finishRun();
    finishRun();
    EXPECT_FALSE(s.trackingJob);
    ASSERT_EQ(video().graphics.size(), 1u);
    const Graphic& team = video().graphics[0];
    EXPECT_EQ(team.teamRingCount(), 4);
    EXPECT_EQ(team.points[3], (Point{0.8, 0.5}));
    EXPECT_EQ(s.selectedTeamRingIndex, 3);
    EXPECT_EQ(call(3).end, 120); // added members run as far as the existing ones
    // Each tracked member takes a step of its own, so one undo removes the last player and leaves
    // the other three.
    EXPECT_EQ(f.undoSteps(), 4u);
    s.undo();
    EXPECT_EQ(video().graphics[0].teamRingCount(), 3);
}

TEST_F(TrackingPickTest, CancellingDuringTheSecondMemberKeepsTheFirstOnly) {
    arm(GraphicKind::teamRing);
    pickTrackingPoint(s, {0.2, 0.5}, false);
    pickTrackingPoint(s, {0.4, 0.5}, false);
    finishTeamPicking(s);
    finishRun();
    // The second member must really be running, so that the cancel stops a started job and not
    // just a waiting queue.
    waitForEngine(2);
    s.cancelTracking();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    ASSERT_EQ(video().graphics.size(), 1u);
    EXPECT_EQ(video().graphics[0].teamRingCount(), 1);
    // Cancelling empties the queue too, or the next member would start by itself. The first member
    // was already written and stays.
    EXPECT_TRUE(s.teamTrackingQueue.empty());
}

TEST_F(TrackingPickTest, TeamPickingStopsAtSixtyFourMembers) {
    arm(GraphicKind::teamRing);
    // One click more than the limit. The x values run from 0.05 to 0.69 and are all different and
    // inside the picture, so the last click is refused for the count alone.
    for (int i = 0; i < 65; ++i)
        pickTrackingPoint(s, {0.01 * (i % 90) + 0.05, 0.5}, false);
    EXPECT_EQ(s.teamPickingPoints.size(), 64u);

    // Return with nothing picked ends the mode.
    arm(GraphicKind::teamRing);
    // Arming again has thrown away the 64 points. With an empty pick this ends the mode and starts
    // no job.
    finishTeamPicking(s);
    EXPECT_FALSE(s.trackingPicking);
    EXPECT_EQ(s.status, "リングの追加を終了しました");
}

TEST_F(TrackingPickTest, AnAddedMemberIsTrackedAsFarAsTheLongestMemberWithinTheClip) {
    Graphic team =
        test::trackedGraphic(GraphicKind::teamRing, test::straightTrack(0, {0.2, 0.5}, 240, {0.2, 0.5}));
    // This member's track reaches frame 320, past the clip's last frame 299, and is longer than
    // the first one's 240, so it sets the length for new members.
    ASSERT_TRUE(team.appendTeamRing({0.4, 0.5}, test::straightTrack(0, {0.4, 0.5}, 320, {0.4, 0.5})));
    video().graphics.push_back(team);
    s.setSelectedGraphic(team.id);
    activateTracking(s, false, GraphicKind::teamRing, true);
    pickTrackingPoint(s, {0.6, 0.5}, false);
    finishTeamPicking(s);
    EXPECT_EQ(s.trackingAnalysis->operation, "選手を追加解析中");
    finishRun();
    EXPECT_EQ(call(0).start, 30);
    EXPECT_EQ(call(0).end, 299); // 320 lies beyond the clip
    EXPECT_EQ(video().graphics[0].teamRingCount(), 3);
    EXPECT_EQ(s.selectedTeamRingIndex, 2);

    // Repairing the member that runs past the clip starts on the clip's last frame.
    repairTracking(s, 1);
    EXPECT_EQ(s.frame(), 299);
    EXPECT_EQ(s.trackingRepairMember, 1);
}

TEST_F(TrackingPickTest, RepairingAMemberSplicesOnlyThatTrackFromThePlayhead) {
    Graphic team =
        test::trackedGraphic(GraphicKind::teamRing, test::straightTrack(0, {0.2, 0.5}, 200, {0.2, 0.5}));
    ASSERT_TRUE(team.appendTeamRing({0.4, 0.5}, test::straightTrack(0, {0.4, 0.5}, 200, {0.4, 0.5})));
    RingTrack lost = test::straightTrack(0, {0.6, 0.5}, 120, {0.6, 0.5});
    // Samples end at 120 although 200 was requested, which marks where the player was lost and
    // where the repair has to begin.
    lost.requestedEnd = 200;
    lost.lost = true;
    ASSERT_TRUE(team.appendTeamRing({0.6, 0.5}, lost));
    video().graphics.push_back(team);
    s.setSelectedGraphic(team.id);

    repairTracking(s); // the first lost member, at its last sample
    EXPECT_EQ(s.selectedTeamRingIndex, 2);
    EXPECT_EQ(s.frame(), 120);
    EXPECT_TRUE(s.trackingPicking);
    // Member 2 is the second entry of teamTracks, as member 0 is the ringTrack.
    EXPECT_EQ(s.trackingRepairMember, 2);
    pickTrackingPoint(s, {0.65, 0.5}, false); // a team ring collects until Return
    finishTeamPicking(s);
    EXPECT_EQ(s.trackingAnalysis->operation, "この位置から再解析中");
    finishRun();
    const Graphic& repaired = video().graphics[0];
    // The two members that were not repaired must come out equal to what they were.
    EXPECT_EQ(repaired.ringTrack, team.ringTrack);
    EXPECT_EQ((*repaired.teamTracks)[0], (*team.teamTracks)[0]);
    const RingTrack& spliced = (*repaired.teamTracks)[1];
    EXPECT_EQ(spliced.samples.front().frame, 0);
    // The repair starts at frame 120 and runs for 3 seconds, 90 frames, to 210. It thus goes past
    // the 200 that was first requested, while the samples from frame 0 on are kept.
    EXPECT_NEAR(spliced.position(210)->x, 0.65, 1e-9);
    EXPECT_EQ(f.undoSteps(), 1u);
}

// ---------------------------------------------------------------------------- manual tracking

TEST_F(TrackingPickTest, CtrlClickKeysThePlayerByHand) {
    s.localTime = 100.0 / 30;
    arm(GraphicKind::ring);
    pickTrackingPoint(s, {0.3, 0.4}, true);
    EXPECT_EQ(callCount(), 0u);
    ASSERT_EQ(video().graphics.size(), 1u);
    const RingTrack& t = *video().graphics[0].ringTrack;
    // A manual track starts with two samples, one at each end of its range: from frame 100 for 90
    // frames to 190.
    EXPECT_EQ(t.samples.size(), 2u);
    EXPECT_EQ(t.samples.back().frame, 190);
    EXPECT_EQ(t.requestedEnd, 190);
    ASSERT_TRUE(t.manualKeys);
    EXPECT_EQ(t.manualKeys->front().frame, 100);
    EXPECT_FALSE(s.trackingPicking);
    EXPECT_EQ(s.status, "手動トラッキングを追加 • 時間を移動し、位置やサイズを変えると自動で記録");
    EXPECT_EQ(f.undoSteps(), 1u);
}

// Ctrl+clicks off the picture used to make tracks the project could not save, and a refused
// team still took an undo step and reported success.
TEST_F(TrackingPickTest, ManualClicksOffThePictureWriteNothing) {
    s.status = "before";
    arm(GraphicKind::ring);
    // Set again because arming has just replaced the status with its prompt.
    s.status = "before";
    createManualTracking(s, {{1.2, 0.5}});
    // NaN needs a case of its own: every ordered comparison with it is false, so a test for below
    // 0 or above 1 would let it pass.
    createManualTracking(s, {{std::nan(""), 0.5}});
    EXPECT_TRUE(video().graphics.empty());
    EXPECT_EQ(f.undoSteps(), 0u);
    EXPECT_EQ(s.status, "before");

    // Adding only refused members to a manual team ring takes no step either.
    Graphic team = test::graphic(GraphicKind::teamRing);
    team.points = {{0.2, 0.5}};
    team.ringTrack = RingTrack::manual(30, 120, {0.2, 0.5});
    video().graphics.push_back(team);
    s.setSelectedGraphic(team.id);
    activateTracking(s, false, GraphicKind::teamRing, true);
    // The mode follows the selected team: a ring whose first track is manual gets manual members,
    // without Ctrl.
    EXPECT_EQ(s.trackingManualMode, true);
    s.status = "before";
    // One point is off in x and the other in y, so with neither usable the graphic must stay equal
    // to its former state.
    createManualTracking(s, {{-0.1, 0.5}, {0.5, 1.5}});
    EXPECT_EQ(video().graphics[0], team);
    EXPECT_EQ(f.undoSteps(), 0u);
    EXPECT_EQ(s.status, "before");

    // A good point among them is added, ending with the existing members.
    createManualTracking(s, {{-0.1, 0.5}, {0.5, 0.5}});
    EXPECT_EQ(video().graphics[0].teamRingCount(), 2);
    EXPECT_EQ((*video().graphics[0].teamTracks)[0].requestedEnd, 120);
    EXPECT_EQ(s.selectedTeamRingIndex, 1);
    EXPECT_EQ(f.undoSteps(), 1u);
}

TEST_F(TrackingPickTest, TheFirstTeamClickDecidesManualForTheWholePick) {
    arm(GraphicKind::teamRing);
    // Ctrl is held for this click alone. The next two come without it and still count as manual,
    // so a team is never half keyed and half tracked.
    pickTrackingPoint(s, {0.2, 0.5}, true);
    pickTrackingPoint(s, {0.4, 0.5}, false);
    pickTrackingPoint(s, {0.6, 0.5}, false);
    EXPECT_EQ(s.status, "3人を選択 · Enterで手動トラッキングを追加");
    finishTeamPicking(s);
    EXPECT_EQ(callCount(), 0u);
    ASSERT_EQ(video().graphics.size(), 1u);
    EXPECT_EQ(video().graphics[0].teamRingCount(), 3);
    EXPECT_TRUE(video().graphics[0].isManualTracking());
    EXPECT_EQ(s.selectedTeamRingIndex, 2);
    // Keyed members need no jobs and are added together, so the whole team is one step, unlike a
    // team tracked by the engine.
    EXPECT_EQ(f.undoSteps(), 1u);
}

// ---------------------------------------------------------------------------- two points

TEST_F(TrackingPickTest, TwoPointsOnOneFrameAreTrackedInOneJob) {
    arm(GraphicKind::arrow);
    // The first click just keeps endpoint A as a draft; the job starts with the second.
    pickTrackingPoint(s, {0.2, 0.5}, false);
    EXPECT_EQ(s.status, "端点 B • 2人目の選手の胸をクリックすると追跡開始");
    EXPECT_FALSE(s.trackingJob);
    pickTrackingPoint(s, {0.7, 0.5}, false);
    ASSERT_TRUE(s.trackingJob);
    EXPECT_EQ(s.trackingAnalysis->taskLabels, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(s.status, "端点 A・B の選手をそれぞれ追跡しています…");
    // One job calls the engine twice, once for each endpoint. Both calls are released together,
    // since finishRun would release one and then wait for a job that is still held at the other.
    released = 2;
    ASSERT_TRUE(test::waitUntil([&] { return !s.trackingJob; }));
    EXPECT_EQ(call(1).seed, (Point{0.7, 0.5}));
    ASSERT_EQ(video().graphics.size(), 1u);
    const Graphic& arrow = video().graphics[0];
    EXPECT_EQ(arrow.points, (std::vector<Point>{{0.2, 0.5}, {0.7, 0.5}}));
    ASSERT_TRUE(arrow.teamTracks);
    // Endpoint A is kept in ringTrack, so teamTracks has the single entry for B.
    EXPECT_EQ(arrow.teamTracks->size(), 1u);
    EXPECT_EQ(s.selectedTeamRingIndex, 0);
    EXPECT_EQ(s.status, "端点 A・B の追跡が完了しました。再生して確認してください");
    EXPECT_EQ(f.undoSteps(), 1u);
}

TEST_F(TrackingPickTest, ALostEndpointStillMakesTheMaterialAndCancellingWritesNothing) {
    // Both endpoints lose their player half way. The material is still added, and each endpoint
    // can be repaired later.
    loses = true;
    test::LanguageScope english(DisplayLanguage::en);
    arm(GraphicKind::manToMan);
    pickTrackingPoint(s, {0.2, 0.5}, false);
    pickTrackingPoint(s, {0.7, 0.5}, false);
    released = 2;
    ASSERT_TRUE(test::waitUntil([&] { return !s.trackingJob; }));
    ASSERT_EQ(video().graphics.size(), 1u);
    EXPECT_EQ(s.status, "Added both endpoints. Select a lost endpoint to repair its track.");

    // Cancelled while endpoint B is tracked: nothing is added and nothing is said.
    arm(GraphicKind::manToMan);
    pickTrackingPoint(s, {0.2, 0.5}, false);
    pickTrackingPoint(s, {0.7, 0.5}, false);
    // Releases call 3, endpoint A of the second material. Endpoint B is call 4 and stays held, so
    // the cancel comes when one endpoint is finished and the other is not.
    ++released;
    ASSERT_TRUE(test::waitUntil([&] { return callCount() == 4; }));
    s.status = "before";
    s.cancelTracking();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(video().graphics.size(), 1u);
    EXPECT_EQ(s.status, "before");
    // Still the step of the first material: a finished endpoint A alone leaves no trace.
    EXPECT_EQ(f.undoSteps(), 1u);
}

TEST_F(TrackingPickTest, EndpointBOnAnotherFrameStartsOver) {
    test::LanguageScope english(DisplayLanguage::en);
    arm(GraphicKind::arrow);
    pickTrackingPoint(s, {0.2, 0.5}, false);
    // Moves the playhead from frame 30 to frame 60. Both endpoints have to be picked on the same
    // frame, so the draft is thrown away and no engine call is made.
    s.localTime = 2;
    pickTrackingPoint(s, {0.7, 0.5}, false);
    EXPECT_EQ(s.status, "The frame or edit changed. Select endpoint A again.");
    EXPECT_FALSE(s.trackingPicking);
    EXPECT_FALSE(s.twoPointTrackingDraft);
    EXPECT_EQ(callCount(), 0u);
}

TEST_F(TrackingPickTest, AManualEndpointIsMovedByAClick) {
    arm(GraphicKind::arrow);
    // Ctrl on the first endpoint decides for both, so the second click needs no Ctrl to finish a
    // manual arrow.
    pickTrackingPoint(s, {0.2, 0.5}, true);
    EXPECT_EQ(s.status, "端点 B • 2つ目の位置をクリックすると手動追跡を追加");
    pickTrackingPoint(s, {0.7, 0.5}, false);
    ASSERT_EQ(video().graphics.size(), 1u);
    EXPECT_EQ(f.undoSteps(), 1u);
    // Selects endpoint B, so that the repair below moves this one and leaves A alone.
    s.selectedTeamRingIndex = 1;
    s.localTime = 2; // frame 60
    activateTracking(s, true, GraphicKind::ring, false);
    EXPECT_EQ(s.status, "端点 B • 選手の胸をクリックして修正");
    // No Ctrl here, but the arrow is manual, so the click writes a position at frame 60 and starts
    // no tracking.
    pickTrackingPoint(s, {0.75, 0.4}, false);
    const RingTrack& b = (*video().graphics[0].teamTracks)[0];
    EXPECT_EQ(b.position(60), (Point{0.75, 0.4}));
    EXPECT_EQ(s.status, "選択した端点の位置を修正しました");
    EXPECT_EQ(f.undoSteps(), 2u);
}

// Every way of adding a material stores the same entrance defaults: an arrow tracked by the
// engine traces in as one keyed by hand or placed on a freeze does, and their documents agree.
TEST_F(TrackingPickTest, EveryNewMaterialRecordsTheEntranceDefaults) {
    arm(GraphicKind::arrow); // both endpoints tracked
    pickTrackingPoint(s, {0.2, 0.5}, false);
    pickTrackingPoint(s, {0.7, 0.5}, false);
    // The two endpoints are calls 1 and 2. The keyed arrow below makes no call, so the ring is
    // call 3 and the finishRun after it releases the right run.
    released = 2;
    ASSERT_TRUE(test::waitUntil([&] { return !s.trackingJob; }));
    arm(GraphicKind::arrow); // keyed by hand
    pickTrackingPoint(s, {0.2, 0.3}, true);
    pickTrackingPoint(s, {0.7, 0.3}, false);
    arm(GraphicKind::ring); // one player tracked
    pickTrackingPoint(s, {0.4, 0.6}, false);
    finishRun();
    ASSERT_EQ(video().graphics.size(), 3u);
    s.choose(0); // placed on the freeze
    activate(s, GraphicKind::arrow);
    // On a freeze an arrow is placed by two clicks, start and end, with no tracking.
    canvasClick(s, {0.2, 0.2});
    canvasClick(s, {0.6, 0.4});
    activate(s, GraphicKind::teamRing);
    canvasClick(s, {0.5, 0.5});
    addScoreboard(s);
    ASSERT_EQ(f.clip(0).graphics.size(), 3u);

    // The pointers are taken after the last material was added, because adding to a list may move
    // its elements.
    const std::pair<const char*, const Graphic*> made[] = {
        {"tracked arrow", &video().graphics[0]},       {"keyed arrow", &video().graphics[1]},
        {"tracked ring", &video().graphics[2]},        {"placed arrow", &f.clip(0).graphics[0]},
        {"clicked team ring", &f.clip(0).graphics[1]}, {"scoreboard", &f.clip(0).graphics[2]},
    };
    for (const auto& [name, g] : made) {
        Json json;
        toJson(json, *g);
        // Reads the written JSON, which is what a saved document would hold. A missing key gives 0
        // and fails the check.
        EXPECT_EQ(json.value("entranceDefaultsVersion", 0), 1) << name;
        if (g->kind == GraphicKind::arrow) {
            EXPECT_EQ(g->effectiveEntranceStyle(), MaterialEntranceStyle::trace) << name;
        }
    }
}

} // namespace tracking_pick_mode_test
} // namespace zb
