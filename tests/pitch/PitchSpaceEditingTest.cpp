// The store's pitch recording and anchoring commands with a fake analysis engine: which stretch
// is asked for, what the result changes in the document and when it is dropped.

#include "canvas/CanvasTestSupport.h"

#include "canvas/CanvasClick.h"
#include "canvas/CanvasDrag.h"
#include "canvas/CanvasTools.h"
#include "pitch/PitchSpaceEditing.h"
#include "render/RenderError.h"
#include "support/LanguageScope.h"
#include "support/ProjectFixtures.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace zb {
namespace pitch_space_editing_test {

using test::CanvasFixture;

// Four corners are what a clip's pitch recording takes, so this is the polygon the tests use where
// a recording is expected.
const std::vector<Point> kQuad{{0.3, 0.4}, {0.7, 0.4}, {0.75, 0.8}, {0.25, 0.8}};
// One corner short of a recording: a space of this shape gets a track of its own but leaves the
// clip's pitchRecording unset.
const std::vector<Point> kTriangle{{0.3, 0.4}, {0.7, 0.4}, {0.5, 0.8}};

// What the fake engine was asked for, kept so a test can check the stretch and polygon apart from
// what the document became. Both frames are source frames and the end is inclusive: 299 is the
// highest for a clip of frames 0…299.
struct Request {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::vector<Point> points;
};

// The polygon moved 0.1 to the left over the stretch, or lost half-way.
PitchSpaceTrack movedLeft(const Request& r, bool lost) {
    // The first sample keeps the polygon as it was passed in, so tests can compare a track's front
    // points with the space itself; the last one carries the shift.
    std::vector<Point> moved = r.points;
    for (Point& p : moved)
        p.x -= 0.1;
    // Lost tracking ends at the midpoint: a request for 60 to 230 gives its last sample at 145,
    // while requestedEnd still says 230.
    const std::int64_t last = lost ? (r.start + r.end) / 2 : r.end;
    // min and max keep the samples in frame order and requestedEnd at the later frame even if a
    // request came with its end before its start.
    return {.samples = {{std::min(r.start, last), r.points}, {std::max(r.start, last), moved}},
            .requestedEnd = std::max(r.start, r.end),
            .lost = lost};
}

// A video clip of frames 0…299 at 30 fps (the second clip) with the playhead on frame 30.
struct PitchSpaceEditingTest : ::testing::Test {
    CanvasFixture f;
    EditorStore& s = *f.store;
    // Filled by the runner without a lock, so tests read it once finish() has returned.
    std::vector<Request> requests;
    // Atomic because the test changes it while the runner polls it. While true, the analysis stays
    // half done, which lets a test look at the store or change the document mid-run.
    std::atomic<bool> hold = false;
    // Read by the runner when it builds its result, so set it before tracking starts.
    bool lost = false;

