// Ghost extraction with the frames and cut-outs handed in: which frames are sampled, how the
// camera chain and its epochs are kept, how the pose box and sprite are sized, and that a run
// ends with valid data or an error, never with part of a result.

#include "ghost/GhostReplayBuilder.h"
#include "model/Localization.h"
#include "pitch/PitchTrackingRaster.h"
#include "render/RenderError.h"
#include "store/AnalysisJob.h"
#include "support/LanguageScope.h"
#include "support/SyntheticMatch.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace zb {
namespace ghost_replay_builder_test {

namespace B = GhostReplayBuilder;

const QColor kGrass(70, 140, 55);

Media medium(double fps) {
    return Media{.id = Uuid::random(), .name = "clip", .fps = fps, .frameCount = 100'000};
}

// The player stands at `foot` from `first` to `last`, his body a fifth of the frame high.
RingTrack standing(std::int64_t first, std::int64_t last, Point foot = {0.5, 0.7}, double body = 0.2) {
    RingTrack t;
    for (std::int64_t f = first; f <= last; ++f)
        t.samples.push_back({.frame = f, .foot = foot, .bodyBox = NormalizedRect{0.45, 0.3, 0.06, body}});
    t.requestedEnd = last;
    return t;
}

QImage plain(QColor colour, QSize size = {320, 180}) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// A cut-out of the crop's size with a disc at the seed: one isolated player.
QImage disc(const QImage& crop, Point seed) {
    QImage out(crop.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    const double r = std::max(2.0, std::min(crop.width(), crop.height()) / 4.0);
    p.drawEllipse(QPointF(seed.x * crop.width(), seed.y * crop.height()), r, r);
    return out;
}

// Uniform grass frames and disc cut-outs; records the frames read and the crops cut.
struct Fake {
    std::function<QImage(std::int64_t)> picture = [](std::int64_t) { return plain(kGrass); };
    std::vector<std::int64_t> read;
    std::vector<QSize> crops;
    B::Engines engines() {
        B::Engines e;
        e.frame = [this](std::int64_t f) -> std::optional<QImage> {
            read.push_back(f);
            return picture(f);
        };
        e.cutouts = {[this](const QImage& crop, Point seed, const ClickPlayerCutout::Ground&) {
            crops.push_back(crop.size());
            return disc(crop, seed);
        }};
        return e;
    }
};

std::vector<std::int64_t> framesOf(const std::vector<GhostReplayCameraSample>& camera) {
    std::vector<std::int64_t> frames;
    for (const auto& c : camera)
        frames.push_back(c.frame);
    return frames;
}

TEST(GhostReplayBuilder, TheStepIsAQuarterSecondOfPlaybackAndTheLastFrameIsAlwaysSampled) {
    const struct {
        double fps, speed;
        std::int64_t step;
    } steps[] = {{30, 1, 8},   {30, 0.5, 4}, {25, 1, 7},  {240, 0.1, 6},
                 {30, 0.9, 7}, {30, 1.1, 9}, {10, 0.1, 1}};
    for (const auto& s : steps)
        EXPECT_EQ(B::step(s.speed, s.fps), s.step) << s.fps << " × " << s.speed;

    std::vector<std::int64_t> expected;
    for (std::int64_t f = 0; f <= 96; f += 8)
        expected.push_back(f);
    expected.push_back(100);
    EXPECT_EQ(B::frameList(0, 100, 8), expected);
    EXPECT_EQ(B::frameList(40, 56, 8), (std::vector<std::int64_t>{40, 48, 56}));
    EXPECT_EQ(B::frameList(7, 7, 8), (std::vector<std::int64_t>{7}));
}

TEST(GhostReplayBuilder, AStillCameraKeepsOneEpochAndEveryPoseFindsItsCameraSample) {
    Fake fake;
    RingTrackingJob job;
    std::vector<double> progress;
    const GhostReplayData data = B::build(
        medium(30), standing(0, 100), job, 1, [&](double f) { progress.push_back(f); }, fake.engines());
    EXPECT_EQ(fake.read, B::frameList(0, 100, 8));
    EXPECT_EQ(framesOf(data.camera), fake.read);
    EXPECT_EQ(data.samples.size(), data.camera.size());
    for (const auto& c : data.camera) {
        EXPECT_EQ(c.values, GhostReplayTransform::identity().values) << c.frame;
        EXPECT_EQ(c.epoch, 0) << c.frame;
    }
    EXPECT_EQ(data.sampleStepFrames, 8);
    EXPECT_EQ(data.fps, 30);
    EXPECT_EQ(data.playbackSpeed, 1);
    EXPECT_FALSE(data.frozenFrame);
    EXPECT_TRUE(data.valid());
    ASSERT_EQ(progress.size(), fake.read.size());
    EXPECT_DOUBLE_EQ(progress.front(), 1.0 / 14);
    EXPECT_DOUBLE_EQ(progress.back(), 1);
}

TEST(GhostReplayBuilder, AOneFrameTrackGivesOneIdentityCameraSample) {
    Fake fake;
    RingTrackingJob job;
    const GhostReplayData data = B::build(medium(25), standing(12, 12), job, 1, {}, fake.engines());
    ASSERT_EQ(data.camera.size(), 1u);
    EXPECT_EQ(data.camera[0].frame, 12);
    EXPECT_EQ(data.camera[0].values, GhostReplayTransform::identity().values);
    EXPECT_EQ(data.camera[0].epoch, 0);
    EXPECT_EQ(data.samples.size(), 1u);
}

TEST(GhostReplayBuilder, WhereTheCameraCannotBeFollowedANewEpochBegins) {
    // Frames 0–16 are plain grass; from 24 the grass is brighter (it changed, no motion could be
    // measured); from 48 nothing is grass.
    Fake fake;
    fake.picture = [](std::int64_t f) {
        if (f >= 48) return plain(QColor(120, 120, 120));
        return plain(f >= 24 ? kGrass.lighter(140) : kGrass);
    };
    RingTrackingJob job;
    const GhostReplayData data = B::build(medium(30), standing(0, 64), job, 1, {}, fake.engines());
    std::vector<std::int64_t> epochs;
    for (const auto& c : data.camera)
        epochs.push_back(c.epoch);
    EXPECT_EQ(epochs, (std::vector<std::int64_t>{0, 0, 0, 1, 1, 1, 2, 3, 4}));
    for (const auto& s : data.samples)
        EXPECT_EQ(s.cameraEpoch, data.cameraSample(s.frame)->epoch);
}

TEST(GhostReplayBuilder, StaticCameraNeedsTwentyFourGrassPixelsThatStayedTheSame) {
    const PitchTrackingRaster grass(plain(kGrass, {384, 216}), 384);
    const PitchTrackingRaster brighter(plain(kGrass.lighter(115), {384, 216}), 384);
    const PitchTrackingRaster grey(plain(QColor(120, 120, 120), {384, 216}), 384);
    const PitchTrackingRaster small(plain(kGrass, {192, 108}), 192);
    // Grass only in a strip at the bottom rows the test does not visit... except a few pixels.
    QImage few = plain(QColor(120, 120, 120), {384, 216});
    QPainter(&few).fillRect(QRect(0, 72, 40, 1), kGrass); // row 72 = 216 / 3: 4 visited pixels
    const PitchTrackingRaster fewGrass(few, 384);
    EXPECT_TRUE(B::staticCamera(grass, grass));
    EXPECT_FALSE(B::staticCamera(grass, brighter));
    EXPECT_FALSE(B::staticCamera(grey, grey));
    EXPECT_FALSE(B::staticCamera(fewGrass, fewGrass));
    EXPECT_FALSE(B::staticCamera(grass, small));
}

TEST(GhostReplayBuilder, TheSmallestBodyBoxGivesAnEighteenPixelBody) {
    // Body height 0.01 of a 720-pixel frame is 7.2 pixels, raised to 18: the crop box is 24 wide
    // and 1.42 × 18 = 25.56 high, widened to whole pixels.
    Fake fake;
    fake.picture = [](std::int64_t) { return plain(kGrass, {1280, 720}); };
    RingTrackingJob job;
    const Point foot{640.0 / 1280, 421.6 / 720};
    const GhostReplayData data = B::build(medium(30), standing(0, 0, foot, 0.01), job, 1, {}, fake.engines());
    ASSERT_EQ(fake.crops, (std::vector<QSize>{{24, 26}}));
    const auto& rect = data.samples[0].rect;
    EXPECT_NEAR(rect[0].x * 1280, 628, 1e-9);
    EXPECT_NEAR(rect[0].y * 720, 400, 1e-9);
    EXPECT_NEAR(rect[1].x * 1280, 652, 1e-9);
    EXPECT_NEAR(rect[1].y * 720, 426, 1e-9);
}

TEST(GhostReplayBuilder, SpritesAreScaledDownToTwoHundredFiftySixPixels) {
    const struct {
        QSize isolated, sprite;
    } cases[] = {{{400, 300}, {256, 192}}, {{100, 40}, {100, 40}}, {{300, 600}, {128, 256}}};
    for (const auto& c : cases) {
        const QImage big = disc(QImage(c.isolated, QImage::Format_ARGB32_Premultiplied), {0.5, 0.5});
        const GhostReplaySample s =
            B::cutout(plain(kGrass, {1280, 720}), standing(0, 0), 0, {0.5, 0.7}, 3,
                      {[&](const QImage&, Point, const ClickPlayerCutout::Ground&) { return big; }});
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(s.png.data(), int(s.png.size()), "png"));
        EXPECT_EQ(decoded.size(), c.sprite) << c.isolated.width();
        EXPECT_EQ(s.cameraEpoch, 3);
    }
}

TEST(GhostReplayBuilder, FramesWithoutAPoseKeepTheirCameraSample) {
    // A 4:3 frame shows from x = 160 of the canvas. From frame 16 the player stands so near its
    // left edge that his crop box keeps less than 8 pixels of it; at frame 8 the cut-out fails.
    Fake fake;
    fake.picture = [](std::int64_t) { return plain(kGrass, {960, 720}); };
    RingTrack track = standing(0, 32, {0.5, 0.7}, 0.05);
    for (auto& s : track.samples)
        if (s.frame >= 16) s.foot = {150.0 / 1280, 0.7};
    B::Engines engines = fake.engines();
    engines.cutouts = {[&](const QImage& crop, Point seed, const ClickPlayerCutout::Ground&) {
        if (fake.read.back() == 8) throw RenderError("no player");
        return disc(crop, seed);
    }};
    RingTrackingJob job;
    const GhostReplayData data = B::build(medium(30), track, job, 1, {}, engines);
    EXPECT_EQ(framesOf(data.camera), (std::vector<std::int64_t>{0, 8, 16, 24, 32}));
    ASSERT_EQ(data.samples.size(), 1u);
    EXPECT_EQ(data.samples[0].frame, 0);

    // A little further in, the box keeps enough of the frame: a pose.
    for (auto& s : track.samples)
        if (s.frame >= 16) s.foot = {170.0 / 1280, 0.7};
    fake.read.clear();
    EXPECT_EQ(B::build(medium(30), track, job, 1, {}, engines).samples.size(), 4u);
}

TEST(GhostReplayBuilder, RefusalsCarryTheirMessages) {
    const test::LanguageScope english(DisplayLanguage::en);
    RingTrackingJob job;
    const auto message = [&](const RingTrack& track, double speed, B::Engines engines) -> std::string {
        try {
            B::build(medium(30), track, job, speed, {}, engines);
        } catch (const RenderError& e) {
            return e.what();
        } catch (const ModelError&) {
            return "invalid";
        }
        return "built";
    };
    Fake fake;
    B::Engines noPose = fake.engines();
    noPose.cutouts = {[](const QImage& crop, Point, const ClickPlayerCutout::Ground&) {
        return plain(Qt::white, crop.size());
    }}; // all opaque
    B::Engines noVideo = fake.engines();
    noVideo.frame = [](std::int64_t) { return std::nullopt; };
    EXPECT_EQ(message(standing(0, 1800), 1, fake.engines()), "built"); // exactly 60 s
    EXPECT_EQ(message(standing(0, 1801), 1, fake.engines()),
              "A Ghost Replay can cover up to 60 seconds. Add another material for the next section.");
    EXPECT_EQ(message(standing(0, 900), 0.5, fake.engines()), "built");
    EXPECT_EQ(message(standing(0, 40), 0.09, fake.engines()), "invalid");
    EXPECT_EQ(message(RingTrack{}, 1, fake.engines()), "invalid");
    EXPECT_EQ(message(standing(0, 40), 1, noVideo), "Ghost Replay requires an imported video.");
    EXPECT_EQ(message(standing(0, 40), 1, noPose),
              "No player poses could be isolated. Start on a frame where the whole player is visible.");
}

TEST(GhostReplayBuilder, AStopEndsTheRunWithoutData) {
    for (const std::size_t stopAfter : {1u, 5u, 6u}) {
        Fake fake;
        RingTrackingJob job;
        std::size_t reported = 0;
        const auto progress = [&](double) {
            if (++reported == stopAfter) job.stop();
        };
        // Six sampled frames: a stop after the last one is still honoured.
        EXPECT_THROW(B::build(medium(30), standing(0, 40), job, 1, progress, fake.engines()),
                     AnalysisCancelled)
            << stopAfter;
        EXPECT_EQ(fake.read.size(), stopAfter);
    }
}

TEST(GhostReplayBuilder, FirstIsolatedTakesTheFirstResultThatLooksLikeOnePlayer) {
    const QSize size(100, 100);
    const auto withOpaque = [size](int pixels) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        for (int i = 0; i < pixels; ++i)
            image.setPixelColor(i % 100, i / 100, Qt::white);
        return image;
    };
    const struct {
        QImage result;
        bool accepted;
    } cases[] = {
        {withOpaque(2000), true},        {withOpaque(51), true},    {withOpaque(50), false}, // over 0.5 %
        {withOpaque(7490), true},        {withOpaque(7500), false},                          // under 75 %
        {plain(Qt::white, size), false}, {QImage(), false},
    };
    for (const auto& c : cases) {
        const auto got = B::firstIsolated({[&] { return c.result; }});
        EXPECT_EQ(got.has_value(), c.accepted) << c.result.width();
    }
    int calls = 0;
    const auto got = B::firstIsolated({[&]() -> QImage {
                                           ++calls;
                                           throw RenderError("no");
                                       },
                                       [&] {
                                           ++calls;
                                           return withOpaque(3000);
                                       },
                                       [&] {
                                           ++calls;
                                           return withOpaque(1000);
                                       }});
    ASSERT_TRUE(got);
    EXPECT_EQ(calls, 2);
}

TEST(GhostReplayBuilder, TheStoredCameraCarriesAFootFiveSecondsOnWithinOnePercent) {
    // A panning, tilting, zooming camera over textured turf (the pitch-recording fixture); the
    // point of the pitch under the player at frame 0 has its true place at frame 125.
    test::SyntheticMatchOptions o;
    o.frameCount = 126;
    o.fps = 25;
    o.groundTexture = true;
    o.camera = test::SyntheticMatch::movingCamera(QSizeF(1280, 720), {1.6, 0.3}, 0.0003, 0.0001);
    const test::SyntheticMatch match(o);
    const QPointF feet(640, 500);
    const RingTrack track = standing(0, 125);

    Fake fake;
    fake.picture = [&](std::int64_t f) { return match.frame(int(f)); };
    B::Engines engines = fake.engines();
    std::vector<std::int64_t> passed;
    engines.passing = [&](std::int64_t f) -> std::optional<QImage> {
        passed.push_back(f);
        return fake.picture(f);
    };
    RingTrackingJob job;
    const GhostReplayData data = B::build(medium(25), track, job, 1, {}, engines);
    // Each step is matched in one jump: the frames between sampled ones are never read.
    EXPECT_TRUE(passed.empty());
    EXPECT_EQ(fake.read, B::frameList(0, 125, 7));
    const auto first = data.cameraSample(0);
    const auto last = data.cameraSample(125);
    ASSERT_TRUE(first && last);
    ASSERT_EQ(first->epoch, last->epoch);
    const auto carried = GhostReplayTransform{last->values}
                             .multiplied(*GhostReplayTransform{first->values}.inverse())
                             .map({feet.x() / 1280, feet.y() / 720});
    ASSERT_TRUE(carried);
    const QPointF truth = match.cameraAt(125).map(match.cameraAt(0).inverted().map(feet));
    EXPECT_LT(std::hypot(carried->x * 1280 - truth.x(), carried->y * 720 - truth.y()), 0.01 * 1280);
    // The camera really moved: a foot left where it was would be far off.
    EXPECT_GT(std::hypot(feet.x() - truth.x(), feet.y() - truth.y()), 0.05 * 1280);
}

} // namespace ghost_replay_builder_test
} // namespace zb

