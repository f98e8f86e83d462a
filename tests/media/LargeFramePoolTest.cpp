#include "platform/media/FrameConverter.h"
#include "platform/media/MovieDecoder.h"

#include "support/TestMovies.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace zb::media {
namespace large_frame_pool_test {

// Decoded into large pages, or into pages fitted to each picture and given back now and then while
// decoding, every picture is the one the codec's own buffers give, row for row: a size whose rows
// the codec pads, B-frames decoded out of order on one thread and on four (whose threads ask for
// pictures at once), keyframes every twelve frames.
TEST(LargeFramePool, DecodesTheSamePicturesAsTheCodecsOwnBuffers) {
    for (const QSize size : {QSize(320, 180), QSize(334, 186)}) {
        QTemporaryDir dir;
        const std::string path = dir.filePath("noise.mp4").toStdString();
        test::TestMovieOptions o;
        o.width = size.width();
        o.height = size.height();
        o.frames = 30;
        o.bFrames = 2;
        {
            test::TestMovieWriter writer(path, o);
            std::mt19937 random(3);
            for (int i = 0; i < o.frames; ++i) {
                QImage picture(size, QImage::Format_RGB32);
                for (int y = 0; y < size.height(); ++y)
                    for (int x = 0; x < size.width(); ++x)
                        picture.setPixel(x, y,
                                         qRgb((x + 3 * i) & 255, (y * 2 + i) & 255, int(random() % 64)));
                writer.add(picture);
            }
            writer.finish();
        }
        for (const int threads : {1, 4}) {
            SCOPED_TRACE(testing::Message()
                         << size.width() << " × " << size.height() << ", " << threads << " threads");
            MovieDecoder own(path, {.threads = threads});
            MovieDecoder large(path, {.threads = threads, .largePages = true});
            MovieDecoder fitted(path, {.threads = threads, .releasablePictures = true});
            own.start(0);
            large.start(0);
            fitted.start(0);
            for (int i = 0; i < o.frames; ++i) {
                const AVFrame* a = own.advance(i / 25.0);
                const AVFrame* b = (i % 2 ? large : fitted).advance(i / 25.0);
                (i % 2 ? fitted : large).advance(i / 25.0);
                if (i % 5 == 0) fitted.releaseIdlePictures();
                ASSERT_TRUE(a && b) << "frame " << i;
                ASSERT_EQ(a->format, b->format);
                ASSERT_EQ(a->width, b->width);
                ASSERT_EQ(a->height, b->height);
                for (int plane = 0; plane < 3; ++plane) {
                    const int rows = plane == 0 ? a->height : (a->height + 1) / 2;
                    const int bytes = plane == 0 ? a->width : (a->width + 1) / 2;
                    for (int y = 0; y < rows; ++y)
                        ASSERT_EQ(std::memcmp(a->data[plane] + std::ptrdiff_t(y) * a->linesize[plane],
                                              b->data[plane] + std::ptrdiff_t(y) * b->linesize[plane], bytes),
                                  0)
                            << "frame " << i << ", plane " << plane << ", row " << y;
                }
            }
        }
    }
}

// A picture kept beyond its decoder stays whole until let go, and pictures let go while the
// decoder lives wait for its next request until given back.
TEST(LargeFramePool, KeptPicturesOutliveTheirDecoderAndIdleOnesGoBack) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("index.mp4").toStdString();
    test::writeIndexMovie(path, {});
    FramePtr kept = makeFrame();
    {
        MovieDecoder decoder(path, {.threads = 2, .releasablePictures = true});
        decoder.start(0);
        std::vector<FramePtr> held;
        for (int i = 0; i < 20; ++i) {
            held.push_back(makeFrame());
            ASSERT_EQ(av_frame_ref(held.back().get(), decoder.advance(i / 25.0)), 0);
        }
        const std::size_t holding = decoder.pictureBytesMapped();
        held.clear();
        EXPECT_EQ(decoder.pictureBytesMapped(), holding) << "let go, they wait for the codec";
        decoder.releaseIdlePictures();
        EXPECT_LT(decoder.pictureBytesMapped(), holding / 2);
        ASSERT_EQ(av_frame_ref(kept.get(), decoder.advance(20 / 25.0)), 0);
    }
    FrameConverter converter(1);
    EXPECT_EQ(test::indexShown(converter.convert(*kept, 0, QSize(320, 180))), 20);
}

} // namespace large_frame_pool_test
} // namespace zb::media