    void SetUp() override {
        s.choose(1);
        s.localTime = 1;
        // Stands in for the real analysis: it notes the request, reports half progress, waits
        // while held, then returns the made-up track. The request is noted before the wait, so
        // even a cancelled run leaves one.
        s.pitchTimelineRunner = [this](const Media&, std::int64_t start, std::int64_t end,
                                       const std::vector<Point>& points, RingTrackingJob& job,
                                       const EditorStore::AnalysisProgress& progress) {
            const Request r{start, end, points};
            requests.push_back(r);
            progress(0.5);
            // Stopping the job also ends the wait, so a cancelled run does not hang while hold is
            // still true.
            while (hold && !job.stopped())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // A stopped job leaves here by exception, so it never returns a track.
            job.throwIfStopped();
            progress(1);
            return movedLeft(r, lost);
        };
    }
    // Puts the space straight into the second clip, without an undo step and without selecting it.
    // The reference points into the graphics vector, and the next push_back can invalidate it, so
    // callers copy the id at once.
    Graphic& space(std::vector<Point> points = kQuad) {
        Graphic g = test::graphic(GraphicKind::space);
        g.points = std::move(points);
        g.spaceShape = SpaceShape::polygon;
        f.clip(1).graphics.push_back(g);
        return f.clip(1).graphics.back();
    }
    const Graphic& stored(std::size_t i = 0) { return f.clip(1).graphics.at(i); }
    // The store drops trackingJob when an analysis ends, whatever its outcome, so an empty job is
    // the signal to look at the result. It is also true at once when no job was started.
    bool finish() {
        return test::waitUntil([&] { return !s.trackingJob; });
    }
};

TEST_F(PitchSpaceEditingTest, ARecordingTracksFromThePlayheadAndBecomesTheClipsRecordingInOneUndoStep) {
    const Uuid id = space().id;
    // Held so that the checks below see the running state: a job, its progress text, and no undo
    // step yet.
    hold = true;
    trackPitchSpace(s, id);
    ASSERT_TRUE(s.trackingJob);
    EXPECT_EQ(s.trackingAnalysis->operation, "ピッチの動きを解析中");
    EXPECT_EQ(s.status, "カメラの動きに合わせてスペースを固定しています…");
    EXPECT_EQ(f.undoSteps(), 0u);
    hold = false;
    ASSERT_TRUE(finish());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].start, 30);
    EXPECT_EQ(requests[0].end, 120); // 3 s at 30 fps
    const Graphic& g = stored();
    ASSERT_TRUE(g.pitchTrack);
    EXPECT_EQ(g.pitchTrack->samples.back().frame, 120);
    EXPECT_EQ(g.points, g.pitchTrack->samples.front().points);
    EXPECT_EQ(g.spaceShape, SpaceShape::polygon);
    // The space's track and the clip's recording land together, which is why the single undo below
    // must remove both.
    EXPECT_EQ(f.clip(1).pitchRecording, g.pitchTrack);
    EXPECT_EQ(s.selectedGraphic(), id);
    EXPECT_EQ(s.status, "ピッチを記録しました。新しいスペースにも同じ記録を使えます");
    EXPECT_EQ(f.undoSteps(), 1u);
    s.undo();
    EXPECT_FALSE(stored().pitchTrack);
    EXPECT_FALSE(f.clip(1).pitchRecording);
}

// "Record pitch (4 points)": the four corners clicked on the video record the clip's pitch from
// the playhead. A recording that lands is one undo step and leaves no material; one that ends
// without a result leaves the document as it was, whichever way it ends.
TEST_F(PitchSpaceEditingTest, RecordingFromFourCornersIsOneUndoStepOrLeavesNothing) {
    // For cases that need no preparation or no interference.
    const auto nothing = [](PitchSpaceEditingTest&) {};
    const struct {
        const char* name;
        std::function<void(PitchSpaceEditingTest&)> before; // before the corners are clicked
        std::function<void(PitchSpaceEditingTest&)> during; // while the analysis runs
        bool lands;
    } cases[] = {
        {"it lands", nothing, nothing, true},
        {"Escape", nothing, [](auto& t) { t.s.cancelTracking(); }, false},
        {"the edit changed", nothing,
         [](auto& t) { t.f.clip(1).graphics.push_back(test::graphic(GraphicKind::arrow)); }, false},
        {"a frame cannot be read",
         [](auto& t) {
             // Throws in place of returning a track. SetUp at the top of the loop puts the usual
             // runner back for the next case.
             t.s.pitchTimelineRunner = [](const Media&, std::int64_t, std::int64_t, const std::vector<Point>&,
                                          RingTrackingJob&,
                                          const EditorStore::AnalysisProgress&) -> PitchSpaceTrack {
                 throw RenderError("The frame could not be read.");
             };
         },
         nothing, false},
        {"the playhead on the clip's last frame", [](auto& t) { t.s.localTime = 299.5 / 30; }, nothing,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Run again for each case, since an earlier one may have replaced the runner or moved the
        // playhead. It has to come before the case's own preparation, which would otherwise be
        // overwritten.
        SetUp();
        f.clip(1).graphics.clear();
        f.clip(1).pitchRecording.reset();
        // The undo count is checked per case, so steps left by the previous one must go.
        s.undoStack.clear();
        requests.clear();
        // Connects the canvas to the recording command, so that the clicks below can start the
        // analysis.
        s.canvasServices.recordPitch = recordPitch;
        c.before(*this);
        beginPitchRecording(s);
        // Set before the clicks, because completing the corners starts the analysis and the case
        // must be able to interfere while it runs.
        hold = true;
        for (Point p : kQuad)
            canvasClick(s, p);
        EXPECT_TRUE(f.clip(1).graphics.empty()) << "no material is made of the corners";
        EXPECT_FALSE(s.selectedGraphic());
        c.during(*this);
        // Taken after the interference, so the arrow added by one case belongs to the expected
        // document and only a change made by the result would show.
        const Project during = s.project;
        hold = false;
        ASSERT_TRUE(finish());
        // The condition never holds, so this waits out its whole limit and gives a late result the
        // chance to arrive before the document is compared.
        test::waitUntil([] { return false; }, 20);
        if (c.lands) {
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].start, 30);
            EXPECT_EQ(requests[0].points, kQuad);
            ASSERT_TRUE(f.clip(1).pitchRecording);
            EXPECT_EQ(f.clip(1).pitchRecording->samples.front().points, kQuad);
            EXPECT_EQ(s.status, "ピッチを記録しました。新しいスペースにも同じ記録を使えます");
            EXPECT_EQ(f.undoSteps(), 1u);
            s.undo();
            EXPECT_FALSE(f.clip(1).pitchRecording) << "the first undo takes the recording back";
        } else {
            EXPECT_EQ(s.project, during);
            EXPECT_FALSE(f.clip(1).pitchRecording);
            EXPECT_EQ(f.undoSteps(), 0u);
        }
        // Checked for each outcome, and after the undo where the recording landed: undoing must
        // not bring a reference space back either. An unset pitchReference counts as false.
        EXPECT_FALSE(std::ranges::any_of(f.clip(1).graphics,
                                         [](const Graphic& g) { return g.pitchReference.value_or(false); }));
    }
}

