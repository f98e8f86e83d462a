// The working raster resampled only where the repair engine reads it must hold the very pixels
// of the whole raster there, whatever the frame size, so that the engine's choices cannot change.

#include "repair/PlayerGroundRaster.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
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

// The ground carried across a hole continues what borders it: a painted line level or slanted,
// the line itself and not only the ground about it (a run across a thin line finds the ground on
// both its sides), the edge of two grounds running along the hole, bands of kerb, gravel and
// tarmac. Each ground is drawn with a camera's grain; the hole is a standing player's ellipse.
TEST(PlayerGroundRaster, GroundAcrossTheHoleContinuesWhatBordersIt) {
    const QColor grass(62, 128, 48), tarmac(118, 118, 124), white(232, 236, 230), gravel(170, 150, 110);
    const QColor yellow(222, 219, 195);
    const struct {
        const char* name;
        std::function<void(QPainter&)> paint;
        // The colour of what must run on through the hole, not only the ground around it.
        std::optional<QColor> carried;
    } cases[] = {
        {"a level line", [&](QPainter& p) { p.fillRect(QRect(0, 60, 80, 4), white); }, white},
        {"a slanted line",
         [&](QPainter& p) {
             p.setPen(QPen(white, 3));
             p.drawLine(QPointF(0, 45), QPointF(80, 75));
         },
         white},
        {"a pale yellow line on tarmac rising gently",
         [&](QPainter& p) {
             p.fillRect(QRect(0, 0, 80, 120), tarmac);
             p.setPen(QPen(yellow, 4));
             p.drawLine(QPointF(0, 71), QPointF(80, 48));
         },
         yellow},
        {"the edge of two grounds along the hole",
         [&](QPainter& p) { p.fillRect(QRect(40, 0, 40, 120), tarmac); }},
        {"bands of kerb, gravel and tarmac",
         [&](QPainter& p) {
             p.fillRect(QRect(0, 30, 80, 6), white);
             p.fillRect(QRect(0, 36, 80, 30), gravel);
             p.fillRect(QRect(0, 66, 80, 54), tarmac);
         }},
    };
    constexpr int w = 80, h = 120;
    std::vector<float> distances(std::size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = (x + 0.5 - 40) / 12, dy = (y + 0.5 - 60) / 45;
            // Roughly pixels beyond the ellipse's edge, 0 inside.
            distances[std::size_t(y * w + x)] = float(std::max(0.0, (std::hypot(dx, dy) - 1) * 12));
        }
    constexpr double clear = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage truth(w, h, QImage::Format_ARGB32_Premultiplied);
        truth.fill(grass);
        {
            QPainter p(&truth);
            c.paint(p);
        }
        std::mt19937 random(7);
        std::uniform_int_distribution<int> grain(-6, 6);
        QImage frame = truth;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb t = frame.pixel(x, y);
                const int g = grain(random);
                frame.setPixel(x, y,
                               qRgb(std::clamp(qRed(t) + g, 0, 255), std::clamp(qGreen(t) + g, 0, 255),
                                    std::clamp(qBlue(t) + g, 0, 255)));
            }
        const auto raster = PlayerGroundRepair::Raster::of(frame, w, h);
        ASSERT_TRUE(raster);
        std::vector<std::uint8_t> sides(std::size_t(w * h), 1);
        const auto across = PlayerGroundRepair::groundAcross(*raster, 0, 0, w, h, distances, clear, sides);
        int hole = 0, filled = 0, matching = 0, line = 0, lineMatching = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t k = std::size_t(y * w + x);
                if (distances[k] >= clear) continue;
                ++hole;
                if (!across.filled[k]) continue;
                ++filled;
                const QRgb t = truth.pixel(x, y);
                const auto& got = across.colors[k];
                const bool matches = std::max({std::abs(got[0] - float(qRed(t))), std::abs(got[1] - float(qGreen(t))),
                                               std::abs(got[2] - float(qBlue(t)))}) <= 30;
                matching += matches;
                if (c.carried && t == c.carried->rgb()) {
                    ++line;
                    lineMatching += matches;
                }
            }
        EXPECT_EQ(filled, hole);
        EXPECT_GT(double(matching) / hole, 0.95);
        if (c.carried) {
            ASSERT_GT(line, 0);
            EXPECT_GT(double(lineMatching) / line, 0.8);
        }
    }
    // Nothing readable beside the hole (another player all round): nothing is carried across.
    const auto raster = PlayerGroundRepair::Raster::of(noise({w, h}), w, h);
    ASSERT_TRUE(raster);
    const auto across = PlayerGroundRepair::groundAcross(*raster, 0, 0, w, h, distances, clear,
                                                         std::vector<std::uint8_t>(std::size_t(w * h), 0));
    EXPECT_EQ(std::count(across.filled.begin(), across.filled.end(), 1), 0);
}

// A filmed player's edge is blurred into the ground beside him: the first pixels past the hole
// are darker than the ground, less so farther out. The ground carried across is read deep enough
// beside the hole that this rim darkens it by under half of what it darkens the nearest pixels,
// on even ground with a camera's grain.
TEST(PlayerGroundRaster, GroundAcrossTheHoleLooksPastTheBlurOfHisEdge) {
    constexpr int w = 80, h = 120, darkest = 24;
    constexpr double clear = 2;
    const QColor tarmac(150, 150, 156);
    std::vector<float> distances(std::size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = (x + 0.5 - 40) / 12, dy = (y + 0.5 - 60) / 45;
            distances[std::size_t(y * w + x)] = float(std::max(0.0, (std::hypot(dx, dy) - 1) * 12));
        }
    std::mt19937 random(11);
    std::uniform_int_distribution<int> grain(-6, 6);
    QImage frame(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Full darkening on the pixel next to the hole, half on the next, none beyond.
            const double beyond = distances[std::size_t(y * w + x)] - clear;
            const int rim = beyond < 0 ? 0 : beyond < 1 ? darkest : beyond < 2 ? darkest / 2 : 0;
            const int g = grain(random) - rim;
            frame.setPixel(x, y, qRgb(tarmac.red() + g, tarmac.green() + g, tarmac.blue() + g));
        }
    const auto raster = PlayerGroundRepair::Raster::of(frame, w, h);
    ASSERT_TRUE(raster);
    const auto across = PlayerGroundRepair::groundAcross(*raster, 0, 0, w, h, distances, clear,
                                                         std::vector<std::uint8_t>(std::size_t(w * h), 1));
    double darker = 0;
    int filled = 0;
    for (std::size_t k = 0; k < distances.size(); ++k) {
        if (distances[k] >= clear || !across.filled[k]) continue;
        ++filled;
        darker += tarmac.green() - across.colors[k][1];
    }
    ASSERT_GT(filled, 0);
    EXPECT_LT(darker / filled, darkest / 2.0);
}

} // namespace player_ground_raster_test
} // namespace zb
