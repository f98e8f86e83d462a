// Frame n is the frame on screen at n / fps: the same frame whichever path reads it and the one
// the ffmpeg command line extracts with select=eq(n,N).
#include "support/TestMovies.h"

#include "platform/media/FrameGenerator.h"
#include "platform/media/MovieProbe.h"
#include "render/FrameReader.h"
#include "render/SequentialFrames.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace zb {
namespace frame_identity_test {

struct Clip {
    const char* name;
    int num;
    int den;
    int frames;
    int bFrames;
    double start;
    int rotation;
    const char* format;
};

const Clip kClips[] = {
    {"25.mp4", 25, 1, 40, 0, 0, 0, "mp4"},
    {"2997-bframes.mp4", 30000, 1001, 45, 3, 0, 0, "mp4"},
    {"5994-bframes.mp4", 60000, 1001, 60, 2, 0, 0, "mp4"},
    {"late-start.mp4", 25, 1, 40, 2, 1.52, 0, "mp4"},
    {"rotated.mp4", 25, 1, 30, 2, 0, 90, "mp4"},
    // QuickTime files open from their header alone: the reordering of three B-frames in a row and a
    // late first frame come from its index, not from frames decoded while opening.
    {"late-bframes.mov", 30000, 1001, 45, 3, 0.4, 0, "mov"},
    // Matroska rounds the 29.97 fps times to milliseconds, some of them up past n / fps.
    {"2997-ms.mkv", 30000, 1001, 45, 2, 0, 0, "matroska"},
    // A transport stream keeps no index: seeks search its timestamps.
    {"25-bframes.ts", 25, 1, 40, 3, 0, 0, "mpegts"},
};

std::string write(const QTemporaryDir& dir, const Clip& clip) {
    test::TestMovieOptions o;
    o.rateNumerator = clip.num;
    o.rateDenominator = clip.den;
    o.frames = clip.frames;
    o.bFrames = clip.bFrames;
    o.keyframeInterval = 12;
    o.startSeconds = clip.start;
    o.rotation = clip.rotation;
    o.format = clip.format;
    const std::string path = dir.filePath(clip.name).toStdString();
    test::writeIndexMovie(path, o);
    return path;
}

Media mediaOf(const std::string& path) {
    const media::MovieInfo info = media::probeMovie(path);
    Media m;
    m.id = Uuid::random();
    m.path = path;
    m.fps = info.fps;
    m.frameCount = info.frameCount;
    return m;
}

// Mean absolute difference per channel of two images of one size.
double difference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            sum +=
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * x.width() * x.height());
}

TEST(FrameIdentity, EveryPathReadsTheFrameTheFfmpegCommandLineExtracts) {
    if (!test::ffmpegAvailable()) GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir dir;
    for (const Clip& clip : kClips) {
        SCOPED_TRACE(clip.name);
        const std::string path = write(dir, clip);
        const Media media = mediaOf(path);
        ASSERT_EQ(media.frameCount, clip.frames);
        const int last = clip.frames - 1;
        const int probes[] = {last, 0, clip.frames / 2, 1, last - 1, 13, 2};

        Segment whole;
        whole.mediaID = media.id;
        whole.endFrame = media.frameCount;
        SequentialFrames sequential(media, whole, {1920, 1080});
        std::vector<QImage> inOrder;
        for (int n = 0; n < clip.frames; ++n)
            inOrder.push_back(sequential.frame(n / media.fps));

        FrameReader reader(false, nullptr);
        const auto references = test::ffmpegFrames(path, {std::begin(probes), std::end(probes)});
        for (const int n : probes) {
            SCOPED_TRACE(n);
            ASSERT_TRUE(references.count(n));
            const QImage* reference = &references.at(n);
            ASSERT_EQ(test::indexShown(*reference, clip.rotation), n);

            const QImage random = *reader.frame(media, n, true);
            EXPECT_EQ(test::indexShown(random, clip.rotation), n);
            ASSERT_EQ(random.size(), reference->size());
            EXPECT_LT(difference(random, *reference), 6);
            EXPECT_EQ(random.format(), QImage::Format_ARGB32_Premultiplied);
            EXPECT_EQ(test::indexShown(inOrder[n], clip.rotation), n);
        }
        for (int n = 0; n < clip.frames; ++n)
            EXPECT_EQ(test::indexShown(inOrder[n], clip.rotation), n) << n;
    }
}

TEST(FrameIdentity, RandomAccessFindsEveryFrameGoingBackwardsAndJumping) {
    QTemporaryDir dir;
    for (const Clip& clip : kClips) {
        SCOPED_TRACE(clip.name);
        const std::string path = write(dir, clip);
        media::FrameGenerator generator(path);
        // Thumbnails skip the deblocking filter but still show exactly the frame asked for.
        media::FrameGenerator thumbnails(path, media::DecoderOptions{.thumbnails = true});
        const double fps = generator.info().fps;
        for (int n = clip.frames - 1; n >= 0; --n) {
            EXPECT_EQ(test::indexShown(generator.image(n / fps, {1920, 1080}), clip.rotation), n) << n;
            EXPECT_EQ(test::indexShown(thumbnails.image(n / fps, {240, 135}), clip.rotation), n) << n;
        }
        // Forward steps of all sizes, crossing keyframes and the end.
        int n = 0;
        for (int step : {1, 1, 2, 5, 11, 12, 13, 1, 3}) {
            n = std::min(n + step, clip.frames - 1);
            EXPECT_EQ(test::indexShown(generator.image(n / fps, {1920, 1080}), clip.rotation), n) << n;
        }
    }
}

TEST(FrameIdentity, PlaybackAtFrameTimesShowsThoseFrames) {
    QTemporaryDir dir;
    for (const Clip& clip : kClips) {
        SCOPED_TRACE(clip.name);
        const Media media = mediaOf(write(dir, clip));
        FrameReader reader(true, nullptr);
        for (int n = 0; n < clip.frames; ++n)
            EXPECT_EQ(test::indexShown(*reader.playbackFrame(media, n / media.fps), clip.rotation), n) << n;
        // Halfway between frames the earlier one is still on screen.
        FrameReader other(true, nullptr);
        for (int n = 0; n + 1 < clip.frames; n += 3)
            EXPECT_EQ(test::indexShown(*other.playbackFrame(media, (n + 0.5) / media.fps), clip.rotation), n)
                << n;
    }
}

} // namespace frame_identity_test
} // namespace zb
