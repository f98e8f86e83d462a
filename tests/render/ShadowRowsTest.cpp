#include "render/ShadowRows.h"
#include "support/TestPictures.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace zb {
namespace shadow_rows_test {

// A w × h plane shaped like a blurred shadow: smooth hills of alpha, the outermost ring zero.
std::vector<std::uint8_t> smoothPlane(int w, int h, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    struct Hill {
        double x, y, radius, height;
    };
    std::vector<Hill> hills;
    for (int i = 0; i < 6; ++i)
        hills.push_back({unit(random) * w, unit(random) * h, 2 + unit(random) * 6, 80 + unit(random) * 200});
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(w) * h, 0);
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x) {
            double v = 0;
            for (const Hill& hill : hills)
                v += hill.height * std::exp(-(std::pow(x - hill.x, 2) + std::pow(y - hill.y, 2)) /
                                            (2 * hill.radius * hill.radius));
            plane[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(std::min(255.0, v));
        }
    return plane;
}

// What lies on the layer before its shadow goes under: opaque, translucent and empty pixels.
QImage layerContent(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(size.width() * 0.2, size.height() * 0.3, size.width() * 0.3, size.height() * 0.4),
               QColor(15, 31, 41, 179));
    p.setBrush(QColor(240, 250, 255));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(size.width() * 0.55, size.height() * 0.2, size.width() * 0.25, size.height() * 0.5));
    return image;
}

// The raster painter's way: the plane tinted whole, enlarged with smooth sampling and laid
// under the content within the reach.
QImage byPainter(QImage image, const std::vector<std::uint8_t>& plane, int w, int h, QPointF origin,
                 int factor, QColor color, const QRegion& reach) {
    QImage tinted(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int a = plane[static_cast<std::size_t>(y) * w + x];
            tinted.setPixel(x, y,
                            qPremultiply(qRgba(color.red(), color.green(), color.blue(),
                                               (color.alpha() * a + 127) / 255)));
        }
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_DestinationOver);
    p.setRenderHint(QPainter::SmoothPixmapTransform, factor > 1 || origin != QPointF(origin.toPoint()));
    p.setClipRegion(reach);
    p.drawImage(QRectF(origin, QSizeF(double(w) * factor, double(h) * factor)), tinted);
    return image;
}

// Laid in one pass, the shadow is the raster painter's picture: the same pixels where the plane
// is not enlarged, and within 3 of 255 per channel where it is. The painter interpolates the
// four tinted channels, truncating twice, where the pass interpolates the alpha, truncating
// once, and tints it; a blurred plane changes by a few levels from one value to the next, so
// the roundings part by at most a level each, well below what an eye tells apart in a soft
// shadow.
TEST(ShadowRows, LaysTheShadowAsThePainterDid) {
    const struct {
        int factor;
        QPointF shift;
        QColor color;
        int bound;
    } cases[] = {
        {1, QPointF(0, 0), QColor(0, 0, 0, 204), 0},           {1, QPointF(0, 0), QColor(40, 230, 255), 0},
        {1, QPointF(0.45, 0.5), QColor(0, 0, 0, 204), 0},      {3, QPointF(0, 0), QColor(0, 0, 0, 56), 3},
        {5, QPointF(0.5, 0.75), QColor(40, 230, 255, 204), 3}, {6, QPointF(0, 0), QColor(255, 40, 90), 3},
    };
    const int w = 40, h = 24;
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> plane = smoothPlane(w, h, static_cast<unsigned>(c.factor));
        const QSize size(w * c.factor + 30, h * c.factor + 30);
        const QImage content = layerContent(size);
        const QPoint corner(9, 13);
        // Two reaches: the whole layer, and bands that leave parts of the plane out.
        const QRegion whole(content.rect());
        const QRegion bands =
            QRegion(0, 0, size.width(), size.height() / 3) +
            QRegion(size.width() / 2, size.height() / 2, size.width() / 3, size.height() / 2);
        for (const QRegion& reach : {whole, bands}) {
            QImage laid = content;
            ShadowRows::layUnder(laid, plane.data(), w, h, corner, c.shift, c.factor, c.color.rgba(), reach);
            const QImage expected =
                byPainter(content, plane, w, h, QPointF(corner) + c.shift, c.factor, c.color, reach);
            EXPECT_LE(test::largestDifference(laid, expected), c.bound)
                << "factor " << c.factor << " shift " << c.shift.x() << " reach " << reach.rectCount();
        }
    }
}

