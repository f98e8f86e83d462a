#include "platform/media/PlaneShrink.h"

#include "pitch/PitchTrackingRaster.h"
#include "support/SyntheticMatch.h"
#include "support/TestMovies.h"
#include "tracking/TrackingFrames.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace zb {
namespace plane_shrink_test {

// The pitch raster's grass rule on one 32-bit pixel.
bool grassy(const uchar* p) {
    const double b = p[0], g = p[1], r = p[2];
    return 0.96 * r < g && 1.12 * b < g && g >= 29;
}

// Scaled straight from the decoded planes, a frame is the converter's picture (fitted into
// 1280 × 720) shrunk by area to the raster's width, to within the converter's fixed-point
// rounding: on textured grass with lines, shade and players, every channel's mean within a third
// of a level, all but one pixel in a thousand (on sharp edges) within two levels, and the grass
// rule deciding the same for all but one in a thousand. Two steps (1080p), one step (720p) and a
// frame smaller than the fitted size (540p) alike.
TEST(PlaneShrink, GivesTheConvertedPictureShrunkByArea) {
    for (const QSize size : {QSize(1920, 1080), QSize(1280, 720), QSize(960, 540)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " × " << size.height());
        test::SyntheticMatchOptions o;
        o.width = size.width();
        o.height = size.height();
        o.frameCount = 2;
        o.groundTexture = true;
        o.stadiumShade = true;
        const test::SyntheticMatch match(o);
        QTemporaryDir dir;
        const std::string path = dir.filePath("match.mp4").toStdString();
        test::TestMovieOptions movie;
        movie.width = o.width;
        movie.height = o.height;
        movie.frames = o.frameCount;
        {
            test::TestMovieWriter writer(path, movie);
            for (int i = 0; i < o.frameCount; ++i)
                writer.add(match.frame(i));
            writer.finish();
        }
        const Media media{.id = Uuid::random(), .name = "match", .path = path, .fps = 25, .frameCount = 2};
        const QSize fitted(1280, 720);

        TrackingFrames converted(media, fitted);
        const auto image = converted.frame(1);
        ASSERT_TRUE(image);
        const QImage expected = PitchTrackingRaster::shrunk(*image, 768);

        TrackingFrames decoded(media, fitted);
        int rotation = -1;
        const AVFrame* picture = decoded.picture(1, rotation);
        ASSERT_TRUE(picture);
        EXPECT_EQ(rotation, 0);
        ASSERT_TRUE(media::PlaneShrink::handles(*picture));
        media::PlaneShrink shrink;
        QImage shrunk;
        shrink.shrink(*picture, fitted, PitchTrackingRaster::sizeFor(image->size(), 768), shrunk);
        ASSERT_EQ(shrunk.size(), expected.size());

        double sums[3] = {0, 0, 0};
        int far = 0, grassDiffers = 0;
        const int count = shrunk.width() * shrunk.height();
        for (int y = 0; y < shrunk.height(); ++y)
            for (int x = 0; x < shrunk.width(); ++x) {
                const uchar* a = shrunk.constScanLine(y) + 4 * x;
                const uchar* b = expected.constScanLine(y) + 4 * x;
                EXPECT_EQ(a[3], 255);
                for (int c = 0; c < 3; ++c) {
                    sums[c] += a[c] - b[c];
                    if (std::abs(a[c] - b[c]) > 2) ++far;
                }
                grassDiffers += grassy(a) != grassy(b);
            }
        for (int c = 0; c < 3; ++c)
            EXPECT_LT(std::abs(sums[c] / count), 0.3) << "channel " << c;
        EXPECT_LT(far, count / 1000);
        EXPECT_LT(grassDiffers, count / 1000);
    }
}

// Converted eight pixels at a time, the picture is the same to the byte as converted one by one:
// odd and even sizes (a partial last group, chroma planes rounded up), scaled by area, enlarged in
// chroma, limited and full range, on noise that leaves no two pixels alike.
TEST(PlaneShrink, WideConversionGivesTheSameBytesAsOneAtATime) {
    struct Case {
        QSize frame, via, size;
        AVPixelFormat format;
    };
    const Case cases[] = {
        {{1920, 1080}, {1280, 720}, {768, 432}, AV_PIX_FMT_YUV420P},
        {{1917, 1079}, {1280, 720}, {767, 431}, AV_PIX_FMT_YUV420P},
        {{1281, 721}, {1280, 720}, {765, 429}, AV_PIX_FMT_YUVJ420P},
        {{639, 359}, {1280, 720}, {621, 349}, AV_PIX_FMT_YUV420P},
        {{13, 9}, {1280, 720}, {5, 3}, AV_PIX_FMT_YUVJ420P},
    };
    std::mt19937 random(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame.width() << " × " << c.frame.height() << " to "
                                        << c.size.width() << " × " << c.size.height());
        media::FramePtr frame = media::makeFrame();
        frame->format = c.format;
        frame->width = c.frame.width();
        frame->height = c.frame.height();
        ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane == 0 ? frame->height : (frame->height + 1) / 2;
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < frame->linesize[plane]; ++x)
                    frame->data[plane][y * frame->linesize[plane] + x] = std::uint8_t(random());
        }
        ASSERT_TRUE(media::PlaneShrink::handles(*frame));
        QImage wide, one;
        media::PlaneShrink(media::PlaneShrink::Lanes::widest).shrink(*frame, c.via, c.size, wide);
        media::PlaneShrink(media::PlaneShrink::Lanes::one).shrink(*frame, c.via, c.size, one);
        ASSERT_EQ(wide.size(), c.size);
        EXPECT_EQ(wide, one);
    }
}

} // namespace plane_shrink_test
} // namespace zb
