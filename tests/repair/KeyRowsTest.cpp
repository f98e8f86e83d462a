#include "repair/KeyRows.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

namespace zb {
namespace key_rows_test {

using Keys = std::vector<std::array<float, 3>>;

// Rows of colours through the RGB cube (dark, grey and saturated ones, opaque and half
// transparent), then rows of one grass colour and of one kit colour, each broken by a few other
// pixels, so that runs wholly ground, wholly kept and mixed all occur at every offset.
std::vector<std::vector<QRgb>> testRows() {
    std::vector<std::vector<QRgb>> rows;
    for (int b = 0; b < 96; b += 5)
        for (const bool opaque : {true, false}) {
            std::vector<QRgb> row;
            for (int x = 0; x < 96 * 96; ++x) {
                const int r = (x / 96) * 255 / 95, g = (x % 96) * 255 / 95, bb = b * 255 / 95;
                row.push_back(opaque ? qRgb(r, g, bb) : qRgba(r / 2, g / 2, bb / 2, 128));
            }
            rows.push_back(row);
        }
    for (const QRgb plain : {qRgb(70, 140, 55), qRgb(101, 151, 51), qRgb(200, 30, 30)}) {
        std::vector<QRgb> row(997, plain);
        for (std::size_t x = 37; x < row.size(); x += 101)
            row[x] = qRgb(int(x % 256), 120, 60);
        rows.push_back(row);
    }
    // Stripes of shades, each near another key, in runs that do not line up with any run of
    // pixels the keying may take together: one shade, two shades and a shade and a kit.
    const QRgb shades[] = {qRgb(80, 160, 62), qRgb(96, 168, 58), qRgb(75, 150, 75), qRgb(99, 134, 66),
                           qRgb(200, 30, 30)};
    for (const std::size_t run : {23, 9, 40}) {
        std::vector<QRgb> row;
        for (std::size_t x = 0; x < 1500; ++x)
            row.push_back(shades[(x / run) % std::size(shades)]);
        rows.push_back(row);
    }
    return rows;
}

// Keyed whole, each run of pixels takes the way its class allows (cleared, copied or faded);
// keyed one pixel at a time, every pixel is faded. The bytes must not differ.
TEST(KeyRows, RowsKeyAsSinglePixelsDo) {
    const std::array<float, 3> grass{0.2652f, 0.5303f, 0.2045f};
    const Keys one{grass};
    const Keys five{
        grass, {0.3f, 0.52f, 0.18f}, {0.25f, 0.5f, 0.25f}, {0.33f, 0.45f, 0.22f}, {0.3f, 0.3f, 0.4f}};
    Keys seven = five;
    seven.push_back({0.6f, 0.2f, 0.2f});
    seven.push_back({0.1f, 0.6f, 0.3f});
    struct Case {
        const char* what;
        const Keys& keys;
        float tolerance, softness;
    };
    const Case cases[] = {
        {"one colour, the defaults", one, 0.085f, 0.045f},
        {"five colours", five, 0.085f, 0.045f},
        {"seven colours", seven, 0.075f, 0.025f},
        {"the softness floor", one, 0.1f, 0.005f},
        {"no tolerance", five, 0.0f, 0.3f},
        {"a negative tolerance", one, -0.05f, 0.045f},
    };
    const auto rows = testRows();
    for (const Case& c : cases) {
        int differing = 0, cleared = 0, kept = 0, faded = 0;
        for (const auto& in : rows) {
            const std::size_t width = in.size();
            GroundKey::KeyRow whole(width, c.tolerance, 1 / c.softness),
                single(1, c.tolerance, 1 / c.softness);
            std::vector<QRgb> out(width);
            std::vector<std::uint8_t> alphas(width);
            GroundKey::keyRow(in.data(), out.data(), width, whole, c.keys.data(), c.keys.size());
            GroundKey::keyAlphaRow(in.data(), alphas.data(), width, whole, c.keys.data(), c.keys.size());
            for (std::size_t x = 0; x < width; ++x) {
                QRgb alone = 0;
                GroundKey::keyRow(&in[x], &alone, 1, single, c.keys.data(), c.keys.size());
                differing += out[x] != alone || alphas[x] != qAlpha(alone);
                cleared += alone == 0;
                kept += alone == in[x];
                faded += alone != 0 && alone != in[x];
            }
        }
        EXPECT_EQ(differing, 0) << c.what;
        EXPECT_GT(kept, 1000) << c.what;
        if (c.tolerance < 0) continue;
        EXPECT_GT(cleared, 1000) << c.what;
        EXPECT_GT(faded, 200) << c.what;
    }
}

TEST(KeyRows, MaskRunsScaleAsSinglePixelsDo) {
    std::vector<QRgb> in;
    std::vector<std::uint8_t> coverage;
    for (int i = 0; i < 4000; ++i) {
        in.push_back(qRgba(i % 256, (i * 7) % 256, (i * 13) % 256, 255 - i % 3));
        // Long runs of none and of full coverage, with single partial values inside some.
        const int run = (i / 40) % 3;
        coverage.push_back(std::uint8_t(i % 97 == 0 ? i % 256
                                        : run == 0  ? 0
                                        : run == 1  ? 255
                                                    : (i * 31) % 256));
    }
    std::vector<QRgb> whole(in.size());
    GroundKey::maskRow(in.data(), coverage.data(), whole.data(), in.size());
    for (std::size_t x = 0; x < in.size(); ++x) {
        QRgb alone = 0;
        GroundKey::maskRow(&in[x], &coverage[x], &alone, 1);
        ASSERT_EQ(whole[x], alone) << x;
    }
}

// Applying a doubled mask skips the blending where the source coverage is wholly clear or wholly
// full around a run of pixels: the bytes must be those of blending every column and masking,
// with runs of each kind and single partial values at every offset, the edges and odd widths.
TEST(KeyRows, DoubledMaskAppliesAsBlendingThenMaskingDo) {
    for (const std::size_t sourceWidth : {960, 37, 8, 1}) {
        const std::size_t width = 2 * sourceWidth;
        // Source rows with padding on both sides, as the doubling reads a little beyond them.
        constexpr std::size_t padding = 16;
        std::vector<std::uint8_t> above(sourceWidth + 2 * padding, 77), below(above);
        for (std::size_t x = 0; x < sourceWidth; ++x) {
            const std::size_t run = (x / 11) % 4;
            above[padding + x] = std::uint8_t(run == 0 ? 0 : run == 1 ? 255 : run == 2 ? x * 37 % 256 : 0);
            below[padding + x] = std::uint8_t(x % 29 == 5 ? 128 : run == 1 ? 255 : 0);
        }
        std::vector<std::int16_t> widenedAbove(width), widenedBelow(width);
        GroundKey::doubledColumns(above.data() + padding, widenedAbove.data(), sourceWidth);
        GroundKey::doubledColumns(below.data() + padding, widenedBelow.data(), sourceWidth);
        std::vector<QRgb> in(width);
        for (std::size_t x = 0; x < width; ++x)
            in[x] = qRgba(int(x % 256), int(x * 7 % 256), int(x * 13 % 256), 255 - int(x % 3));
        for (const bool even : {true, false}) {
            std::vector<std::uint8_t> coverage(width);
            std::vector<QRgb> expected(width), out(width);
            GroundKey::blendedRows(widenedAbove.data(), widenedBelow.data(), even, coverage.data(), width);
            GroundKey::maskRow(in.data(), coverage.data(), expected.data(), width);
            const GroundKey::DoubledRows mask{above.data() + padding, below.data() + padding,
                                              widenedAbove.data(), widenedBelow.data(), even};
            GroundKey::maskDoubledRow(in.data(), mask, out.data(), width);
            EXPECT_EQ(out, expected) << sourceWidth << (even ? " even" : " odd");
        }
    }
}

// The row loops that halve a frame and double its mask stand in for OpenCV's area reduction and
// bilinear enlargement: they must give its bytes exactly, on noise (every rounding) and on
// uniform patches (the edges' clamping), at even and odd widths, one column and one row.
TEST(KeyRows, HalvingAndDoublingGiveOpenCvsBytes) {
    for (const cv::Size size : {cv::Size(960, 540), cv::Size(37, 21), cv::Size(1, 1), cv::Size(5, 1)}) {
        cv::RNG random(size.width * 7 + size.height);
        cv::Mat frame(2 * size.height, 2 * size.width, CV_8UC4), mask(size, CV_8UC1);
        random.fill(frame, cv::RNG::UNIFORM, 0, 256);
        random.fill(mask, cv::RNG::UNIFORM, 0, 256);
        mask(cv::Rect(0, 0, (size.width + 1) / 2, (size.height + 1) / 2)).setTo(0);
        mask(cv::Rect(size.width / 2, size.height / 2, size.width - size.width / 2,
                      size.height - size.height / 2))
            .setTo(255);

        cv::Mat halved(size, CV_8UC4), expectedHalved;
        for (int y = 0; y < size.height; ++y)
            GroundKey::halvedRow(frame.ptr<QRgb>(2 * y), frame.ptr<QRgb>(2 * y + 1), halved.ptr<QRgb>(y),
                                 std::size_t(size.width));
        cv::resize(frame, expectedHalved, size, 0, 0, cv::INTER_AREA);
        EXPECT_EQ(cv::norm(halved, expectedHalved, cv::NORM_INF), 0) << size;

        cv::Mat widened(size.height, 2 * size.width, CV_16SC1);
        for (int y = 0; y < size.height; ++y)
            GroundKey::doubledColumns(mask.ptr(y), widened.ptr<std::int16_t>(y), std::size_t(size.width));
        cv::Mat doubled(2 * size.height, 2 * size.width, CV_8UC1), expectedDoubled;
        for (int y = 0; y < doubled.rows; ++y) {
            const bool even = y % 2 == 0;
            const int above = std::max(even ? y / 2 - 1 : y / 2, 0);
            const int below = std::min(even ? y / 2 : y / 2 + 1, size.height - 1);
            GroundKey::blendedRows(widened.ptr<std::int16_t>(above), widened.ptr<std::int16_t>(below), even,
                                   doubled.ptr(y), std::size_t(doubled.cols));
        }
        cv::resize(mask, expectedDoubled, doubled.size(), 0, 0, cv::INTER_LINEAR);
        EXPECT_EQ(cv::norm(doubled, expectedDoubled, cv::NORM_INF), 0) << size;
    }
}

// The widened columns of a stretch alone are those of the whole row, for stretches that start and
// end on odd and even columns, at the row's edges, empty or past its end, at widths of one on.
TEST(KeyRows, ColumnsWidenedWithinAStretchAreThoseOfTheWholeRow) {
    for (const std::size_t width : {1, 2, 3, 8, 21}) {
        cv::RNG random{std::uint64_t(width)};
        std::vector<std::uint8_t> source(width);
        for (std::uint8_t& v : source)
            v = std::uint8_t(random.uniform(0, 256));
        std::vector<std::int16_t> whole(2 * width);
        GroundKey::doubledColumns(source.data(), whole.data(), width);
        for (std::size_t from = 0; from <= 2 * width; ++from)
            for (std::size_t to = from; to <= 2 * width + 2; ++to) {
                std::vector<std::int16_t> part(2 * width, -1);
                GroundKey::doubledColumnsWithin(source.data(), part.data(), width, from, to);
                for (std::size_t x = 0; x < 2 * width; ++x)
                    ASSERT_EQ(part[x], x >= from && x < to ? whole[x] : -1)
                        << "width " << width << " columns " << from << "-" << to << " at " << x;
            }
    }
}

} // namespace key_rows_test
} // namespace zb
