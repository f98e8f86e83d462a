// Re-timing the band of a pitch-anchored space: the clamped plan, the cut of a track to a span,
// the analysis of the frames beyond the recorded ones, and the store command around them.

#include "canvas/CanvasTestSupport.h"

#include "pitch/PitchTimelineEditing.h"
#include "render/RenderError.h"
#include "store/StoreTasks.h"
#include "support/ProjectFixtures.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace zb {
namespace pitch_timeline_editing_test {

using test::CanvasFixture;
using Edit = TrackingTimelineEdit;

// A quadrilateral at `frame` that moves 0.001 to the left per frame.
std::vector<Point> quadAt(std::int64_t frame) {
    // The motion is linear in the frame: at frame 100 the first corner sits at 0.3 − 0.1 = 0.2. So
    // a polygon interpolated between two samples equals quadAt of the frame between them, and
    // stretches made by the fake runner join the recorded ones without a jump.
    const double dx = -0.001 * double(frame);
    return {{0.3 + dx, 0.4}, {0.7 + dx, 0.4}, {0.75 + dx, 0.8}, {0.25 + dx, 0.8}};
}

// Samples every `step` frames from `first` to `last`.
PitchSpaceTrack track(std::int64_t first, std::int64_t last, std::int64_t step = 10) {
    PitchSpaceTrack t{.requestedEnd = last, .lost = false};
    for (std::int64_t f = first; f <= last; f += step)
        t.samples.push_back({f, quadAt(f)});
    return t;
}

void expectNear(const PitchSpaceSample& a, const PitchSpaceSample& b) {
    EXPECT_EQ(a.frame, b.frame);
    ASSERT_EQ(a.points.size(), b.points.size());
    for (std::size_t i = 0; i < a.points.size(); ++i) {
        EXPECT_NEAR(a.points[i].x, b.points[i].x, 1e-12);
        EXPECT_NEAR(a.points[i].y, b.points[i].y, 1e-12);
    }
}

Graphic anchored(PitchSpaceTrack t) {
    Graphic g = test::graphic(GraphicKind::space);
    g.spaceShape = SpaceShape::polygon;
    // The graphic's own points equal the first sample, and they are copied before the move empties
    // `t`. The track needs at least one sample, as front() of an empty vector is undefined.
    g.points = t.samples.front().points;
    g.pitchTrack = std::move(t);
    return g;
}

TEST(PitchTimelinePlan, ClampsEveryEditToTheClipAndKeepsAFrame) {
    Segment clip;
    clip.kind = Segment::Kind::video;
    clip.startFrame = 80;
    clip.endFrame = 500;
    Segment whole = clip;
    whole.startFrame = 100;
    whole.endFrame = 301;
    Segment freeze = clip;
    freeze.kind = Segment::Kind::freeze;
    const Graphic band = anchored(track(100, 300));
    // The clip's last usable frame is endFrame − 1, so `clip` offers 80…499 and `whole` exactly
    // the band's 100…300. `applied` is the shift left after clamping: trimming the start by −500
    // would reach −400, stops at 80, and so applies −20. A move shifts both ends by one amount:
    // 900 is cut to 499 − 300 = 199, giving 299…499. An empty `applied` stands for an edit that
    // yields no plan. The rows hold references, so the segments above must outlive the table.
    const struct {
        const char* name;
        const Segment& clip;
        Edit mode;
        std::int64_t delta;
        std::optional<std::int64_t> applied;
        std::int64_t start;
        std::int64_t end;
    } cases[] = {
        {"trim start inwards", clip, Edit::trimStart, 40, 40, 140, 300},
        {"trim start to the clip", clip, Edit::trimStart, -500, -20, 80, 300},
        {"trim start to one frame", clip, Edit::trimStart, 500, 200, 300, 300},
        {"trim end to the clip", clip, Edit::trimEnd, 900, 199, 100, 499},
        {"trim end to one frame", clip, Edit::trimEnd, -900, -200, 100, 100},
        {"move back", clip, Edit::move, -15, -15, 85, 285},
        {"move back to the clip", clip, Edit::move, -300, -20, 80, 280},
        {"move on to the clip", clip, Edit::move, 900, 199, 299, 499},
        {"whole clip: trim start in", whole, Edit::trimStart, 10, 10, 110, 300},
        {"whole clip: trim end in", whole, Edit::trimEnd, -10, -10, 100, 290},
        {"whole clip: no move", whole, Edit::move, 10, std::nullopt, 0, 0},
        {"whole clip: no move back", whole, Edit::move, -10, std::nullopt, 0, 0},
        {"whole clip: no growth", whole, Edit::trimEnd, 10, std::nullopt, 0, 0},
        {"whole clip: no growth back", whole, Edit::trimStart, -10, std::nullopt, 0, 0},
        {"no shift", clip, Edit::move, 0, std::nullopt, 0, 0},
        {"a freeze clip", freeze, Edit::move, 10, std::nullopt, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = PitchTimelineEditing::plan(band, c.clip, c.mode, c.delta);
        ASSERT_EQ(plan.has_value(), c.applied.has_value());
        if (!plan) continue;
        EXPECT_EQ(plan->mode, c.mode);
        EXPECT_EQ(plan->deltaFrames, *c.applied);
        EXPECT_EQ(plan->span, (TrackingTimelineSpan{c.start, c.end}));
        EXPECT_EQ(plan->windows, (std::vector<FrameWindow>{{c.start, c.end}}));
    }
    EXPECT_FALSE(PitchTimelineEditing::plan(test::graphic(GraphicKind::space), clip, Edit::move, 10));
}

TEST(PitchTimelineCrop, InterpolatesItsEndsAndKeepsTheSamplesBetween) {
    PitchSpaceTrack recorded = track(100, 300);
    // Both fields get values that a cut must not carry over: the result counts as asked to end at
    // its own last frame, 300, and as having reached it.
    recorded.requestedEnd = 400;
    recorded.lost = true;
    const PitchSpaceTrack cut = PitchTimelineEditing::cropped(recorded, {145, 300});
    ASSERT_EQ(cut.samples.size(), 17u); // 145, 150 … 290, 300
    EXPECT_EQ(cut.samples.front().frame, 145);
    // 145 lies halfway between the samples at 140 and 150, and the linear motion makes their mean
    // equal quadAt(145).
    expectNear(cut.samples.front(), {145, quadAt(145)});
    EXPECT_EQ(cut.samples[1], recorded.samples[5]);
    expectNear(cut.samples.back(), recorded.samples.back());
    EXPECT_EQ(cut.requestedEnd, 300);
    EXPECT_FALSE(cut.lost);

    const PitchSpaceTrack one = PitchTimelineEditing::cropped(recorded, {300, 300});
    ASSERT_EQ(one.samples.size(), 1u);
    expectNear(one.samples[0], recorded.samples.back());

    EXPECT_THROW(PitchTimelineEditing::cropped(recorded, {90, 200}), ModelError);
    EXPECT_THROW(PitchTimelineEditing::cropped(recorded, {200, 301}), ModelError);
}

// What one call of the runner was asked for. `polygon` belongs to `start`, the frame where the
// position is known, so `end` is smaller than `start` when the analysis runs backwards.
struct Piece {
    std::int64_t start;
    std::int64_t end;
    std::vector<Point> polygon;
};

// A runner that follows the moving quadrilateral, optionally stopping `short` frames early.
PitchTimelineEditing::Runner fakeRunner(std::vector<Piece>& pieces, std::int64_t stopsShort = 0) {
    return [&pieces, stopsShort](const Media&, std::int64_t start, std::int64_t end,
                                 const std::vector<Point>& polygon, RingTrackingJob&,
                                 const EditorStore::AnalysisProgress& progress) {
        pieces.push_back({start, end, polygon});
        const std::int64_t step = end < start ? -1 : 1;
        // The shortfall counts against the direction of travel: with 5, a run from 300 to 360 ends
        // at 355 and one from 100 to 70 ends at 75.
        const std::int64_t reached = end - step * stopsShort;
        PitchSpaceTrack t{.requestedEnd = std::max(start, end), .lost = stopsShort > 0};
        // The loop has no bound in its head because it runs either way; it ends only on meeting
        // `reached`, so the shortfall must not exceed the length of the run.
        for (std::int64_t f = start;; f += step) {
            t.samples.push_back({f, quadAt(f)});
            if (f == reached) break;
        }
        // A backward run adds its samples in falling order, but a track is ordered by rising
        // frame.
        std::ranges::sort(t.samples.edit(), {}, &PitchSpaceSample::frame);
        // Progress is called without a test for null, so the resolver has to hand over something
        // callable even when its own caller passes nullptr.
        progress(0);
        progress(0.5);
        progress(1);
        return t;
    };
}

TEST(PitchTimelineResolve, AnalysesBackwardsThenForwardsAndCuts) {
    std::vector<Piece> pieces;
    std::vector<double> fractions;
    RingTrackingJob job;
    const PitchSpaceTrack r =
        PitchTimelineEditing::resolved(track(100, 300), {70, 360}, Media{}, job, fakeRunner(pieces),
                                       [&](double x) { fractions.push_back(x); });
    // The span goes past the recording on both sides, so there is one run per side, each starting
    // from the nearest recorded sample and its polygon.
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].start, 100);
    EXPECT_EQ(pieces[0].end, 70);
    EXPECT_EQ(pieces[0].polygon, quadAt(100));
    EXPECT_EQ(pieces[1].start, 300);
    EXPECT_EQ(pieces[1].end, 360);
    EXPECT_EQ(pieces[1].polygon, quadAt(300));
    // Each run gets an equal share of the progress although one covers 30 frames and the other 60.
    // The second maps 0.5 to 0.5 + 0.5 / 2 = 0.75, and 0.5 appears twice, as the end of the first
    // run and the start of the second.
    EXPECT_EQ(fractions, (std::vector<double>{0, 0.25, 0.5, 0.5, 0.75, 1}));
    EXPECT_EQ(r.samples.front().frame, 70);
    EXPECT_EQ(r.samples.back().frame, 360);
    EXPECT_EQ(r.requestedEnd, 360);
    EXPECT_TRUE(r.valid());
    // The recorded samples stay; the analysed ones fill the rest, once each.
    EXPECT_EQ(r.samples.size(), std::size_t(30 + 21 + 60));
    // A repeated frame would not show here, as equal neighbours still count as sorted; the size
    // above catches it. Both runs also return their seam frame, 100 or 300, which would make 113
    // samples if the seams were not merged.
    EXPECT_TRUE(std::ranges::is_sorted(r.samples, {}, &PitchSpaceSample::frame));

