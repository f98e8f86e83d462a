#include "render/DirectFill.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace zb {
namespace direct_fill_test {

QImage picture(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgba((x * 7) % 256, (y * 5) % 256, (x + 2 * y) % 256, 255));
    return image;
}

int largestDifference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

// The direct fill against Qt's antialiased fill of the same polygon, over a picture and over
// nothing, at the painter's opacity and scale: both take the exact area of each pixel, Qt in fixed
// point, so a rim pixel's coverage may differ by 1/256, which moves an opaque colour by up to two
// levels; everything else is the same.
TEST(DirectFill, MatchesQtsFill) {
    struct Case {
        const char* what;
        std::vector<QPointF> points;
        double opacity;
        double scale;
    };
    const Case cases[] = {
        {"quadrilateral", {{30.3, 40.7}, {170.2, 35.1}, {190.6, 150.4}, {25.5, 160.9}}, 1, 1},
        {"concave, see-through, scaled", {{20, 30}, {120, 20}, {70, 80}, {150, 140}, {15, 120}}, 0.6, 1.5},
        {"crossing itself", {{20, 20}, {180, 160}, {180, 20}, {20, 160}}, 0.8, 1},
        {"beyond the image's edges", {{-40, 50}, {150, -30}, {260, 120}, {100, 240}}, 1, 1},
        {"thinner than a pixel", {{10, 100}, {200, 100.4}, {200, 100.9}, {10, 100.6}}, 1, 1},
    };
    const QColor colors[] = {QColor::fromRgbF(0.68f, 1, 0.2f, 0.22f), QColor(200, 40, 90)};
    for (const Case& c : cases)
        for (const QColor& color : colors)
            for (const bool overPicture : {true, false}) {
                const QSize size(static_cast<int>(220 * c.scale), static_cast<int>(200 * c.scale));
                QImage base = picture(size);
                if (!overPicture) base.fill(Qt::transparent);
                QImage direct = base, byQt = base;
                {
                    QPainter p(&direct);
                    p.setRenderHint(QPainter::Antialiasing);
                    p.scale(c.scale, c.scale);
                    p.setOpacity(c.opacity);
                    ASSERT_TRUE(fillPolygonDirect(p, c.points, color)) << c.what;
                }
                {
                    QPainter p(&byQt);
                    p.setRenderHint(QPainter::Antialiasing);
                    p.scale(c.scale, c.scale);
                    p.setOpacity(c.opacity);
                    QPainterPath path(c.points.front());
                    for (const QPointF& q : c.points)
                        path.lineTo(q);
                    path.closeSubpath();
                    path.setFillRule(Qt::WindingFill);
                    p.fillPath(path, color);
                }
                EXPECT_GT(largestDifference(byQt, base), 20) << c.what;
                EXPECT_LE(largestDifference(direct, byQt), 2)
                    << c.what << ", " << color.name().toStdString() << ", "
                    << (overPicture ? "over a picture" : "alone");
            }
}

} // namespace direct_fill_test
} // namespace zb