namespace zb {
namespace ghost_replay_builder_test {

TEST(GhostReplayBuilder, AFastPanIsFollowedThroughTheFramesBetweenSampledOnes) {
    // A 1080p camera panning 6 pixels and tilting 0.8 a frame: over a quarter second the turf's
    // fine detail moves too far to be matched in one jump, frame to frame it does not. Frames
    // reach the builder as the preview reader gives them, at 1280 × 720.
    test::SyntheticMatchOptions o;
    o.width = 1920;
    o.height = 1080;
    o.frameCount = 33;
    o.fps = 30;
    o.players = 0;
    o.ball = false;
    o.groundTexture = true;
    o.camera = test::SyntheticMatch::movingCamera(QSizeF(1920, 1080), {6.0, 0.8}, 0, 0);
    const test::SyntheticMatch match(o);
    const RingTrack track = standing(0, 32);

    Fake fake;
    fake.picture = [&](std::int64_t f) {
        return match.frame(int(f)).scaled(1280, 720, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    B::Engines engines = fake.engines();
    std::vector<std::int64_t> passed;
    engines.passing = [&](std::int64_t f) -> std::optional<QImage> {
        passed.push_back(f);
        fake.read.push_back(f);
        return fake.picture(f);
    };
    RingTrackingJob job;
    const GhostReplayData data = B::build(medium(30), track, job, 1, {}, engines);

    ASSERT_EQ(framesOf(data.camera), B::frameList(0, 32, 8));
    // The frames between two sampled ones are read after the later one, when its jump could not
    // be matched, each once and in order; nothing is kept from one step to the next.
    ASSERT_FALSE(passed.empty());
    std::vector<std::int64_t> followed;
    std::vector<std::int64_t> read;
    const std::vector<std::int64_t> sampled = B::frameList(0, 32, 8);
    for (std::size_t k = 0; k < sampled.size(); ++k) {
        read.push_back(sampled[k]);
        if (k == 0 || std::ranges::find(passed, sampled[k - 1] + 1) == passed.end()) continue;
        for (std::int64_t f = sampled[k - 1] + 1; f < sampled[k]; ++f) {
            followed.push_back(f);
            read.push_back(f);
        }
    }
    EXPECT_EQ(passed, followed);
    EXPECT_EQ(fake.read, read);
    for (const auto& c : data.camera)
        EXPECT_EQ(c.epoch, 0) << c.frame;
    const QPointF feet(960, 800);
    const auto carried =
        GhostReplayTransform{data.camera.back().values}.map({feet.x() / 1920, feet.y() / 1080});
    ASSERT_TRUE(carried);
    const QPointF truth = match.cameraAt(32).map(match.cameraAt(0).inverted().map(feet));
    EXPECT_LT(std::hypot(carried->x * 1920 - truth.x(), carried->y * 1080 - truth.y()), 0.01 * 1920);
    EXPECT_GT(std::hypot(feet.x() - truth.x(), feet.y() - truth.y()), 0.05 * 1920);
}

} // namespace ghost_replay_builder_test
} // namespace zb