    // Within the recording nothing is analysed.
    pieces.clear();
    PitchTimelineEditing::resolved(track(100, 300), {120, 200}, Media{}, job, fakeRunner(pieces), nullptr);
    EXPECT_TRUE(pieces.empty());
}

TEST(PitchTimelineResolve, APieceStoppingShortOrAStoppedJobThrows) {
    std::vector<Piece> pieces;
    RingTrackingJob job;
    // A try block rather than EXPECT_THROW, because the message itself is checked. The start stays
    // at 100, so only a run from 300 is needed, and it ends at 355 instead of 360.
    try {
        PitchTimelineEditing::resolved(track(100, 300), {100, 360}, Media{}, job, fakeRunner(pieces, 5),
                                       nullptr);
        FAIL() << "a piece that stops short is no result";
    } catch (const RenderError& e) {
        EXPECT_EQ(e.message(),
                  "変更先までピッチを追跡できなかったため、元の表示時間を保持しました。カット位置や白線を"
                  "確認してください。");
    }
    // The fake runner ignores the job and would reach 360 here, so the exception has to come from
    // the resolver's own look at the stopped job.
    job.stop();
    EXPECT_THROW(PitchTimelineEditing::resolved(track(100, 300), {100, 360}, Media{}, job, fakeRunner(pieces),
                                                nullptr),
                 AnalysisCancelled);
}