TEST_F(PitchSpaceEditingTest, RefusalsChangeNothingAndSayNothing) {
    const struct {
        const char* name;
        // Prepares the refusal and returns the id to pass to the command, which need not belong to
        // a space.
        std::function<Uuid(PitchSpaceEditingTest&)> arrange;
    } cases[] = {
        {"exporting",
         [](auto& t) {
             t.s.exporting = true;
             return t.space().id;
         }},
        {"busy",
         [](auto& t) {
             t.s.setProjectBusy(true);
             return t.space().id;
         }},
        {"freeze clip",
         [](auto& t) {
             // The space stays on the second clip while the first, a freeze clip, becomes the
             // chosen one.
             const Uuid id = t.space().id;
             t.s.choose(0);
             return id;
         }},
        {"missing",
         [](auto& t) {
             // A space does exist here, so the refusal comes from the unknown id and not from an
             // empty clip.
             t.space();
             return Uuid::random();
         }},
        {"not a space",
         [](auto& t) {
             Graphic& g = t.space();
             g.kind = GraphicKind::arrow;
             return g.id;
         }},
        {"one point",
         [](auto& t) {
             return t.space({{0.2, 0.2}}).id;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // These four lines take back what the previous case arranged; without them a later case
        // could be refused for an earlier case's reason.
        f.clip(1).graphics.clear();
        s.exporting = false;
        s.setProjectBusy(false);
        s.choose(1);
        const Uuid id = c.arrange(*this);
        const Project before = s.project;
        // Cleared after the arrangement, so an empty status afterwards shows that the command
        // itself wrote nothing.
        s.status.clear();
        trackPitchSpace(s, id);
        EXPECT_FALSE(s.trackingJob);
        EXPECT_EQ(s.project, before);
        EXPECT_EQ(s.status, "");
    }
    EXPECT_TRUE(requests.empty());
}

TEST_F(PitchSpaceEditingTest, FrameCountsFollowTheClipsRateAndSpeed) {
    const struct {
        double fps;
        double speed;
        std::int64_t frames;
    } cases[] = {{29.97, 1, 89}, {29.97, 2, 179}, {25, 0.5, 37}};
    // The count is seconds × fps × speed with the fraction cut off: 3 × 29.97 = 89.91 gives 89, at
    // speed 2 179.82 gives 179, and 3 × 25 × 0.5 = 37.5 gives 37.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fps * 10 + c.speed);
        EXPECT_EQ(pitchTrackingFrames(3, c.fps, c.speed), c.frames);
        Media m = CanvasFixture::generated();
        m.fps = c.fps;
        // A range of 1000 frames is far longer than the longest stretch here, 179, so the clip's
        // end does not shorten any request.
        f.open(test::withHolds(test::timeline({m}, {test::videoClip(m, 0, 1000, c.speed)})));
        s.choose(0);
        s.localTime = 0;
        requests.clear();
        Graphic g = test::graphic(GraphicKind::space);
        g.points = kQuad;
        f.clip(0).graphics.push_back(g);
        trackPitchSpace(s, g.id);
        ASSERT_TRUE(finish());
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].end - requests[0].start, c.frames);
    }
}

