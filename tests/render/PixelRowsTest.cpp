// Whole-row pixel operations of the composition against their one-pixel definitions.
#include "render/PixelRows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace zb {
namespace pixel_rows_test {

// A premultiplied pixel: each colour channel at most its alpha.
QRgb randomPixel(std::mt19937& random) {
    const int a = static_cast<int>(random() % 256);
    const auto channel = [&] { return a ? static_cast<int>(random() % (a + 1)) : 0; };
    return qRgba(channel(), channel(), channel(), a);
}

// Black at `alpha` over one pixel, each byte rounded as Qt's raster engine rounds.
QRgb darkened(QRgb p, unsigned alpha) {
    const auto mul = [&](int v) {
        const unsigned t = static_cast<unsigned>(v) * (255 - alpha);
        return static_cast<int>((t + (t >> 8) + 0x80) >> 8);
    };
    return qRgba(mul(qRed(p)), mul(qGreen(p)), mul(qBlue(p)), mul(qAlpha(p)) + static_cast<int>(alpha));
}

// Every length of row (the wide kernels and their ends) and every darkness: the bytes of the
// one-pixel rule, and only the pixels asked for.
TEST(PixelRows, DarkenMatchesThePixelRule) {
    std::mt19937 random(7);
    for (unsigned alpha = 0; alpha <= 255; alpha += 5) {
        for (int n = 0; n <= 37; ++n) {
            std::vector<QRgb> row(n + 2);
            for (QRgb& p : row)
                p = randomPixel(random);
            const std::vector<QRgb> before = row;
            PixelRows::darken(row.data() + 1, row.data() + 1 + n, alpha);
            ASSERT_EQ(row.front(), before.front());
            ASSERT_EQ(row.back(), before.back());
            for (int x = 1; x <= n; ++x)
                ASSERT_EQ(row[x], darkened(before[x], alpha)) << "alpha " << alpha << " n " << n << " x " << x;
        }
    }
}

// A row darkened by a darkness with a kept box: the spans either side of the box within its
// pixels, nothing on rows outside them.
TEST(PixelRows, DarknessKeepsItsBox) {
    const PixelRows::Darkness darkness{QRect(2, 1, 20, 3), QRect(8, 2, 5, 1), 100};
    for (int y = 0; y < 5; ++y) {
        std::vector<QRgb> row(30, qRgb(200, 100, 50));
        PixelRows::darken(row.data(), y, darkness);
        for (int x = 0; x < 30; ++x) {
            const bool dark = darkness.pixels.contains(x, y) && !darkness.kept.contains(x, y);
            EXPECT_EQ(row[x], dark ? darkened(qRgb(200, 100, 50), 100) : qRgb(200, 100, 50)) << x << "," << y;
        }
    }
}

// A picture laid over black with a darkness in the same pass: the picture made opaque, then the
// darkness over it; without one, just the opaque picture. Rows across the darkness's pixels, its
// kept box and outside both.
TEST(PixelRows, LaidOverBlackAsCopiedThenDarkened) {
    std::mt19937 random(5);
    const PixelRows::Darkness darkness{QRect(4, 1, 30, 3), QRect(12, 2, 9, 1), 140};
    for (int y = 0; y < 5; ++y) {
        std::vector<QRgb> picture(37);
        for (QRgb& p : picture)
            p = randomPixel(random);
        for (const PixelRows::Darkness* d : {&darkness, static_cast<const PixelRows::Darkness*>(nullptr)}) {
            std::vector<QRgb> laid(40, 0x12345678u), expected = laid;
            PixelRows::layOverBlack(picture.data(), laid.data(), 2, 37, y, d);
            for (int x = 0; x < 37; ++x)
                expected[x + 2] = picture[x] | 0xff000000u;
            if (d) PixelRows::darken(expected.data(), y, *d);
            EXPECT_EQ(laid, expected) << "row " << y << (d ? " darkened" : "");
        }
    }
}

// A shaded layer pixel laid source over a darkened pixel gives the darkened result of laying the
// layer pixel as it is (within a level of rounding), wherever the darkness falls; elsewhere the
// layer is left alone.
TEST(PixelRows, ShadedOverDarkIsDarkOver) {
    std::mt19937 random(11);
    const auto over = [](QRgb s, QRgb d) {
        const auto ch = [&](int sv, int dv) { return sv + (dv * (255 - qAlpha(s)) + 127) / 255; };
        return qRgba(ch(qRed(s), qRed(d)), ch(qGreen(s), qGreen(d)), ch(qBlue(s), qBlue(d)), 255);
    };
    const PixelRows::Darkness darkness{QRect(0, 0, 40, 1), QRect(10, 0, 4, 1), 140};
    const QPoint offset(3, 0); // the layer's pixel 0 lies on image pixel 3
    std::vector<QRgb> layer(41), frame(45);
    for (QRgb& p : layer)
        p = randomPixel(random);
    for (QRgb& p : frame)
        p = randomPixel(random) | 0xff000000u;
    std::vector<QRgb> shaded = layer;
    PixelRows::shade(shaded.data(), 0, 0, 41, darkness, offset);
    for (int x = 0; x < 41; ++x) {
        const int at = x + offset.x();
        const bool dark = darkness.pixels.contains(at, 0) && !darkness.kept.contains(at, 0);
        if (!dark) {
            EXPECT_EQ(shaded[x], layer[x]) << x;
            continue;
        }
        EXPECT_EQ(qAlpha(shaded[x]), qAlpha(layer[x])) << x;
        const QRgb expected = darkened(over(layer[x], frame[at]), 140);
        const QRgb laid = over(shaded[x], darkened(frame[at], 140));
        EXPECT_LE(std::abs(qRed(laid) - qRed(expected)), 1) << x;
        EXPECT_LE(std::abs(qGreen(laid) - qGreen(expected)), 1) << x;
        EXPECT_LE(std::abs(qBlue(laid) - qBlue(expected)), 1) << x;
    }
}

} // namespace pixel_rows_test
} // namespace zb