// The second clip (frames 0…299 at 30 fps) with a space anchored over 100…200.
struct EditPitchTimelineTest : ::testing::Test {
    CanvasFixture f;
    EditorStore& s = *f.store;
    std::vector<Piece> pieces;
    // Written by the test and read on the runner's thread, hence atomic. `pieces` and `stopsShort`
    // are plain, so a test may touch them only while no job runs.
    std::atomic<bool> hold = false;
    std::int64_t stopsShort = 0;
    Uuid id;

    void SetUp() override {
        s.choose(1);
        const Graphic g = anchored(track(100, 200));
        id = g.id;
        f.clip(1).graphics.push_back(g);
        s.undoStack.clear();
        s.pitchTimelineRunner = [this](const Media& m, std::int64_t start, std::int64_t end,
                                       const std::vector<Point>& polygon, RingTrackingJob& job,
                                       const EditorStore::AnalysisProgress& progress) {
            // Polling the job as well as `hold` lets a cancelled run leave the loop although
            // nobody releases `hold`. The throw after it comes before `pieces` is touched, so a
            // stopped run records no call.
            while (hold && !job.stopped())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            job.throwIfStopped();
            return fakeRunner(pieces, stopsShort)(m, start, end, polygon, job, progress);
        };
    }
    bool edit(Edit mode, std::int64_t delta) { return s.editPitchTimeline(s, id, f.clip(1).id, mode, delta); }
    const Graphic& stored() { return f.clip(1).graphics.at(0); }
    bool finish() {
        return test::waitUntil([&] { return !s.trackingJob; });
    }
};