// Rows blurred several at once give the running sum of each row on its own.
TEST(ShadowRows, BoxRowsEqualOneRowAtATime) {
    const auto oneRowAtATime = [](const std::vector<std::uint8_t>& in, int w, int h, int r) {
        const std::uint32_t scale = static_cast<std::uint32_t>(std::lround(65536.0 / (2 * r + 1)));
        std::vector<std::uint8_t> out(in.size());
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* src = in.data() + static_cast<std::size_t>(y) * w;
            std::uint32_t sum = 0;
            for (int x = 0; x <= std::min(r, w - 1); ++x)
                sum += src[x];
            for (int x = 0; x < w; ++x) {
                out[static_cast<std::size_t>(y) * w + x] =
                    static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (sum * scale + 32768) >> 16));
                if (x + r + 1 < w) sum += src[x + r + 1];
                if (x - r >= 0) sum -= src[x - r];
            }
        }
        return out;
    };
    std::mt19937 random(7);
    // Strips of 16 rows and fewer; radii beyond the row's length.
    const struct { int w, h, r; } sizes[] = {{1, 1, 1}, {37, 16, 2}, {300, 45, 5}, {5, 33, 9}, {64, 3, 0}};
    for (const auto& s : sizes) {
        std::vector<std::uint8_t> in(static_cast<std::size_t>(s.w) * s.h);
        for (auto& v : in)
            v = static_cast<std::uint8_t>(random() % 4 == 0 ? 255 : random() % 256);
        std::vector<std::uint8_t> out(in.size());
        ShadowRows::boxRows(in.data(), out.data(), s.w, s.h, s.r);
        EXPECT_EQ(out, oneRowAtATime(in, s.w, s.h, s.r)) << s.w << " × " << s.h << " r " << s.r;
    }
}

// Blurring only the spans of the rows that hold something gives the plane a blur of the whole
// rows gives, pass after pass, and the spans it hands on cover everything it wrote.
TEST(ShadowRows, BlurOfTheRowsSpansEqualsTheWholeRows) {
    std::mt19937 random(11);
    struct Case {
        const char* what;
        int w, h;
        std::function<bool(int, int)> marked; // where the plane holds something
    };
    const Case cases[] = {
        {"a thin diagonal", 90, 70, [](int x, int y) { return std::abs(x - y - 10) <= 1; }},
        {"a line turning a corner", 120, 80,
         [](int x, int y) { return (y == 12 && x >= 20 && x < 100) || (x == 99 && y >= 12 && y < 75); }},
        {"dots at the edges", 40, 37,
         [](int x, int y) { return (x == 0 && y == 0) || (x == 39 && y == 36) || (x == 39 && y == 1); }},
        {"gaps of empty rows", 50, 60, [](int, int y) { return y < 3 || (y > 30 && y < 33); }},
        {"everywhere", 33, 19, [](int, int) { return true; }},
        {"nowhere", 25, 25, [](int, int) { return false; }},
    };
    for (const Case& c : cases)
        for (const int r : {1, 2, 4, 40}) {
            std::vector<std::uint8_t> plane(static_cast<std::size_t>(c.w) * c.h, 0);
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x)
                    if (c.marked(x, y))
                        plane[static_cast<std::size_t>(y) * c.w + x] =
                            static_cast<std::uint8_t>(1 + random() % 255);
            std::vector<ShadowRows::RowSpan> spans(static_cast<std::size_t>(c.h));
            ShadowRows::findRowSpans(plane.data(), c.w, c.h, spans);
            // Stale bytes in the output, as in a reused work buffer.
            std::vector<std::uint8_t> whole = plane, banded = plane, out(plane.size());
            std::vector<std::uint32_t> sums;
            const auto covered = [&](const std::vector<std::uint8_t>& p) {
                for (int y = 0; y < c.h; ++y)
                    for (int x = 0; x < c.w; ++x)
                        if (p[static_cast<std::size_t>(y) * c.w + x] &&
                            (x < spans[static_cast<std::size_t>(y)].from ||
                             x > spans[static_cast<std::size_t>(y)].to))
                            return false;
                return true;
            };
            const std::string what = std::string(c.what) + " r " + std::to_string(r);
            for (const bool rows : {true, false}) {
                std::fill(out.begin(), out.end(), std::uint8_t(0xa5));
                if (rows)
                    ShadowRows::boxRows(whole.data(), out.data(), c.w, c.h, r);
                else
                    ShadowRows::boxColumns(whole.data(), out.data(), c.w, c.h, r, sums);
                whole = out;
                std::fill(out.begin(), out.end(), std::uint8_t(0xa5));
                if (rows)
                    ShadowRows::boxRows(banded.data(), out.data(), c.w, c.h, r, spans);
                else
                    ShadowRows::boxColumns(banded.data(), out.data(), c.w, c.h, r, sums, spans);
                banded = out;
                EXPECT_EQ(banded, whole) << what << (rows ? ", along the rows" : ", along the columns");
                EXPECT_TRUE(covered(banded)) << what << (rows ? ", along the rows" : ", along the columns");
            }
        }
}

} // namespace shadow_rows_test
} // namespace zb
