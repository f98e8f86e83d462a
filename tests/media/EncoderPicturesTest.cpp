#include "platform/media/EncoderPictures.h"

#include "platform/media/FrameConverter.h"
#include "platform/media/PlaneTwoThirds.h"

#include <QPainter>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace zb {
namespace encoder_pictures_test {

// A full HD picture of smooth colour: hue across, brightness down, with bright saturated and dark
// patches, as decoded (planar 4:2:0, limited range, BT.709) by FFmpeg's own conversion.
QImage smoothPicture(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y,
                           QColor::fromHsvF(double(x) / size.width(), 0.3 + 0.7 * y / size.height(),
                                            0.1 + 0.9 * (size.height() - y) / size.height())
                               .rgb());
    QPainter painter(&image);
    painter.fillRect(QRect(64, 64, 64, 64), Qt::red);
    painter.fillRect(QRect(160, 64, 64, 64), Qt::white);
    painter.fillRect(QRect(256, 64, 64, 64), Qt::black);
    painter.fillRect(QRect(352, 64, 64, 64), QColor(40, 200, 60));
    return image;
}

// FFmpeg's own conversion of a full-colour picture into the encoder's form.
media::FramePtr ffmpegPicture(const QImage& image) {
    const int w = image.width(), h = image.height();
    media::FramePtr picture = media::encoderPicture(w, h);
    media::ScaleContextPtr scaler(sws_getContext(w, h, AV_PIX_FMT_BGRA, w, h, AV_PIX_FMT_YUV420P,
                                                 SWS_BILINEAR, nullptr, nullptr, nullptr));
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(scaler.get(), coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
    // At an odd size FFmpeg reads one column and one row past the picture for the last colour
    // difference: they repeat the picture's last ones, as our conversion takes them, instead of
    // whatever memory lies there.
    QImage padded(w + 1, h + 1, image.format());
    for (int y = 0; y <= h; ++y)
        for (int x = 0; x <= w; ++x)
            padded.setPixel(x, y, image.pixel(std::min(x, w - 1), std::min(y, h - 1)));
    const std::uint8_t* planes[1] = {padded.constBits()};
    const int strides[1] = {int(padded.bytesPerLine())};
    sws_scale(scaler.get(), planes, strides, 0, h, picture->data, picture->linesize);
    return picture;
}

// The largest difference between two pictures' values in plane `plane`, within `area` (in luma
// pixels; none for all of it) or outside it.
int largestDifference(const AVFrame& a, const AVFrame& b, int plane, QRect area = {}, bool inside = true) {
    const int shift = plane == 0 ? 0 : 1;
    const int w = (a.width + shift) >> shift, h = (a.height + shift) >> shift;
    int largest = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!area.isNull() && area.contains(x << shift, y << shift) != inside) continue;
            largest = std::max(largest, std::abs(int(a.data[plane][y * a.linesize[plane] + x]) -
                                                 int(b.data[plane][y * b.linesize[plane] + x])));
        }
    return largest;
}