// One case of a table, set up as the fixture is.
struct EditPitchTimelineTestCase : EditPitchTimelineTest {
    // TestBody is pure virtual in googletest's base class; the empty override lets a loop
    // construct the fixture itself. The framework does not call SetUp on such an object, so the
    // loops do.
    void TestBody() override {}
};

TEST_F(EditPitchTimelineTest, WithinTheRecordingTheBandChangesAtOnceInOneUndoStep) {
    const Graphic before = stored();
    ASSERT_TRUE(edit(Edit::trimStart, 40));
    EXPECT_FALSE(s.trackingJob);
    EXPECT_TRUE(pieces.empty());
    ASSERT_TRUE(stored().pitchTrack);
    EXPECT_EQ(stored().pitchTrack->samples.front().frame, 140);
    EXPECT_EQ(stored().points, stored().pitchTrack->samples.front().points);
    EXPECT_EQ(s.status, "スペースの表示時間を変更しました • Ctrl+Zで戻せます");
    EXPECT_EQ(f.undoSteps(), 1u);
    s.undo();
    EXPECT_EQ(stored(), before);
}

TEST_F(EditPitchTimelineTest, BeyondTheRecordingTheNewStretchIsAnalysed) {
    hold = true;
    // The band 100…200 goes to 70…170: the 30 frames before 100 need analysis, while 171…200 are
    // merely cut off.
    ASSERT_TRUE(edit(Edit::move, -30));
    ASSERT_TRUE(s.trackingJob);
    EXPECT_EQ(s.trackingAnalysis->operation, "スペースの延長区間を解析中");
    EXPECT_EQ(s.status, "変更先のピッチを追加解析しています…");
    // One job at a time: every other re-timing is refused meanwhile.
    EXPECT_FALSE(edit(Edit::trimStart, 10));
    hold = false;
    ASSERT_TRUE(finish());
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].start, 100);
    EXPECT_EQ(pieces[0].end, 70);
    EXPECT_EQ(stored().pitchTrack->samples.front().frame, 70);
    EXPECT_EQ(stored().pitchTrack->samples.back().frame, 170);
    EXPECT_EQ(s.status, "スペースの表示時間を変更しました • Ctrl+Zで戻せます");
    EXPECT_EQ(f.undoSteps(), 1u);

    // A piece that stops short leaves the band as it was.
    const Graphic now = stored();
    stopsShort = 5;
    // The band now ends at 170, so this asks for 170…220 and the runner ends at 215; the whole
    // edit is given up, not shortened to what was reached.
    ASSERT_TRUE(edit(Edit::trimEnd, 50));
    ASSERT_TRUE(finish());
    EXPECT_EQ(stored(), now);
    EXPECT_EQ(s.status,
              "変更先までピッチを追跡できなかったため、元の表示時間を保持しました。カット位置や白線を確認"
              "してください。");
}