TEST_F(PitchSpaceEditingTest, StartAndEndAreClampedToTheClip) {
    const Uuid id = space().id;
    // Start and end are passed explicitly, both outside the clip's frames 0…299, and the playhead
    // on frame 30 plays no part.
    trackPitchSpace(s, id, std::int64_t(-50), std::nullopt, std::int64_t(5000));
    ASSERT_TRUE(finish());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].start, 0);
    EXPECT_EQ(requests[0].end, 299);
}

TEST_F(PitchSpaceEditingTest, AnEmptyStretchCorrectsATrackAtTheFrameOrAsksToMoveEarlier) {
    test::LanguageScope english(DisplayLanguage::en);
    const Uuid id = space().id;
    // The divisor is a double on purpose: integer division would give 9 s, which is frame 270 and
    // leaves frames to analyse.
    s.localTime = 299 / 30.0; // the clip's last frame: nothing to analyse after it
    trackPitchSpace(s, id);
    EXPECT_FALSE(s.trackingJob);
    EXPECT_EQ(s.status, "Move earlier in the clip to analyse the pitch");
    EXPECT_FALSE(stored().pitchTrack);

    // Samples before, at and after the playhead frame 200, to show what a correction does with
    // each: 100 stays, 200 takes the new points and 299 is dropped. The assignment bypasses the
    // store, so it adds no undo step.
    f.clip(1).graphics[0].pitchTrack = PitchSpaceTrack{
        .samples = {{100, kQuad}, {200, kQuad}, {299, kQuad}}, .requestedEnd = 299, .lost = false};
    s.localTime = 200 / 30.0;
    const std::vector<Point> corrected{{0.1, 0.1}, {0.2, 0.1}, {0.2, 0.2}, {0.1, 0.2}};
    // An end frame before the playhead leaves nothing to analyse either.
    trackPitchSpace(s, id, std::nullopt, corrected, std::int64_t(150));
    EXPECT_FALSE(s.trackingJob);
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(s.status, "Pitch position corrected at this frame");
    const PitchSpaceTrack& t = *stored().pitchTrack;
    ASSERT_EQ(t.samples.size(), 2u);
    EXPECT_EQ(t.samples.back().frame, 200);
    EXPECT_EQ(t.samples.back().points.front(), (Point{0.1, 0.1}));
    // The requested end comes down from 299 to the corrected frame, so the track no longer claims
    // a stretch it has no samples for.
    EXPECT_EQ(t.requestedEnd, 200);
    EXPECT_EQ(f.undoSteps(), 1u);
}