TEST(EncoderPictures, ConvertFullColourAsFFmpegDoes) {
    for (const QSize size : {QSize(1280, 720), QSize(321, 181)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        const QImage image = smoothPicture(size);
        const media::FramePtr reference = ffmpegPicture(image);
        const media::FramePtr ours = media::encoderPicture(size.width(), size.height());
        media::toEncoderPicture(image, *ours);
        EXPECT_LE(largestDifference(*ours, *reference, 0), 1);
        // Colour differences are made of 2 × 2 blocks; FFmpeg's filter reaches a little wider and
        // sits a little to the left, which shows at the sharp edges of the patches and, by a few
        // levels, where the hue turns fast.
        const QRect edges(60, 60, 360, 72);
        for (int plane : {1, 2}) {
            EXPECT_LE(largestDifference(*ours, *reference, plane, edges, false), 3) << plane;
            for (int x : {64, 160, 256, 352})
                EXPECT_LE(largestDifference(*ours, *reference, plane, QRect(x + 4, 68, 56, 56)), 1) << plane;
        }
    }
}

TEST(EncoderPictures, PixelsNothingWasDrawnOverKeepTheValuesRead) {
    // The source picture as read: scaled from full HD in the encoder's form.
    const media::FramePtr decoded = ffmpegPicture(smoothPicture({1920, 1080}));
    media::EncoderPictureScaler scaler;
    const media::FramePtr read = scaler.scale(*decoded, {1280, 720});
    ASSERT_TRUE(media::inEncoderColours(*decoded));

    const QImage image = media::encoderPictureImage(*read);
    ASSERT_EQ(image.size(), QSize(1280, 720));
    QImage frame = image.copy();
    // Drawn over at odd places, inside pieces of 16 × 2 pixels that are made again.
    const QRect drawn(101, 51, 37, 9);
    QPainter(&frame).fillRect(drawn, QColor(255, 128, 0));
    const QRect blocks(100, 50, 38, 10); // the colour differences' 2 × 2 blocks it touches

    const media::FramePtr kept = media::encoderPicture(1280, 720);
    media::toEncoderPicture(frame, *kept, &image, read.get());
    const media::FramePtr converted = media::encoderPicture(1280, 720);
    media::toEncoderPicture(frame, *converted);
    for (int plane : {0, 1, 2}) {
        SCOPED_TRACE(plane);
        const QRect area = plane == 0 ? drawn : blocks;
        EXPECT_EQ(largestDifference(*kept, *read, plane, area, false), 0);
        // What was drawn is there as converted, but for the rounding of the picture under it.
        EXPECT_LE(largestDifference(*kept, *converted, plane, area), 3);
        // The round trip through full colour does not give the values read back everywhere.
        EXPECT_GT(largestDifference(*converted, *read, plane, area, false), 0);
    }
    EXPECT_GT(largestDifference(*kept, *read, 0, drawn), 30);
}

TEST(EncoderPictures, AScaledPictureIsRefilledOnlyOnceNobodyHoldsIt) {
    // Pictures go down the export's stages while the next are read: one still held keeps its
    // pixels, and one let go is refilled rather than made anew.
    QImage dark = smoothPicture({640, 360});
    dark.fill(QColor(20, 20, 20));
    QImage light = dark;
    light.fill(QColor(230, 230, 230));
    const media::FramePtr darkSource = ffmpegPicture(dark), lightSource = ffmpegPicture(light);
    media::EncoderPictureScaler scaler;
    media::FramePtr first = scaler.scale(*darkSource, {320, 180});
    const std::uint8_t* firstPixels = first->data[0];
    const int darkLuma = first->data[0][0];
    const media::FramePtr second = scaler.scale(*lightSource, {320, 180});
    EXPECT_NE(second->data[0], firstPixels);
    EXPECT_EQ(first->data[0][90 * first->linesize[0] + 160], darkLuma) << "the held picture is untouched";
    EXPECT_GT(second->data[0][0], darkLuma + 100);
    first.reset();
    const media::FramePtr third = scaler.scale(*lightSource, {320, 180});
    EXPECT_EQ(third->data[0], firstPixels) << "the picture let go is refilled";
    EXPECT_EQ(largestDifference(*third, *second, 0), 0);
    // Another size gets pictures of its own.
    EXPECT_EQ(scaler.scale(*lightSource, {160, 90})->width, 160);
}

// A darkness over `pixels` (the whole 720p frame unless told) but a box around a hole at odd
// places, laid in full colour as the composition lays it.
media::Darkening darknessWithAHole(QRect pixels = QRect(0, 0, 1280, 720),
                                   QRect kept = QRect(301, 201, 99, 77)) {
    media::Darkening darkness;
    darkness.pixels = pixels;
    darkness.kept = kept;
    darkness.alpha = 140;
    darkness.fullColour = [pixels = darkness.pixels, kept = darkness.kept, alpha = darkness.alpha](
                              const std::uint32_t* from, std::uint32_t* row, int x0, int n, int y) {
        for (int x = x0; x < x0 + n; ++x) {
            const QRgb p = from[x - x0];
            const bool dark = pixels.contains(x, y) && !kept.contains(x, y);
            const auto scaled = [&](int c) { return dark ? (c * int(255 - alpha) + 127) / 255 : c; };
            row[x] = qRgb(scaled(qRed(p)), scaled(qGreen(p)), scaled(qBlue(p)));
        }
    };
    return darkness;
}

TEST(EncoderPictures, PixelsOnlyDarkenedAreTheValuesReadScaledTowardsBlack) {
    const media::FramePtr decoded = ffmpegPicture(smoothPicture({1920, 1080}));
    media::EncoderPictureScaler scaler;
    const media::FramePtr read = scaler.scale(*decoded, {1280, 720});
    const QImage image = media::encoderPictureImage(*read);

    // The darkness with its hole, and a patch drawn inside the darkness; the darkness over the
    // whole frame, or over a part of it whose edges and whose hole's edges split pairs of rows
    // and pieces, or whose hole reaches past it.
    const struct {
        QRect pixels, kept;
    } cases[] = {{{0, 0, 1280, 720}, {301, 201, 99, 77}},
                 {{37, 51, 1001, 533}, {301, 201, 99, 77}},
                 {{48, 50, 1000, 600}, {32, 200, 112, 64}},
                 {{0, 1, 1280, 718}, {1200, 600, 200, 200}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.pixels.x() << "," << c.pixels.y() << " " << c.kept.x() << "," << c.kept.y());
        const media::Darkening darkness = darknessWithAHole(c.pixels, c.kept);
        QImage frame(image.size(), image.format());
        for (int y = 0; y < frame.height(); ++y)
            darkness.fullColour(reinterpret_cast<const std::uint32_t*>(image.constScanLine(y)),
                                reinterpret_cast<std::uint32_t*>(frame.scanLine(y)), 0, frame.width(), y);
        const QRect drawn(701, 401, 37, 9);
        QPainter(&frame).fillRect(drawn, QColor(255, 128, 0));

        const media::FramePtr ours = media::encoderPicture(1280, 720);
        media::toEncoderPicture(frame, *ours, &image, read.get(), &darkness);
        const media::FramePtr converted = media::encoderPicture(1280, 720);
        media::toEncoderPicture(frame, *converted);
        // The hole and what lies outside the darkness are the values read; the pieces of their
        // edges, partly darkened, are converted.
        const QRect hole = darkness.kept.adjusted(16, 2, -16, -2);
        const QRect edge = darkness.kept.adjusted(-16, -2, 16, 2);
        const QRect inside = darkness.pixels.adjusted(16, 2, -16, -2);
        const QRect outside = darkness.pixels.adjusted(-16, -2, 16, 2);
        const QRect blocks = drawn.adjusted(-16, -2, 16, 2);
        const double keep = (255 - darkness.alpha) / 255.0;
        for (int plane : {0, 1, 2}) {
            SCOPED_TRACE(plane);
            EXPECT_EQ(largestDifference(*ours, *read, plane, hole), 0);
            // Elsewhere in the darkness luma is scaled towards 16, black in limited range, by the share
            // the darkness keeps, and colour differences towards 128.
            const int shift = plane == 0 ? 0 : 1;
            const double centre = plane == 0 ? 16 : 128;
            double largest = 0;
            int unread = 0;
            for (int y = 0; y < (720 >> shift); ++y)
                for (int x = 0; x < (1280 >> shift); ++x) {
                    const QPoint at(x << shift, y << shift);
                    const double was = read->data[plane][y * read->linesize[plane] + x];
                    const double is = ours->data[plane][y * ours->linesize[plane] + x];
                    if (!outside.contains(at)) unread += is != was;
                    if (edge.contains(at) || blocks.contains(at) || !inside.contains(at)) continue;
                    largest = std::max(largest, std::abs(is - (centre + keep * (was - centre))));
                }
            EXPECT_LE(largest, 0.51);
            EXPECT_EQ(unread, 0);
            // What was drawn is there as converted, but for the rounding of the picture under it.
            EXPECT_LE(largestDifference(*ours, *converted, plane, drawn.adjusted(-1, -1, 1, 1)), 3);
        }
        EXPECT_GT(largestDifference(*ours, *read, 0, drawn), 30);
    }
}

// Told where the frame was drawn over, the rest is taken from the values read (darkened where the
// darkness falls) without a look at the frame there: a stray change outside is not seen, and what
// lies inside comes out as without being told.
TEST(EncoderPictures, PiecesOutsideWhatWasDrawnAreTakenAsRead) {
    const media::FramePtr decoded = ffmpegPicture(smoothPicture({1920, 1080}));
    media::EncoderPictureScaler scaler;
    const media::FramePtr read = scaler.scale(*decoded, {1280, 720});
    const QImage image = media::encoderPictureImage(*read);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "darkened" : "plain");
        const media::Darkening darkness = darknessWithAHole();
        QImage frame = image.copy();
        if (dark)
            for (int y = 0; y < frame.height(); ++y)
                darkness.fullColour(reinterpret_cast<const std::uint32_t*>(image.constScanLine(y)),
                                    reinterpret_cast<std::uint32_t*>(frame.scanLine(y)), 0, frame.width(), y);
        // Drawn at odd places: a patch and the hole's edge, told as two boxes a little wider.
        const QRect patch(701, 401, 37, 9);
        QPainter(&frame).fillRect(patch, QColor(255, 128, 0));
        QRegion told = QRegion(patch.adjusted(-1, -1, 1, 1));
        if (dark) told += darkness.kept;
        const media::Darkening* darkening = dark ? &darkness : nullptr;
        const media::FramePtr compared = media::encoderPicture(1280, 720);
        media::toEncoderPicture(frame, *compared, &image, read.get(), darkening);
        // A change where nothing is told to be drawn.
        const QRect stray(901, 101, 30, 20);
        QPainter(&frame).fillRect(stray, QColor(0, 0, 255));
        const media::FramePtr ours = media::encoderPicture(1280, 720);
        media::toEncoderPicture(frame, *ours, &image, read.get(), darkening, &told);
        for (int plane : {0, 1, 2}) {
            SCOPED_TRACE(plane);
            EXPECT_EQ(largestDifference(*ours, *compared, plane), 0);
        }
        // Told nothing at all: every piece is the picture as read (or darkened), the patch too.
        const media::FramePtr none = media::encoderPicture(1280, 720);
        const QRegion nothing;
        media::toEncoderPicture(frame, *none, &image, read.get(), darkening, &nothing);
        const QRect wider = patch.adjusted(-16, -2, 16, 2);
        for (int plane : {0, 1, 2})
            EXPECT_EQ(largestDifference(*none, *compared, plane, wider, false), 0) << plane;
        EXPECT_GT(largestDifference(*none, *compared, 0, patch), 30);
        if (!dark) {
            EXPECT_EQ(largestDifference(*none, *read, 0), 0);
        }
    }
}

