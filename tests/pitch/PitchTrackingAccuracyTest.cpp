// The pitch tracker on synthetic match clips whose camera moves by a known homography every
// frame: the tracked polygon is compared with where the camera really put its corners.

#include "pitch/PitchSpaceTracker.h"
#include "pitch/PitchTrackingRaster.h"
#include "store/AnalysisJob.h"
#include "support/SyntheticMatch.h"
#include "support/TestMovies.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <opencv2/calib3d.hpp>

#include <cmath>
#include <memory>

namespace zb {
namespace pitch_tracking_accuracy_test {

constexpr double kFps = 25;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kTenSeconds = 250;

struct Clip {
    QTemporaryDir dir;
    Media media;
    std::unique_ptr<test::SyntheticMatch> match;
};

// A pan to the right (400 pixels over ten seconds) with a slow tilt, a slight zoom-in and a turn of the view
// over ground with real turf detail; players run across it. With `cutAt`, the camera jumps to another part of
// the pitch from that frame on, as a cut to another view does.
test::SyntheticMatchOptions panning(int frames, int cutAt = -1) {
    test::SyntheticMatchOptions o;
    o.width = kWidth;
    o.height = kHeight;
    o.frameCount = frames;
    o.fps = kFps;
    o.groundTexture = true;
    const auto camera =
        test::SyntheticMatch::movingCamera(QSizeF(kWidth, kHeight), {1.6, 0.3}, 0.0003, 0.0001);
    o.camera = [camera, cutAt](int i) {
        if (cutAt >= 0 && i >= cutAt) return QTransform::fromTranslate(1500, -900) * camera(i);
        return camera(i);
    };
    return o;
}

std::unique_ptr<Clip> encode(test::SyntheticMatchOptions options) {
    auto clip = std::make_unique<Clip>();
    clip->match = std::make_unique<test::SyntheticMatch>(options);
    const std::string path = clip->dir.filePath("match.mp4").toStdString();
    test::TestMovieOptions movie;
    movie.width = options.width;
    movie.height = options.height;
    movie.rateNumerator = int(kFps);
    movie.frames = options.frameCount;
    movie.keyframeInterval = 50;
    movie.bFrames = 2;
    {
        test::TestMovieWriter writer(path, movie);
        for (int i = 0; i < options.frameCount; ++i)
            writer.add(clip->match->frame(i));
        writer.finish();
    }
    clip->media = Media{
        .id = Uuid::random(), .name = "match", .path = path, .fps = kFps, .frameCount = options.frameCount};
    return clip;
}

const Clip& tenSeconds() {
    static const auto clip = encode(panning(kTenSeconds + 1));
    return *clip;
}

// A quadrilateral on the grass of the first frame, in pitch coordinates (frame pixels there).
const std::vector<QPointF> kQuad{{420, 300}, {860, 290}, {930, 560}, {360, 580}};

std::vector<Point> truth(const test::SyntheticMatch& match, int frame) {
    std::vector<Point> result;
    const QTransform camera = match.cameraAt(frame);
    for (const QPointF& p : kQuad) {
        const QPointF q = camera.map(p);
        result.push_back({q.x() / kWidth, q.y() / kHeight});
    }
    return result;
}

// The largest distance of a tracked corner from the truth over all samples, in frame widths
// (the canvas is 16:9 like the frame, so a canvas unit across is a frame width).
double worstError(const PitchSpaceTrack& track, const test::SyntheticMatch& match) {
    double worst = 0;
    for (const auto& s : track.samples) {
        const auto expected = truth(match, int(s.frame));
        for (std::size_t i = 0; i < expected.size(); ++i)
            worst = std::max(worst, std::hypot(s.points[i].x - expected[i].x,
                                               (s.points[i].y - expected[i].y) * kHeight / kWidth));
    }
    return worst;
}

TEST(PitchTrackingAccuracy, AQuadrilateralStaysOnTheGrassForTenSecondsForwards) {
    const Clip& clip = tenSeconds();
    RingTrackingJob job;
    PitchSpaceTracker::Stages stages;
    const auto track =
        PitchSpaceTracker::run(clip.media, 0, kTenSeconds, truth(*clip.match, 0), job, {}, &stages);
    EXPECT_FALSE(track.lost);
    ASSERT_EQ(track.samples.back().frame, kTenSeconds);
    EXPECT_EQ(track.samples.size(), 126u); // every second frame at 25 fps
    EXPECT_LT(worstError(track, *clip.match), 0.01);
    // The B-frames between analysed frames that nothing refers to are never decoded.
    EXPECT_LT(stages.picturesDecoded, kTenSeconds + 1);
    EXPECT_GE(stages.picturesDecoded, int(track.samples.size()));
}

TEST(PitchTrackingAccuracy, AQuadrilateralStaysOnTheGrassForTenSecondsBackwards) {
    const Clip& clip = tenSeconds();
    RingTrackingJob job;
    PitchSpaceTracker::Stages stages;
    const auto track =
        PitchSpaceTracker::run(clip.media, kTenSeconds, 0, truth(*clip.match, kTenSeconds), job, {}, &stages);
    EXPECT_FALSE(track.lost);
    ASSERT_EQ(track.samples.front().frame, 0);
    EXPECT_EQ(track.samples.back().frame, kTenSeconds);
    EXPECT_LT(worstError(track, *clip.match), 0.01);
    // Backwards ten seconds are decoded once, forwards from one seek, without the B-frames
    // between analysed frames that nothing refers to.
    EXPECT_EQ(stages.decodersOpened, 1);
    EXPECT_LT(stages.picturesDecoded, kTenSeconds + 1);
    EXPECT_GE(stages.picturesDecoded, int(track.samples.size()));
}

TEST(PitchTrackingAccuracy, ACutToAnotherViewEndsTheTrackLost) {
    const auto clip = encode(panning(61, 40));
    RingTrackingJob job;
    const auto track = PitchSpaceTracker::run(clip->media, 0, 60, truth(*clip->match, 0), job, {});
    EXPECT_TRUE(track.lost);
    EXPECT_EQ(track.samples.back().frame, 38);
    EXPECT_EQ(track.requestedEnd, 60);
    EXPECT_LT(worstError(track, *clip->match), 0.01);
}

// OpenCV's own RANSAC fit of the same matches lands on the same mapping.
TEST(PitchTrackingAccuracy, TheRobustFitAgreesWithAnIndependentRansac) {
    // Without runners every match either follows the ground or is plainly wrong; players moving
    // by a few pixels would let two consensus searches settle on different compromises.
    auto options = panning(8);
    options.players = 0;
    const test::SyntheticMatch match(options);
    const PitchTrackingRaster a(match.frame(0), 768), b(match.frame(6), 768);
    const QRectF region(0.1, 0.1, 0.8, 0.8);
    const auto matches = a.matches(b, region, nullptr);
    ASSERT_TRUE(matches);
    ASSERT_GE(matches->size(), 20u);
    const auto ours = PitchHomography::robust(*matches, a.matchThreshold());
    ASSERT_TRUE(ours);
    std::vector<cv::Point2d> from, to;
    for (const auto& m : *matches) {
        from.emplace_back(m.from.x, m.from.y);
        to.emplace_back(m.to.x, m.to.y);
    }
    const cv::Mat theirs = cv::findHomography(from, to, cv::RANSAC, a.matchThreshold());
    ASSERT_FALSE(theirs.empty());
    // Compared where the matches are; beyond them both extrapolate.
    for (const Point p :
         {Point{0.3, 0.3}, Point{0.7, 0.3}, Point{0.7, 0.7}, Point{0.3, 0.7}, Point{0.5, 0.5}}) {
        const auto mine = ours->apply(p);
        ASSERT_TRUE(mine);
        const cv::Mat v = theirs * (cv::Mat_<double>(3, 1) << p.x, p.y, 1);
        const double x = v.at<double>(0) / v.at<double>(2), y = v.at<double>(1) / v.at<double>(2);
        EXPECT_NEAR(mine->x, x, 1.0 / 768); // one raster pixel
        EXPECT_NEAR(mine->y, y, 1.0 / 432);
    }
}

} // namespace pitch_tracking_accuracy_test
} // namespace zb
