// The real engines on synthetic match clips whose every position is known.

#include "platform/vision/PersonDetector.h"
#include "render/RenderError.h"
#include "support/LanguageScope.h"
#include "support/SyntheticMatch.h"
#include "support/TestMovies.h"
#include "tracking/RingTracker.h"
#include "tracking/TrackingForwardEdit.h"

#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace zb {
namespace tracking_accuracy_test {

constexpr double kFps = 30;

struct Clip {
    QTemporaryDir dir;
    Media media;
};

// Encodes the synthetic clip as a movie the engines read like any imported video.
std::unique_ptr<Clip> encode(const test::SyntheticMatch& match) {
    auto clip = std::make_unique<Clip>();
    const std::string path = clip->dir.filePath("match.mp4").toStdString();
    test::TestMovieOptions options;
    options.width = match.options().width;
    options.height = match.options().height;
    options.rateNumerator = int(kFps);
    options.frames = match.frameCount();
    options.keyframeInterval = 30;
    {
        test::TestMovieWriter writer(path, options);
        for (int i = 0; i < match.frameCount(); ++i)
            writer.add(match.frame(i));
        writer.finish();
    }
    clip->media = Media{
        .id = Uuid::random(), .name = "match", .path = path, .fps = kFps, .frameCount = match.frameCount()};
    return clip;
}

Point canvas(QPointF pixel, const test::SyntheticMatch& m) {
    return {pixel.x() / m.options().width, pixel.y() / m.options().height};
}

// The chest: a third of the way up from the feet to the head.
Point chest(const test::SyntheticPlayer& p, const test::SyntheticMatch& m) {
    return canvas({p.feet.x(), p.feet.y() - 0.7 * p.box.height()}, m);
}

RingTrack track(const Clip& clip, std::int64_t start, std::int64_t end, Point seed, TrackingTarget target) {
    RingTrackingJob job;
    return RingTracker::run(clip.media, start, end, seed, job, std::nullopt, target, {});
}

test::SyntheticMatchOptions pitch(int frames) {
    test::SyntheticMatchOptions o;
    o.width = 640;
    o.height = 360;
    o.frameCount = frames;
    o.fps = kFps;
    o.players = 0;
    o.ball = false;
    return o;
}

TEST(TrackingAccuracy, APlayerIsFollowedThroughAPan) {
    auto options = pitch(91);
    options.panPerFrame = 1.5;
    test::SyntheticMatch match(options);
    match.setRunners({test::SyntheticMatch::straightRunner({250, 250}, {2.2, -0.4}, true),
                      test::SyntheticMatch::straightRunner({480, 150}, {-1.0, 0.3}, false)});
    const auto clip = encode(match);
    const RingTrack t = track(*clip, 0, 90, chest(match.players(0)[0], match), TrackingTarget::player);
    ASSERT_TRUE(t.valid());
    EXPECT_FALSE(t.lost);
    ASSERT_EQ(t.samples.size(), 46u); // frame 0 and every second frame after it
    int close = 0;
    for (const auto& s : t.samples) {
        const auto truth = match.players(int(s.frame))[0];
        const double dx = (s.foot.x - truth.feet.x() / options.width) * options.width;
        const double dy = (s.foot.y - truth.feet.y() / options.height) * options.height;
        if (std::hypot(dx, dy) <= 0.25 * truth.box.height()) ++close;
    }
    EXPECT_GE(close, int(std::ceil(0.95 * t.samples.size()))) << close << " of " << t.samples.size();
}

TEST(TrackingAccuracy, ThePlayerIsKeptWhenAnotherRunsPast) {
    auto options = pitch(61);
    test::SyntheticMatch match(options);
    // The blue player runs across in front of the red one around frame 30.
    match.setRunners({test::SyntheticMatch::straightRunner({260, 220}, {1.2, 0}, true),
                      test::SyntheticMatch::straightRunner({420, 224}, {-4.2, 0}, false)});
    const auto clip = encode(match);
    const RingTrack t = track(*clip, 0, 60, chest(match.players(0)[0], match), TrackingTarget::player);
    ASSERT_TRUE(t.valid());
    ASSERT_GE(t.samples.size(), 2u);
    for (const auto& s : t.samples) {
        const auto players = match.players(int(s.frame));
        const QPointF foot(s.foot.x * options.width, s.foot.y * options.height);
        const double own = std::hypot(foot.x() - players[0].feet.x(), foot.y() - players[0].feet.y());
        const double other = std::hypot(foot.x() - players[1].feet.x(), foot.y() - players[1].feet.y());
        EXPECT_TRUE(own <= 0.25 * players[0].box.height() || own < other)
            << "frame " << s.frame << ": " << own << " from its player, " << other << " from the other";
    }
    // Past the crossing it is still on the red player.
    const auto& last = t.samples.back();
    if (last.frame > 40) {
        const auto truth = match.players(int(last.frame))[0];
        EXPECT_NEAR(last.foot.x * options.width, truth.feet.x(), 0.25 * truth.box.height());
    }
}

// A player near the camera, clicked on the chest, has his feet below the search region around
// the click: the ring must still stand at his feet, not at his shins.
TEST(TrackingAccuracy, ATallPlayersFootIsAtHisFeet) {
    auto options = pitch(61);
    options.width = 1280;
    options.height = 720;
    options.panPerFrame = 2;
    test::SyntheticMatch match(options);
    auto tall = test::SyntheticMatch::straightRunner({520, 500}, {3.2, 0.6}, true);
    tall.height = 0.2 * options.height;
    match.setRunners({tall, test::SyntheticMatch::straightRunner({1000, 320}, {-2.4, 0.4}, false)});
    const auto clip = encode(match);
    const RingTrack t = track(*clip, 0, 60, chest(match.players(0)[0], match), TrackingTarget::player);
    ASSERT_TRUE(t.valid());
    for (const auto& s : t.samples) {
        const QPointF feet = match.players(int(s.frame))[0].feet;
        const double off =
            std::hypot(s.foot.x * options.width - feet.x(), s.foot.y * options.height - feet.y());
        EXPECT_LE(off, 0.1 * tall.height) << "frame " << s.frame;
    }
    EXPECT_FALSE(t.lost);
    EXPECT_EQ(t.samples.size(), 31u);
}

// Re-tracking after a correction starts from the body box the track last had; one a pixel
// across cannot be followed, and the status line must say so in the user's language.
TEST(TrackingAccuracy, ReTrackingFromABoxTooSmallToFollowSaysThePlayerWasNotDetected) {
    test::SyntheticMatch match(pitch(7));
    const auto clip = encode(match);
    const TrackingRunRequest request{.media = clip->media,
                                     .start = 0,
                                     .end = 6,
                                     // A box of 0.77 × 0.43 pixels of the 640 × 360 frame
                                     // inside pixel (320, 216).
                                     .anchor = {0.500756, 0.602222},
                                     .dimensions = NormalizedRect{0, 0, 0.0012, 0.0012},
                                     .target = TrackingTarget::player};
    for (const auto language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        test::LanguageScope scope(language);
        RingTrackingJob job;
        try {
            TrackingForwardEdit::run(request, job, {});
            FAIL() << "a box under two pixels was followed";
        } catch (const RenderError& e) {
            EXPECT_STREQ(
                e.what(),
                language == DisplayLanguage::en
                    ? "Could not detect the player. Move a few frames and click the chest again."
                    : "選手を認識できませんでした。少し前後のフレームで胸をクリックし直してください");
        }
    }
}

TEST(TrackingAccuracy, TheBallIsFollowedThroughAPanAndALostBallEndsTheTrack) {
    auto options = pitch(61);
    options.width = 960;
    options.height = 540;
    options.ball = true;
    options.panPerFrame = 2;
    options.ballHiddenFrom = 45;
    test::SyntheticMatch match(options);
    const auto clip = encode(match);
    const RingTrack t = track(*clip, 0, 60, canvas(match.ball(0), match), TrackingTarget::ball);
    ASSERT_TRUE(t.valid());
    EXPECT_TRUE(t.lost);
    ASSERT_GE(t.samples.size(), 40u);
    EXPECT_LT(t.samples.back().frame, 45 + 2); // it stops soon after the ball is gone
    EXPECT_TRUE(t.lastBox);
    int close = 0, counted = 0;
    for (const auto& s : t.samples) {
        if (s.frame >= 45) continue;
        ++counted;
        const QPointF truth = match.ball(int(s.frame));
        const double d =
            std::hypot(s.foot.x * options.width - truth.x(), s.foot.y * options.height - truth.y());
        if (d <= 2 * match.ballRadius()) ++close;
        EXPECT_FALSE(s.bodyBox);
    }
    EXPECT_GE(close, int(std::ceil(0.95 * counted))) << close << " of " << counted;
}

TEST(TrackingAccuracy, PlainGrassIsNoBall) {
    auto options = pitch(3);
    test::SyntheticMatch match(options);
    const auto clip = encode(match);
    try {
        track(*clip, 0, 2, {0.85, 0.3}, TrackingTarget::ball); // mid-stripe, away from lines
        FAIL() << "a ball was found on plain grass";
    } catch (const RenderError& e) {
        EXPECT_STREQ(
            e.what(),
            "ボールを判別できませんでした。ボールがはっきり見えるフレームで、中心をクリックし直してください");
    }
}

TEST(PersonDetector, FindsADrawnPlayerInTheRegionAroundAClick) {
    // What the player tracker hands the detector: the region around a click on the chest,
    // redrawn 768 pixels high.
    auto options = pitch(1);
    test::SyntheticMatch match(options);
    match.setRunners({test::SyntheticMatch::straightRunner({320, 300}, {0, 0}, true)});
    const QImage frame = match.frame(0);
    const auto player = match.players(0)[0];
    const Point click = chest(player, match);
    const QRect region(int((click.x - 0.06) * 640), int((click.y - 0.10) * 360), int(0.12 * 640),
                       int(0.22 * 360));
    QImage redrawn(int(region.width() * 768.0 / region.height()), 768, QImage::Format_RGB32);
    {
        QPainter p(&redrawn);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(redrawn.rect()), frame, QRectF(region));
    }
    const auto found = vision::defaultPersonDetector()->detect(redrawn, redrawn.rect());
    ASSERT_FALSE(found.empty());
    // The click, in the redrawn region with the origin at the bottom left.
    const QPointF at((click.x * 640 - region.x()) / region.width(),
                     1 - (click.y * 360 - region.y()) / region.height());
    bool hit = false;
    for (const auto& d : found)
        hit = hit || (d.box.adjusted(-0.008, -0.008, 0.008, 0.008).contains(at) && d.confidence >= 0.4);
    EXPECT_TRUE(hit);
}

} // namespace tracking_accuracy_test
} // namespace zb
