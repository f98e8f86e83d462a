// Our Multiply of a row of pixels against the raster painter's own, over every kind of pixel the
// frames meet: opaque, translucent and transparent on either side, at full and partial opacity,
// in runs that do and do not fill whole blocks of four and of eight, and in long opaque runs such
// as a photo over a frame, which take a shorter path.

#include "materials/MultiplyRows.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <random>

namespace zb {
namespace multiply_rows_test {

// A row of premultiplied pixels: every fourth opaque, every fifth transparent, the rest at
// random alphas; or, `mostlyOpaque`, opaque but for every thirteenth pixel.
QImage randomRow(int width, unsigned seed, bool mostlyOpaque = false) {
    std::mt19937 random(seed);
    QImage row(width, 1, QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < width; ++x) {
        const int a = mostlyOpaque ? (x % 13 == 12 ? int(random() % 256) : 255)
                      : x % 4 == 0 ? 255
                      : x % 5 == 0 ? 0
                                   : int(random() % 256);
        const auto channel = [&] { return a == 0 ? 0 : int(random() % unsigned(a + 1)); };
        const int r = channel(), g = channel(), b = channel();
        reinterpret_cast<QRgb*>(row.scanLine(0))[x] = qRgba(r, g, b, a);
    }
    return row;
}

int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int x = 0; x < a.width(); ++x) {
        const QRgb p = reinterpret_cast<const QRgb*>(a.constScanLine(0))[x];
        const QRgb q = reinterpret_cast<const QRgb*>(b.constScanLine(0))[x];
        for (int shift = 0; shift < 32; shift += 8)
            largest = std::max(largest, std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)));
    }
    return largest;
}

TEST(MultiplyRows, EqualsThePaintersMultiply) {
    const double opacities[] = {1, 0.999, 0.75, 0.5, 0.2, 1.0 / 256};
    const int widths[] = {1, 3, 4, 7, 8, 15, 17, 1001};
    for (const bool mostlyOpaque : {false, true})
        for (const double opacity : opacities)
            for (const int width : widths) {
                SCOPED_TRACE(testing::Message() << "opacity " << opacity << ", width " << width
                                                << ", mostly opaque " << mostlyOpaque);
                const QImage source = randomRow(width, 7, mostlyOpaque);
                const QImage target = randomRow(width, 11, mostlyOpaque);
                QImage painted = target.copy();
                {
                    QPainter p(&painted);
                    p.setOpacity(opacity);
                    p.setCompositionMode(QPainter::CompositionMode_Multiply);
                    p.drawImage(0, 0, source);
                }
                QImage ours = target.copy();
                MultiplyRows::multiply(reinterpret_cast<std::uint32_t*>(ours.scanLine(0)),
                                       reinterpret_cast<const std::uint32_t*>(source.constScanLine(0)), width,
                                       MultiplyRows::coverageOf(opacity));
                EXPECT_EQ(largestDifference(ours, painted), 0);
            }
}

} // namespace multiply_rows_test
} // namespace zb
