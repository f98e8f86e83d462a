/*
 * Holds CoverageRaster to Qt's own antialiasing, pixel by pixel. Each test gives a shape to a
 * fresh raster in device coordinates, turns the resulting spans into an alpha image, and has Qt
 * draw the same shape in black over transparency. The two alpha channels must then be equal, and
 * Qt's picture must cover more than 100 pixels so that two blank images cannot pass. Both tests
 * draw on one shared list of shapes.
 */
#include "render/CoverageRaster.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPen>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

namespace zb {
namespace coverage_raster_test {

// The coverage as an image's alpha: 255 where a pixel is wholly inside.
QImage coverageImage(CoverageRaster& raster, QSize size) {
    // Spans are written below without bounds checks, so the raster must have been built for a
    // rectangle that lies within `size`. Pixels that no span reaches keep alpha 0.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    std::vector<CoverageRaster::Span> spans;
    for (int y = raster.firstRow(); y <= raster.lastRow(); ++y) {
        raster.spans(y, spans);
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Black has zero colour channels, so any coverage gives a valid premultiplied pixel.
        for (const CoverageRaster::Span& s : spans)
            for (int x = s.x; x < s.x + s.length; ++x)
                row[x] = qRgba(0, 0, 0, s.coverage);
    }
    return image;
}

// Opaque black filled by Qt over transparency: each pixel's alpha is Qt's coverage.
QImage qtCoverage(QSize size, const std::function<void(QPainter&)>& draw) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return image;
}

struct Difference {
    int largest = 0;
    long long apart = 0;
    long long covered = 0; // pixels the second image covers at all
};

// Walks the size of `a`, so `b` must be at least as large. Qt's image goes second, because
// `covered` counts the pixels of `b`.
Difference alphaDifference(const QImage& a, const QImage& b) {
    Difference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const int delta = std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y)));
            d.largest = std::max(d.largest, delta);
            if (delta) ++d.apart;
            if (qAlpha(b.pixel(x, y))) ++d.covered;
        }
    return d;
}

// One point every 5 degrees. The last lies at 355, so the first is not repeated and closed()
// supplies the final edge.
std::vector<QPointF> ellipse(QPointF centre, double rx, double ry) {
    std::vector<QPointF> points;
    for (int i = 0; i < 72; ++i) {
        const double t = i * 2 * std::numbers::pi / 72;
        points.emplace_back(centre.x() + rx * std::cos(t), centre.y() + ry * std::sin(t));
    }
    return points;
}

// Needs at least one point, since front() of an empty vector is undefined.
QPainterPath closed(const std::vector<QPointF>& points) {
    QPainterPath path;
    path.moveTo(points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    path.closeSubpath();
    return path;
}

struct Shape {
    const char* what;
    std::vector<QPointF> points;
};

// Fractional corners give partly covered edge pixels. "over every edge" leaves the 200 by 200
// image on all four sides, and the sliver is at most 0.7 units tall, so no pixel is full at scale
// 1.
const std::vector<Shape>& shapes() {
    static const std::vector<Shape> list{
        {"quadrilateral", {{60.3, 70.45}, {150.68, 62.42}, {180.78, 170.8}, {50.22, 175.84}}},
        {"crossing polygon", {{20.1, 40.2}, {160.5, 20.1}, {60.3, 120.4}, {190.6, 180.8}, {10.05, 150.7}}},
        {"ellipse", ellipse({110.5, 100.25}, 70.3, 45.7)},
        {"over every edge", {{-30.5, 20.2}, {230.7, -15.3}, {250.1, 230.9}, {-20.4, 215.6}}},
        {"thin sliver", {{20.5, 30.5}, {190.2, 32.1}, {20.5, 31.2}}},
    };
    return list;
}

// Filled polygons: the same coverage as Qt's fill, pixel for pixel, at any plain scale.
TEST(CoverageRaster, FillsPolygonsAsQtDoes) {
    const QSize size(200, 200);
    for (const Shape& s : shapes())
        for (const double scale : {1.0, 1.5, 0.7}) {
            // The shift applies before the scale: at 1.5, (20.5, 30.5) becomes (20.8 · 1.5, 30.3 ·
            // 1.5) = (31.2, 45.45). addPolygon takes no transform, so the points are mapped here,
            // while Qt gets the original points and this same transform.
            const QTransform toDevice = QTransform::fromScale(scale, scale).translate(0.3, -0.2);
            std::vector<QPointF> device;
            for (const QPointF& p : s.points)
                device.push_back(toDevice.map(p));
            CoverageRaster raster(QRect(QPoint(), size));
            raster.addPolygon(device);
            const QImage byQt = qtCoverage(size, [&](QPainter& p) {
                p.setTransform(toDevice);
                p.fillPath(closed(s.points), Qt::black);
            });
            const Difference d = alphaDifference(coverageImage(raster, size), byQt);
            EXPECT_EQ(d.largest, 0) << s.what << " at scale " << scale << ": " << d.apart << " pixels apart";
            EXPECT_GT(d.covered, 100) << s.what;
        }
}

// Qt's round stroke, filled from the outline Qt's stroker gives: the same coverage as Qt's own
// stroke, joins and caps included.
TEST(CoverageRaster, FillsAStrokeOutlineAsQtStrokes) {
    const QSize size(200, 200);
    for (const Shape& s : shapes())
        for (const double width : {4.0, 9.6, 2.5})
            for (const double scale : {1.0, 1.5}) {
                const QTransform toDevice = QTransform::fromScale(scale, scale);
                QPen pen(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
                // The stroker takes width, caps and joins from the pen and works in unscaled
                // units. addPath then scales the finished outline, which widens the line as Qt's
                // transformed pen does.
                QPainterPathStroker stroker(pen);
                CoverageRaster raster(QRect(QPoint(), size));
                raster.addPath(stroker.createStroke(closed(s.points)), toDevice);
                const QImage byQt = qtCoverage(size, [&](QPainter& p) {
                    p.setTransform(toDevice);
                    p.setPen(pen);
                    // drawPath also fills with the current brush, which would cover the inside of
                    // the shape.
                    p.setBrush(Qt::NoBrush);
                    p.drawPath(closed(s.points));
                });
                const Difference d = alphaDifference(coverageImage(raster, size), byQt);
                EXPECT_EQ(d.largest, 0) << s.what << ", width " << width << " at scale " << scale << ": "
                                        << d.apart << " pixels apart";
                EXPECT_GT(d.covered, 100) << s.what;
            }
}

} // namespace coverage_raster_test
} // namespace zb