TEST(EncoderPictures, OnlyPicturesInTheEncodersColoursTakeTheShortWay) {
    struct Case {
        AVPixelFormat format;
        AVColorSpace space;
        AVColorRange range;
        int height;
        bool taken;
    };
    for (const Case& c :
         {Case{AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, 480, true},
          Case{AV_PIX_FMT_YUV420P, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, 1080, true},
          Case{AV_PIX_FMT_YUV420P, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, 480, false},
          Case{AV_PIX_FMT_YUV420P, AVCOL_SPC_BT470BG, AVCOL_RANGE_MPEG, 1080, false},
          Case{AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG, 1080, false},
          Case{AV_PIX_FMT_YUV422P, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, 1080, false},
          Case{AV_PIX_FMT_NV12, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, 1080, false}}) {
        AVFrame frame{};
        frame.format = c.format;
        frame.colorspace = c.space;
        frame.color_range = c.range;
        frame.height = c.height;
        frame.width = c.height * 16 / 9;
        EXPECT_EQ(media::inEncoderColours(frame), c.taken)
            << av_get_pix_fmt_name(c.format) << " " << c.space << " " << c.range << " " << c.height;
    }
}

// A 1080p picture read for a 720p export is shrunk as the general area scaler shrinks it, within
// a level, in all three planes, over fine detail where a wrong weight or a row out of place
// would show; and each block of three by three samples becomes its four weighted means exactly,
// wherever its rows lie in memory.
TEST(EncoderPictures, PicturesShrunkToTwoThirdsAreTheAreaScalersWithinALevel) {
    struct Size {
        int sourceWidth, sourceHeight, width, height;
        bool shrinks;
    };
    for (const Size& c : {Size{1920, 1080, 1280, 720, true}, Size{3840, 2160, 2560, 1440, true},
                          Size{1920, 1080, 1280, 722, false}, Size{1280, 720, 853, 480, false},
                          Size{1923, 1080, 1282, 720, false}, Size{1917, 1080, 1278, 720, false}})
        EXPECT_EQ(media::shrinksToTwoThirds(c.sourceWidth, c.sourceHeight, c.width, c.height), c.shrinks)
            << c.sourceWidth << "x" << c.sourceHeight;

    QImage detail = smoothPicture({1920, 1080});
    std::mt19937 noise(7);
    for (int y = 0; y < detail.height(); ++y)
        for (int x = 0; x < detail.width(); ++x)
            if ((x / 5 + y / 3) % 4 == 0)
                detail.setPixel(x, y, qRgb(int(noise() % 256), int(noise() % 256), int(noise() % 256)));
    const media::FramePtr source = ffmpegPicture(detail);
    const media::FramePtr shrunk = media::EncoderPictureScaler().scale(*source, {1280, 720});
    const media::FramePtr reference = media::encoderPicture(1280, 720);
    const media::ScaleContextPtr area = media::areaScaler(*source, {1280, 720}, AV_PIX_FMT_YUV420P, 1);
    sws_scale(area.get(), source->data, source->linesize, 0, 1080, reference->data, reference->linesize);
    for (int plane = 0; plane < 3; ++plane)
        EXPECT_LE(largestDifference(*shrunk, *reference, plane), 1) << "plane " << plane;

    // Rows 8 bytes apart holding 6 samples, into rows 5 bytes apart holding 4.
    std::vector<std::uint8_t> block(6 * 8), out(4 * 5, 0);
    for (std::uint8_t& v : block)
        v = std::uint8_t(noise() % 256);
    media::shrinkPlaneToTwoThirds(block.data(), 8, out.data(), 5, 4, 4);
    const double weights[2][3] = {{2, 1, 0}, {0, 1, 2}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            double sum = 0;
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i)
                    sum += weights[y % 2][j] * weights[x % 2][i] *
                           block[std::size_t((y / 2 * 3 + j) * 8 + x / 2 * 3 + i)];
            EXPECT_EQ(out[std::size_t(y * 5 + x)], std::lround(sum / 9)) << x << "," << y;
        }
}

} // namespace encoder_pictures_test
} // namespace zb
