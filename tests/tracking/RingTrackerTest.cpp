/*
 * Checks how a ring track is built: which frames are analysed, how boxes are cut to the picture,
 * and when a run succeeds, ends early or fails. The runs use a fake detector, tracker and frame
 * reader, which RunFixture hands to RingTracker::run through services(). A test queues one box per
 * analysed frame with follow() before it starts the run, then compares the samples, the frames
 * read and the error text. Frames are plain images, so the scripted boxes and confidences alone
 * decide the outcome.
 */
#include "tracking/RingTracker.h"
#include "model/Localization.h"
#include "platform/vision/ObjectTracker.h"
#include "platform/vision/PersonDetector.h"
#include "render/RenderError.h"
#include "support/LanguageScope.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

namespace zb {
namespace ring_tracker_test {

using Frames = std::vector<std::int64_t>;

// The start frame is left out because the run already has its box; the end is added even when the
// step does not land on it.
TEST(RingTracker, AnalysisFramesStepTowardsTheEndAndAlwaysReachIt) {
    struct Case {
        std::int64_t start, end, step;
        Frames expected;
    };
    // From 0 to 10 by 3 gives 3, 6, 9 and then the end, 10. Equal ends give no frames, and a step
    // of 0 counts as 1.
    const Case cases[] = {
        {0, 10, 3, {3, 6, 9, 10}}, {10, 0, 3, {7, 4, 1, 0}}, {0, 1, 2, {1}}, {5, 5, 2, {}},
        {0, 4, 0, {1, 2, 3, 4}},   {0, 6, 2, {2, 4, 6}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RingTracker::analysisFrames(c.start, c.end, c.step), c.expected)
            << c.start << "→" << c.end << " step " << c.step;
}

TEST(RingTracker, BoxesAreCutToThePicture) {
    // The box spans x 0.9…1.1 and y -0.1…0.4, so the cut leaves a width of 0.1 and a height of
    // 0.4.
    const auto cut = RingTracker::insideUnitSquare({0.9, -0.1, 0.2, 0.5});
    ASSERT_TRUE(cut);
    EXPECT_DOUBLE_EQ(cut->x, 0.9);
    EXPECT_DOUBLE_EQ(cut->y, 0);
    EXPECT_NEAR(cut->width, 0.1, 1e-12);
    // Checked without a tolerance: rounding must not push the right edge past the picture.
    EXPECT_LE(cut->x + cut->width, 1.0);
    EXPECT_DOUBLE_EQ(cut->height, 0.4);
    // A box wholly outside, or one without area, leaves nothing to return.
    EXPECT_FALSE(RingTracker::insideUnitSquare({1.2, 0.2, 0.1, 0.1}));
    EXPECT_FALSE(RingTracker::insideUnitSquare({0.2, 0.2, 0, 0.1}));
}

// ------------------------------------------------------------------ the run, with fakes

struct FakeDetector : vision::PersonDetector {
    std::vector<vision::PersonDetection> found; // normalised to the redrawn crop
    int calls = 0;
    bool fails = false;
    QSize lastSize;
    QRect lastRegion;
    std::vector<vision::PersonDetection> detect(const QImage& image, const QRect& region,
                                                const vision::PersonSearch&) override {
        ++calls;
        // Worded like an OpenCV assertion, so a test can tell that this text does not reach the
        // user.
        if (fails) throw std::runtime_error("OpenCV(4.6.0) error: (-215:Assertion failed) !img.empty()");
        lastSize = image.size();
        lastRegion = region;
        return found;
    }
};

// Hands out scripted boxes (vision convention, whole frame), confidence 0.9 unless given.
struct Script {
    // One entry is used up per update, in order; an empty entry stands for a frame without a box.
    std::deque<std::optional<vision::TrackedObject>> updates;
    std::optional<QRectF> started;
    bool failStart = false, failUpdate = false;
};

// The run makes its tracker itself, so the test steers it through the shared script instead of
// holding the tracker.
struct FakeTracker : vision::ObjectTracker {
    std::shared_ptr<Script> script;
    void start(const QImage&, const QRectF& box) override {
        if (script->failStart) throw std::runtime_error("object box too small to follow");
        script->started = box;
    }
    std::optional<vision::TrackedObject> update(const QImage&) override {
        if (script->failUpdate) throw std::runtime_error("OpenCV(4.6.0) error: (-215:Assertion failed)");
        // Once the script runs out there is no box, so a test must queue one for every frame it
        // wants followed.
        if (script->updates.empty()) return std::nullopt;
        auto next = script->updates.front();
        script->updates.pop_front();
        return next;
    }
};

// Holds the fakes and what they record. Boxes and failures have to be set before run() is called,
// and each case takes a new fixture so that no queued box is left over from the last.
struct RunFixture {
    std::shared_ptr<FakeDetector> detector = std::make_shared<FakeDetector>();
    std::shared_ptr<Script> script = std::make_shared<Script>();
    // Every frame asked for, in the order of analysis, including those that yield no image.
    std::vector<std::int64_t> read;
    std::optional<std::int64_t> missingFrom; // frames from here on have no image
    std::function<void(std::int64_t)> onRead;
    Media media{.path = std::string("clip.mp4"), .fps = 30, .frameCount = 1000};

    // The frame reader keeps a pointer to this fixture, so the fixture must outlive the run that
    // uses these services.
    RingTrackerServices services() {
        return {.detector = detector,
                .makeTracker =
                    [s = script] {
                        auto t = std::make_unique<FakeTracker>();
                        t->script = s;
                        return std::unique_ptr<vision::ObjectTracker>(std::move(t));
                    },
                .openFrames =
                    [this](const Media& m, QSize) {
                        return std::function<std::optional<QImage>(std::int64_t)>(
                            [this, m](std::int64_t f) -> std::optional<QImage> {
                                // Called before the image is made, so a test can act in the middle
                                // of a frame, such as stopping the job.
                                if (onRead) onRead(f);
                                read.push_back(f);
                                if (!m.path || (missingFrom && f >= *missingFrom)) return std::nullopt;
                                // The size is fixed whatever size is requested; the pixel sums in
                                // the tests rest on 320 × 180.
                                QImage image(320, 180, QImage::Format_ARGB32_Premultiplied);
                                image.fill(Qt::darkGreen);
                                return image;
                            });
                    }};
    }
    RingTrack run(std::int64_t start, std::int64_t end, Point seed, std::optional<NormalizedRect> box = {},
                  RingTracker::Progress progress = {}) {
        // The job is local and cannot be stopped from outside; the test of stopping calls
        // RingTracker::run with its own.
        RingTrackingJob job;
        return RingTracker::run(media, start, end, seed, job, box, TrackingTarget::player, progress,
                                services());
    }
    void follow(QRectF box, double confidence = 0.9) {
        script->updates.push_back(vision::TrackedObject{box, confidence});
    }
};

// Returns the message of a RenderError, or an empty string if nothing was thrown. Other exceptions
// pass through and fail the test, which is how an untranslated vision error would show up.
std::string failure(const std::function<void()>& f) {
    try {
        f();
    } catch (const RenderError& e) {
        return e.what();
    }
    return {};
}

// A box of the crop around a click at (0.5, 0.5): the crop spans 0.44…0.56 × 0.40…0.62 of the
// frame, so a detection of the crop's middle third holds the click.
vision::PersonDetection cropBox(double x, double y, double w, double h, double confidence = 0.9) {
    return {QRectF(x, y, w, h), confidence};
}

TEST(RingTrackerRun, FromTheNearestConfidentDetectionHoldingTheClick) {
    RunFixture f;
    f.detector->found = {
        cropBox(0.0, 0.0, 0.2, 0.2, 0.95),  // does not hold the click
        cropBox(0.3, 0.3, 0.5, 0.5, 0.3),   // holds it but is not confident
        cropBox(0.25, 0.2, 0.5, 0.6, 0.8),  // holds it, centre (0.5, 0.5) of the crop
        cropBox(0.35, 0.35, 0.5, 0.5, 0.9), // holds it, centre further away
    };
    // Start and end are the same frame, so the track holds just the detected box. The third
    // detection wins over the more confident fourth because its centre is nearer to the click.
    const RingTrack track = f.run(10, 10, {0.5, 0.5});
    // The region is redrawn 768 pixels high, with the frame around it as context (more below,
    // where the legs of a tall player go).
    const QRect region = f.detector->lastRegion;
    EXPECT_EQ(region.height(), 768);
    EXPECT_TRUE(QRect(QPoint(0, 0), f.detector->lastSize).contains(region));
    EXPECT_GT(f.detector->lastSize.height() - region.bottom(), region.top());
    ASSERT_EQ(track.samples.size(), 1u);
    const NormalizedRect box = *track.samples[0].bodyBox;
    // Crop in pixels of the 320 × 180 frame: x 140.8…179.2 → 140…180, y 72…111.6 → 72…112.
    EXPECT_NEAR(box.x, (140 + 0.25 * 40) / 320.0, 1e-9);
    EXPECT_NEAR(box.width, 0.5 * 40 / 320.0, 1e-9);
    EXPECT_NEAR(box.height, 0.6 * 40 / 180.0, 1e-9);
    // Boxes count y from the bottom. The detection's lower edge is 0.2 of the crop above its
    // bottom, which is 72 + 0.8 · 40 = 104 pixels down the frame, so y is 1 - 104 / 180, about
    // 0.422.
    EXPECT_NEAR(box.y, 1 - (72 + (1 - 0.2) * 40) / 180.0, 1e-9);
    EXPECT_EQ(track.lastBox, track.samples[0].bodyBox);
    EXPECT_EQ(track.requestedEnd, 10);
    EXPECT_FALSE(track.lost);
    // The foot is the bottom centre of the box, on the canvas.
    EXPECT_NEAR(track.samples[0].foot.x, box.x + box.width / 2, 1e-9);
    // The canvas counts y from the top, hence the flip.
    EXPECT_NEAR(track.samples[0].foot.y, 1 - box.y, 1e-9);
    EXPECT_TRUE(track.valid());
}

TEST(RingTrackerRun, AKnownBoxReachingPastTheEdgeIsCutToThePicture) {
    // Left as it came, the first sample's box would make the whole track unstorable.
    RunFixture f;
    f.follow(QRectF(0.0, 0.3, 0.08, 0.3));
    const RingTrack track = f.run(0, 2, {2, 2}, NormalizedRect{-0.02, 0.3, 0.1, 0.3});
    EXPECT_EQ(f.detector->calls, 0); // a known box needs no search, and the click is not checked
    ASSERT_EQ(track.samples.size(), 2u);
    EXPECT_DOUBLE_EQ(track.samples[0].bodyBox->x, 0);
    EXPECT_NEAR(track.samples[0].bodyBox->width, 0.08, 1e-12);
    EXPECT_TRUE(track.valid());
    // Nothing of this box is inside the picture, so cutting leaves no box and the run fails as if
    // no player had been found.
    EXPECT_EQ(failure([&] {
                  RunFixture().run(0, 2, {0.5, 0.5}, NormalizedRect{1.1, 0.3, 0.1, 0.3});
              }),
              "選手を認識できませんでした。少し前後のフレームで胸をクリックし直してください");
}

TEST(RingTrackerRun, FailuresBeforeTrackingCarryTheirMessages) {
    {
        RunFixture f;
        f.media.path.reset();
        EXPECT_EQ(failure([&] { f.run(0, 10, {0.5, 0.5}); }), "追跡リングは読み込んだ動画で使用してください");
    }
    // The edges count as outside: x = 1.0 and y = 0.0 are refused just like -0.1.
    for (const Point click : {Point{1.0, 0.5}, Point{0.5, 0.0}, Point{-0.1, 0.5}}) {
        RunFixture f;
        EXPECT_EQ(failure([&] { f.run(0, 10, click); }), "映像内の選手の胸をクリックしてください");
    }
}

// The vision layer's own errors are written for developers; the status line says in the
// user's language that the player could not be made out.
TEST(RingTrackerRun, VisionFailuresSayThePlayerCouldNotBeDetected) {
    const NormalizedRect known{0.4, 0.3, 0.05, 0.2};
    const std::vector<std::pair<const char*, std::function<void(RunFixture&)>>> cases = {
        {"detection", [](RunFixture& f) { f.detector->fails = true; }},
        {"start of the tracker", [](RunFixture& f) { f.script->failStart = true; }},
        {"a later frame", [](RunFixture& f) { f.script->failUpdate = true; }},
    };
    for (const auto& [where, arrange] : cases) {
        for (const auto language : {DisplayLanguage::ja, DisplayLanguage::en}) {
            test::LanguageScope scope(language);
            RunFixture f;
            arrange(f);
            const std::string text = failure([&] {
                // Only a run without a known box calls the detector. The tracker cases pass one to
                // get past detection, which would find nothing here.
                if (f.detector->fails)
                    f.run(0, 4, {0.5, 0.5});
                else
                    f.run(0, 4, {0.5, 0.5}, known);
            });
            EXPECT_EQ(text,
                      language == DisplayLanguage::en
                          ? "Could not detect the player. Move a few frames and click the chest again."
                          : "選手を認識できませんでした。少し前後のフレームで胸をクリックし直してください")
                << where;
        }
    }
}

TEST(RingTrackerRun, TheTrackEndsAtTheFirstBoxItDoesNotTrust) {
    const QRectF seed(0.4, 0.3, 0.05, 0.2); // height 0.2: a jump must stay under 0.15
    const QRectF nearEdge(0.94, 0.3, 0.05, 0.2);
    struct Case {
        const char* why;
        QRectF from, next;
        double confidence;
        bool accepted;
    };
    // The seed's area is 0.05 × 0.2 = 0.01: a width of 0.099 gives 1.98 times that, 0.101 gives
    // 2.02 times and 0.024 gives 0.48 times. The box near the edge moves only 0.02, but its right
    // side reaches 1.01; a followed box is refused there, not cut like a known starting box.
    const Case cases[] = {
        {"steady", seed, seed.translated(0.01, 0), 0.9, true},
        {"confidence at the limit", seed, seed, 0.55, true},
        {"not confident", seed, seed, 0.54, false},
        {"grown to almost twice the area", seed, QRectF(0.4, 0.3, 0.099, 0.2), 0.9, true},
        {"grown past twice the area", seed, QRectF(0.4, 0.3, 0.101, 0.2), 0.9, false},
        {"shrunk below half", seed, QRectF(0.4, 0.3, 0.024, 0.2), 0.9, false},
        {"moved almost as far as allowed", seed, seed.translated(0.149, 0), 0.9, true},
        {"jumped too far", seed, seed.translated(0.151, 0), 0.9, false},
        {"leaves the picture", nearEdge, nearEdge.translated(0.02, 0), 0.9, false},
    };
    for (const Case& c : cases) {
        RunFixture f;
        // The same box is queued for frames 2 and 4, so only the first step is a real move. An
        // accepted one gives samples at 0, 2 and 4, a refused one leaves the start alone.
        f.follow(c.next, c.confidence);
        f.follow(c.next, c.confidence);
        const NormalizedRect start{c.from.x(), c.from.y(), c.from.width(), c.from.height()};
        const RingTrack track = f.run(0, 4, {0.5, 0.5}, start);
        EXPECT_EQ(track.samples.size(), c.accepted ? 3u : 1u) << c.why;
        EXPECT_EQ(track.lost, !c.accepted) << c.why;
        EXPECT_TRUE(track.valid()) << c.why;
    }
    // A small player may still move 0.035 a step.
    RunFixture f;
    // Three quarters of this height would allow only 0.03; the move of 0.034 passes because of the
    // lower bound.
    f.follow(QRectF(0.434, 0.3, 0.02, 0.04));
    EXPECT_FALSE(f.run(0, 2, {0.5, 0.5}, NormalizedRect{0.4, 0.3, 0.02, 0.04}).lost);
}

TEST(RingTrackerRun, StepsByTheFrameRateAndRunsBackwardsInFrameOrder) {
    struct Case {
        double fps;
        Frames analysed;
    };
    // The step is 2 frames at 30 fps, 4 at 60 and only 1 at 29.97, which is not rounded up to 30.
    // The end, frame 5, is analysed in each case.
    for (const Case& c : {Case{30, {2, 4, 5}}, Case{29.97, {1, 2, 3, 4, 5}}, Case{60, {4, 5}}}) {
        RunFixture f;
        f.media.fps = c.fps;
        // Five boxes cover the densest case, 29.97 fps; the others leave some unused.
        for (int i = 0; i < 5; ++i)
            f.follow(QRectF(0.4, 0.3, 0.05, 0.2));
        const RingTrack track = f.run(0, 5, {0.5, 0.5}, NormalizedRect{0.4, 0.3, 0.05, 0.2});
        Frames frames;
        for (const auto& s : track.samples)
            frames.push_back(s.frame);
        Frames expected{0};
        expected.insert(expected.end(), c.analysed.begin(), c.analysed.end());
        EXPECT_EQ(frames, expected) << c.fps;
        EXPECT_FALSE(track.lost);
    }
    RunFixture f;
    f.follow(QRectF(0.41, 0.3, 0.05, 0.2));
    f.follow(QRectF(0.42, 0.3, 0.05, 0.2));
    std::vector<double> reports;
    const RingTrack back = f.run(20, 16, {0.5, 0.5}, NormalizedRect{0.4, 0.3, 0.05, 0.2},
                                 [&](double p) { reports.push_back(p); });
    // Frames are read backwards from the start, but the samples come out in rising order, so the
    // start's sample is last and requestedEnd is the higher frame, 20.
    EXPECT_EQ(f.read, (Frames{20, 18, 16}));
    ASSERT_EQ(back.samples.size(), 3u);
    EXPECT_EQ(back.samples.front().frame, 16);
    EXPECT_EQ(back.samples.back().frame, 20);
    EXPECT_EQ(back.requestedEnd, 20);
    EXPECT_NEAR(back.lastBox->x, 0.4, 1e-12); // the box of the highest frame: the start's
    // Progress is reported once per analysed frame, 18 and 16; the start frame does not count.
    EXPECT_EQ(reports, (std::vector<double>{0.5, 1.0}));
    EXPECT_TRUE(back.valid());
}

TEST(RingTrackerRun, AFrameWithoutPictureEndsTheTrackAndAStopEndsTheRun) {
    RunFixture f;
    f.missingFrom = 4;
    for (int i = 0; i < 5; ++i)
        f.follow(QRectF(0.4, 0.3, 0.05, 0.2));
    // Frames 0 and 2 have pictures and frame 4 has none, so two samples remain. The track is
    // returned as lost and still names the end that was asked for.
    const RingTrack track = f.run(0, 10, {0.5, 0.5}, NormalizedRect{0.4, 0.3, 0.05, 0.2});
    EXPECT_EQ(track.samples.size(), 2u);
    EXPECT_TRUE(track.lost);
    EXPECT_EQ(track.requestedEnd, 10);

    RunFixture g;
    RingTrackingJob job;
    g.onRead = [&](std::int64_t frame) {
        if (frame == 4) job.stop(); // stopped while frame 4 is being analysed
    };
    // Boxes for all ten frames from 2 to 20 are queued, so only the stop can end this run early.
    for (int i = 0; i < 10; ++i)
        g.follow(QRectF(0.4, 0.3, 0.05, 0.2));
    // A stopped run throws instead of returning the samples it has so far, unlike a lost track.
    EXPECT_THROW(RingTracker::run(g.media, 0, 20, {0.5, 0.5}, job, NormalizedRect{0.4, 0.3, 0.05, 0.2},
                                  TrackingTarget::player, {}, g.services()),
                 AnalysisCancelled);
    EXPECT_EQ(g.read.back(), 4); // no frame read after the stop
}

} // namespace ring_tracker_test
} // namespace zb
