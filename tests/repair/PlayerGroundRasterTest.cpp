// The working raster resampled only where the repair engine reads it must hold the very pixels
// of the whole raster there, whatever the frame size, so that the engine's choices cannot change.

#include "repair/PlayerGroundRaster.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace zb {
namespace player_ground_raster_test {

QImage noise(QSize size) {
    std::mt19937 random(3);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = random() | 0xff000000u;
    }
    return image;
}

TEST(PlayerGroundRaster, APartHoldsTheWholeRastersPixels) {
    const struct {
        QSize frame;
        QSize raster;
    } sizes[] = {
        {{1920, 1080}, {1280, 720}}, // 3:2, cut at whole cells
        {{3840, 2160}, {1280, 720}}, // whole-number scale
        {{2560, 1440}, {1280, 720}}, {{1440, 1080}, {960, 720}}, {{2000, 1125}, {1280, 720}}, // 25:16
        {{4096, 2160}, {1280, 675}},                             // a scale not cut exactly: resampled whole
        {{1366, 768}, {1280, 720}},  {{1280, 720}, {1280, 720}}, // copied
        {{640, 360}, {1280, 720}},                               // enlarged
    };
    const QRect parts[] = {{301, 157, 411, 233}, {0, 0, 5, 7}, {1000, 500, 280, 220}, {7, 600, 1, 1}};
    for (const auto& size : sizes) {
        const QImage frame = noise(size.frame);
        const auto whole = PlayerGroundRepair::Raster::of(frame, size.raster.width(), size.raster.height());
        ASSERT_TRUE(whole);
        for (QRect part : parts) {
            part &= QRect(QPoint(0, 0), size.raster);
            SCOPED_TRACE(testing::Message()
                         << size.frame.width() << "x" << size.frame.height() << " part " << part.x() << ","
                         << part.y() << " " << part.width() << "x" << part.height());
            const auto held =
                PlayerGroundRepair::Raster::of(frame, size.raster.width(), size.raster.height(), part);
            ASSERT_TRUE(held);
            EXPECT_EQ(held->width, whole->width);
            EXPECT_EQ(held->height, whole->height);
            int differing = 0;
            for (int y = part.top() - 1; y <= part.bottom() + 1; ++y)
                for (int x = part.left() - 1; x <= part.right() + 1; ++x) {
                    // Beyond the raster a read is clamped back into it.
                    const bool readable = part.contains(std::clamp(x, 0, size.raster.width() - 1),
                                                        std::clamp(y, 0, size.raster.height() - 1));
                    if (readable && held->pixel(x, y) != whole->pixel(x, y)) ++differing;
                }
            EXPECT_EQ(differing, 0);
        }
    }
}

} // namespace player_ground_raster_test
} // namespace zb