TEST_F(PitchSpaceEditingTest, OnlyTheFirstQuadrilateralOrAReferenceSpaceBecomesTheRecording) {
    // A triangle never becomes the recording.
    const Uuid triangle = space(kTriangle).id;
    trackPitchSpace(s, triangle);
    ASSERT_TRUE(finish());
    EXPECT_TRUE(stored(0).pitchTrack);
    EXPECT_FALSE(f.clip(1).pitchRecording);

    // The first quadrilateral does; a second one leaves it as it is.
    const Uuid first = space().id;
    trackPitchSpace(s, first);
    ASSERT_TRUE(finish());
    ASSERT_TRUE(f.clip(1).pitchRecording);
    const PitchSpaceTrack recording = *f.clip(1).pitchRecording;
    EXPECT_EQ(recording, stored(1).pitchTrack);
    // Frame 60, not 30: a recording wrongly taken from the second space would start elsewhere and
    // fail the comparison.
    s.localTime = 2;
    const Uuid second = space().id;
    trackPitchSpace(s, second);
    ASSERT_TRUE(finish());
    EXPECT_EQ(f.clip(1).pitchRecording, recording);

    // A reference space replaces the recording and leaves nothing behind.
    s.localTime = 3;
    Graphic& reference = space();
    reference.pitchReference = true;
    // Copied now because the space is removed from the clip once its recording lands.
    const Uuid referenceID = reference.id;
    // Selected so that the check below shows the selection going away together with the space.
    s.setSelectedGraphic(referenceID);
    trackPitchSpace(s, referenceID);
    ASSERT_TRUE(finish());
    // The triangle and the two quadrilaterals remain; the reference space is gone.
    EXPECT_EQ(f.clip(1).graphics.size(), 3u);
    EXPECT_FALSE(s.selectedGraphic());
    ASSERT_TRUE(f.clip(1).pitchRecording);
    // The playhead at 3 s is frame 90, so this is the new recording and not the first one, which
    // began at 30.
    EXPECT_EQ(f.clip(1).pitchRecording->samples.front().frame, 90);
}

