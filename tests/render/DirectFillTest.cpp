#include "render/DirectFill.h"
#include "support/TestPictures.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace zb {
namespace direct_fill_test {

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
                QImage base = test::patternPicture(size);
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
                EXPECT_GT(test::largestDifference(byQt, base), 20) << c.what;
                EXPECT_LE(test::largestDifference(direct, byQt), 2)
                    << c.what << ", " << color.name().toStdString() << ", "
                    << (overPicture ? "over a picture" : "alone");
            }
}

} // namespace direct_fill_test
} // namespace zb