TEST_F(EditPitchTimelineTest, ACancelledExtensionLeavesTheBand) {
    const Graphic before = stored();
    hold = true;
    ASSERT_TRUE(edit(Edit::trimEnd, 50));
    ASSERT_TRUE(s.trackingJob);
    const auto job = s.trackingJob;
    s.cancelTracking();
    EXPECT_TRUE(job->stopped());
    // The runner sees the stop and ends; nothing of it lands afterwards.
    StoreTasks::waitForAll(&s);
    // With the workers done, this delivers whatever they queued for the main thread; a late result
    // would land here and show in the checks below.
    QCoreApplication::processEvents();
    EXPECT_EQ(stored(), before);
    EXPECT_FALSE(s.trackingJob);
    EXPECT_FALSE(s.trackingAnalysis);
    EXPECT_TRUE(s.undoStack.empty());
    // The band can be re-timed again at once.
    hold = false;
    EXPECT_TRUE(edit(Edit::trimStart, 10));
    EXPECT_EQ(stored().pitchTrack->samples.front().frame, 110);
}

TEST_F(EditPitchTimelineTest, AResultForAChangedDocumentIsDropped) {
    const struct {
        const char* name;
        std::function<void(EditPitchTimelineTest&)> change;
    } cases[] = {
        {"the graphics", [](auto& t) { t.f.clip(1).graphics.push_back(test::graphic(GraphicKind::arrow)); }},
        {"the clip's frames", [](auto& t) { t.f.clip(1).endFrame = 280; }},
        {"the clip's speed", [](auto& t) { t.f.clip(1).speed = 2; }},
        {"the medium relinked", [](auto& t) { t.s.project.media.at(0).path = "relinked.mp4"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditPitchTimelineTestCase t;
        t.SetUp();
        t.hold = true;
        // Extending to 230 needs a run, which `hold` keeps going while the document changes under
        // it. The clip shortened to 280 still has room for 230, so that result is dropped for the
        // difference itself and not because it no longer fits.
        ASSERT_TRUE(t.edit(Edit::trimEnd, 30));
        c.change(t);
        const Project changed = t.s.project;
        t.hold = false;
        ASSERT_TRUE(t.finish());
        EXPECT_EQ(t.s.status, "編集内容が変わったため解析結果を適用しませんでした");
        EXPECT_EQ(t.s.project, changed);
        EXPECT_TRUE(t.s.undoStack.empty());
    }
}

TEST_F(EditPitchTimelineTest, RefusalsChangeNothingAndSayNothing) {
    const struct {
        const char* name;
        std::function<void(EditPitchTimelineTest&)> arrange;
        std::function<bool(EditPitchTimelineTest&)> act;
    } cases[] = {
        {"a job running", [](auto& t) { t.s.trackingJob = std::make_shared<RingTrackingJob>(); },
         [](auto& t) { return t.edit(Edit::trimStart, 10); }},
        {"exporting", [](auto& t) { t.s.exporting = true; },
         [](auto& t) { return t.edit(Edit::trimStart, 10); }},
        {"another clip", [](auto&) {},
         [](auto& t) { return t.s.editPitchTimeline(t.s, t.id, t.f.clip(0).id, Edit::trimStart, 10); }},
        {"an unknown graphic", [](auto&) {},
         [](auto& t) {
             return t.s.editPitchTimeline(t.s, Uuid::random(), t.f.clip(1).id, Edit::trimStart, 10);
         }},
        {"no track", [](auto& t) { t.f.clip(1).graphics[0].pitchTrack.reset(); },
         [](auto& t) { return t.edit(Edit::trimStart, 10); }},
        {"no shift", [](auto&) {}, [](auto& t) { return t.edit(Edit::move, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditPitchTimelineTestCase t;
        t.SetUp();
        c.arrange(t);
        // Taken after `arrange`, whose own changes are not the command's. The status is emptied
        // too, so that even a repeated message would be noticed.
        const Project before = t.s.project;
        t.s.status.clear();
        EXPECT_FALSE(c.act(t));
        EXPECT_EQ(t.s.project, before);
        EXPECT_TRUE(t.s.status.empty());
        EXPECT_TRUE(t.pieces.empty());
        // The first row puts in a job with no worker behind it, so nothing else in the loop would
        // clear it before the fixture is destroyed.
        t.s.trackingJob.reset();
    }
}

} // namespace pitch_timeline_editing_test
} // namespace zb
