#include "render/DirectStroke.h"
#include "support/TestPictures.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace zb {
namespace direct_stroke_test {

struct Comparison {
    int largest = 0;       // largest difference of any channel
    double average = 0;    // over the pixels either drawing touched
    double apartShare = 0; // share of those apart by more than 8
    long long touched = 0;
};

Comparison compare(const QImage& a, const QImage& b, const QImage& base) {
    Comparison c;
    long long total = 0, apart = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y), o = base.pixel(x, y);
            if (p == o && q == o) continue;
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            ++c.touched;
            total += d;
            if (d > 8) ++apart;
            c.largest = std::max(c.largest, d);
        }
    if (c.touched) {
        c.average = double(total) / double(c.touched);
        c.apartShare = double(apart) / double(c.touched);
    }
    return c;
}

// The direct stroke against Qt's antialiased stroke with round caps and joins. They shade the rim
// differently (Qt: the area of its polygonised outline; the direct pass: the pixel's width across
// the line): a rim pixel differs by up to 20 levels (8 %, at the outer side of a join), a small
// piece that is nearly all rim by a few levels on average, and a long stroke hardly anywhere.
TEST(DirectStroke, MatchesQtsRoundStrokeButForTheRim) {
    struct Case {
        const char* what;
        std::vector<QPointF> points;
        bool closed;
        double width;
        double opacity;
        double scale;
    };
    const Case cases[] = {
        {"short piece of a trail", {{100.2, 80.7}, {102.9, 81.4}, {103.5, 84.1}}, false, 9.6, 0.3, 1},
        {"piece two pixels wide", {{40.5, 40.5}, {43.2, 41.7}}, false, 2, 0.9, 1},
        {"long diagonal, scaled", {{20, 30}, {180, 120}}, false, 3.2, 1, 1.5},
        {"closed quadrilateral", {{30, 40}, {170, 35}, {190, 150}, {25, 160}}, true, 4, 0.8, 1},
    };
    const QColor color = QColor::fromRgbF(0.9f, 0.4f, 0.2f, 0.85f);
    for (const Case& c : cases) {
        const QSize size(static_cast<int>(220 * c.scale), static_cast<int>(200 * c.scale));
        const QImage base = test::patternPicture(size);
        QImage direct = base, byQt = base;
        {
            QPainter p(&direct);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(c.scale, c.scale);
            p.setOpacity(c.opacity);
            ASSERT_TRUE(strokeRoundPolyline(p, c.points, c.closed, c.width, color)) << c.what;
        }
        {
            QPainter p(&byQt);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(c.scale, c.scale);
            p.setOpacity(c.opacity);
            p.setPen(QPen(color, c.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QPainterPath path(c.points.front());
            for (const QPointF& q : c.points)
                path.lineTo(q);
            if (c.closed) path.closeSubpath();
            p.drawPath(path);
        }
        const Comparison d = compare(direct, byQt, base);
        EXPECT_GT(d.touched, 0) << c.what;
        EXPECT_LE(d.largest, 20) << c.what;
        EXPECT_LT(d.average, 4) << c.what;
        if (d.touched > 1000) {
            EXPECT_LT(d.apartShare, 0.01) << c.what << ": long strokes are mostly alike";
        }
    }
}

// Where the painter is not a plain antialiased image painter, or the line is under two pixels
// wide, the caller is told to use Qt.
TEST(DirectStroke, DeclinesWhatItCannotWrite) {
    const std::vector<QPointF> line{{10, 10}, {50, 30}};
    const QColor color(Qt::red);
    const auto declines = [&](QImage::Format format, const std::function<void(QPainter&)>& set) {
        QImage image(100, 100, format);
        image.fill(Qt::white);
        const QImage before = image;
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        set(p);
        const bool drawn = strokeRoundPolyline(p, line, false, 3, color);
        p.end();
        return !drawn && image == before;
    };
    EXPECT_TRUE(declines(QImage::Format_ARGB32, [](QPainter&) {})) << "not premultiplied";
    EXPECT_TRUE(declines(QImage::Format_ARGB32_Premultiplied, [](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing, false);
    })) << "aliased";
    EXPECT_TRUE(declines(QImage::Format_ARGB32_Premultiplied, [](QPainter& p) { p.rotate(10); }))
        << "rotated";
    EXPECT_TRUE(declines(QImage::Format_ARGB32_Premultiplied, [](QPainter& p) { p.scale(2, 1); }))
        << "scaled unevenly";
    EXPECT_TRUE(declines(QImage::Format_ARGB32_Premultiplied, [](QPainter& p) { p.scale(0.6, 0.6); }))
        << "under two pixels wide, where Qt's thin-line shading shows";
}

} // namespace direct_stroke_test
} // namespace zb