TEST_F(PitchSpaceEditingTest, AResultForAChangedDocumentIsDropped) {
    const struct {
        // Each change is made while the analysis is held. The result is dropped even where it
        // would still fit: a clip cut to 280 frames still contains the requested 30 to 120. The
        // last two cases change the store's identity of the project, not the clip.
        const char* name;
        std::function<void(PitchSpaceEditingTest&)> change;
    } cases[] = {
        {"another material",
         [](auto& t) { t.f.clip(1).graphics.push_back(test::graphic(GraphicKind::arrow)); }},
        {"the space", [](auto& t) { t.f.clip(1).graphics[0].points[0].x = 0.31; }},
        {"the clip's end", [](auto& t) { t.f.clip(1).endFrame = 280; }},
        {"another project", [](auto& t) { t.s.importEpoch = Uuid::random(); }},
        {"saved elsewhere", [](auto& t) { t.s.projectURL = "elsewhere.zembrolite"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.clip(1).graphics.clear();
        f.clip(1).endFrame = 300;
        const Uuid id = space().id;
        hold = true;
        trackPitchSpace(s, id);
        ASSERT_TRUE(s.trackingJob);
        c.change(*this);
        // Includes the case's change, so the comparison below shows that dropping the result
        // neither adds to that edit nor reverts it.
        const Project changed = s.project;
        hold = false;
        ASSERT_TRUE(finish());
        EXPECT_EQ(s.status, "編集内容が変わったため解析結果を適用しませんでした");
        EXPECT_EQ(s.project, changed);
        EXPECT_FALSE(s.trackingAnalysis);
    }
}

TEST_F(PitchSpaceEditingTest, CancellingEndsTheJobAndALateResultChangesNothing) {
    const Uuid id = space().id;
    hold = true;
    trackPitchSpace(s, id);
    // A second owner of the job, so it can still be asked whether it stopped after the store has
    // let go of it.
    const auto job = s.trackingJob;
    ASSERT_TRUE(job);
    s.cancelTracking();
    EXPECT_TRUE(job->stopped());
    hold = false;
    // Waits out the full limit, so that a result wrongly delivered after the cancel would be seen.
    test::waitUntil([] { return false; }, 100);
    EXPECT_FALSE(stored().pitchTrack);
    EXPECT_FALSE(s.trackingJob);
}

TEST_F(PitchSpaceEditingTest, AFailureOrAnInvalidResultShowsItsMessage) {
    const Uuid id = space().id;
    s.pitchTimelineRunner = [](const Media&, std::int64_t, std::int64_t, const std::vector<Point>&,
                               RingTrackingJob&, const EditorStore::AnalysisProgress&) {
        return PitchSpaceTrack{}; // no samples: not a valid track
    };
    trackPitchSpace(s, id);
    ASSERT_TRUE(finish());
    EXPECT_EQ(s.status, "プロジェクトの形式または編集範囲が不正です。");
    EXPECT_FALSE(stored().pitchTrack);

    s.pitchTimelineRunner = [](const Media&, std::int64_t, std::int64_t, const std::vector<Point>&,
                               RingTrackingJob&, const EditorStore::AnalysisProgress&) -> PitchSpaceTrack {
        // Thrown by the runner without a call to cancelTracking, so the exception alone must lead
        // to the cancelled message instead of an error text.
        throw AnalysisCancelled();
    };
    trackPitchSpace(s, id);
    ASSERT_TRUE(finish());
    EXPECT_EQ(s.status, "ピッチ解析をキャンセルしました");
}

TEST_F(PitchSpaceEditingTest, ADragOfATrackedSpaceReTracksFromThePlayheadWithinTheDragsUndoStep) {
    const Uuid id = space().id;
    // An explicit end of 200, beyond the default 120, lets the re-track below show which end it
    // uses.
    trackPitchSpace(s, id, std::nullopt, std::nullopt, std::int64_t(200));
    ASSERT_TRUE(finish());
    ASSERT_EQ(f.undoSteps(), 1u);
    s.localTime = 2; // frame 60
    requests.clear();
    // Comes before the edit, as a real drag would do it: undoing then restores the points from
    // before the drag, and the re-track has a step to join.
    s.checkpoint(); // the drag's own undo step
    // The track has samples at 30 and 200 only, so the position at 60 is worked out between them.
    std::vector<Point> dragged = *stored().pitchTrack->points(60);
    dragged[0].y += 0.05;
    f.clip(1).graphics[0].points = dragged;
    retrackPitchSpaceAfterEdit(s, id, dragged);
    ASSERT_TRUE(finish());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].start, 60);
    // The end is the one the old track asked for; the default three seconds would have given 150.
    EXPECT_EQ(requests[0].end, 200);
    EXPECT_EQ(requests[0].points, dragged);
    const PitchSpaceTrack& t = *stored().pitchTrack;
    EXPECT_EQ(t.samples.front().frame, 30); // the part before the playhead stays
    EXPECT_EQ(t.points(60), dragged);
    EXPECT_EQ(f.undoSteps(), 2u); // the recording and the drag, nothing of its own
}

TEST_F(PitchSpaceEditingTest, RepairTakesThePlayheadToWhereTrackingStopped) {
    test::LanguageScope english(DisplayLanguage::en);
    // At speed 2 one second of clip time covers 60 source frames, so the playhead at 1 s is frame
    // 60.
    f.clip(1).speed = 2;
    const Uuid id = space().id;
    lost = true;
    trackPitchSpace(s, id, std::nullopt, std::nullopt, std::int64_t(230));
    ASSERT_TRUE(finish());
    EXPECT_EQ(
        s.status,
        "Pitch tracking stopped when ground detail was lost. Adjust the last position and analyse again");
    ASSERT_TRUE(stored().pitchTrack->lost);
    EXPECT_EQ(stored().pitchTrack->samples.back().frame, 145); // from frame 60 at speed 2
    // Moved away from the stop, so that the position checked next can only come from the repair.
    s.localTime = 0;
    const Project before = s.project;
    repairPitchSpace(s);
    // Source frame back to clip time: 145 / 30 / 2 is about 2.42 s. Leaving out the speed would
    // put the playhead at 4.83 s.
    EXPECT_DOUBLE_EQ(s.localTime, 145.0 / 30 / 2);
    EXPECT_EQ(s.status, "Drag the points to correct the space, then analyse from this position");
    // Repair moves the playhead and prompts the user; the document changes only with the drag that
    // follows.
    EXPECT_EQ(s.project, before);
}

} // namespace pitch_space_editing_test
} // namespace zb
