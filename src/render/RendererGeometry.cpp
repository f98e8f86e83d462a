/*
 * Maps points between normalised video coordinates, the pitch quad and the 1280 × 720 canvas,
 * paints the demo pitch, and builds the mask that hides ground materials behind players. Both
 * mapping directions start from one set of projection coefficients and fall back to the clamped
 * input point when the quad has no usable mapping. The mask is built in a fixed order: person
 * layer, protected ellipses, strokes, then repairs, each working on the pixels the earlier steps
 * left. The demo pitch picture and the mask pixels are kept per thread between calls, so threads
 * share no state here.
 */
#include "render/RendererGeometry.h"

#include "render/DrawingToolkit.h"

#include "model/Graphic.h"
#include "model/Localization.h"
#include "model/Model.h"
#include "model/TextLayout.h"
#include "render/Finite.h"
#include "render/Fonts.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zb::Renderer {
namespace {

// The square-to-quad mapping (u, v) ↦ ((a·u + b·v + c) ÷ w, (d·u + e·v + f) ÷ w) with
// w = g·u + h·v + 1.
struct Projection {
    // The ninth coefficient is fixed at 1, so w is 1 at the corner (0, 0), which therefore maps to
    // exactly (c, f).
    double a, b, c, d, e, f, g, h;
};

// Solves the coefficients in closed form from the four corners, taken in the order (0, 0), (1, 0),
// (1, 1), (0, 1). For the quad (0.25, 0.5), (0.75, 0.5), (1, 1), (0, 1) this gives g = 0 and h =
// −0.5, so w = 1 − 0.5·v and the square's centre lands at (0.5, 0.667), nearer the bottom edge
// than the middle.
std::optional<Projection> projectionMatrix(std::span<const Point> quad) {
    if (quad.size() != 4) return std::nullopt;
    for (const Point& p : quad)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    const double x0 = quad[0].x, y0 = quad[0].y, x1 = quad[1].x, y1 = quad[1].y;
    const double x2 = quad[2].x, y2 = quad[2].y, x3 = quad[3].x, y3 = quad[3].y;
    // Cross product of the two quad edges that meet at corner 2. It is zero when corners 1, 2 and
    // 3 lie on one line, and both g and h divide by it.
    const double det = (y3 - y2) * (x1 - x2) - (y1 - y2) * (x3 - x2);
    if (!std::isfinite(det) || std::abs(det) <= 1e-12) return std::nullopt;
    // How far the quad is from a parallelogram. For a parallelogram both are 0, so g and h vanish
    // and the mapping is affine.
    const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
    Projection m{};
    m.g = ((y3 - y2) * sx - (x3 - x2) * sy) / det;
    m.h = ((x1 - x2) * sy - (y1 - y2) * sx) / det;
    // Follows from requiring that (1, 0) lands on corner 1: (a + c) ÷ (g + 1) = x1. The lines for
    // b, d and e do the same with corner 3 and with y.
    m.a = x1 - x0 + m.g * x1;
    m.b = x3 - x0 + m.h * x3;
    m.c = x0;
    m.d = y1 - y0 + m.g * y1;
    m.e = y3 - y0 + m.h * y3;
    m.f = y0;
    // c and f are copies of corner coordinates already checked; the others can still overflow when
    // large corners meet a small determinant.
    for (const double v : {m.a, m.b, m.d, m.e, m.g, m.h})
        if (!std::isfinite(v)) return std::nullopt;
    return m;
}

double clampCoordinate(double v, double bound) {
    // std::clamp would hand a NaN back unchanged, since every comparison with it is false.
    // Infinities need no such test and go to the nearer bound.
    if (std::isnan(v)) return 0;
    return std::clamp(v, -bound, bound);
}

double clampCoordinate(double v, double lower, double upper) {
    // 0 lies within both ranges used by unproject, 0…1 and −3…3; a range without 0 would need
    // another answer here.
    if (std::isnan(v)) return 0;
    return std::clamp(v, lower, upper);
}

QColor grey(double white, double alpha) {
    return QColor::fromRgbF(static_cast<float>(white), static_cast<float>(white), static_cast<float>(white),
                            static_cast<float>(alpha));
}

QColor rgb(double r, double g, double b, double alpha = 1) {
    return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                            static_cast<float>(alpha));
}

struct DemoPlayer {
    // The position is a fraction of the canvas, which players() multiplies by 1280 and 720.
    double x, y;
    bool orange;
};

// The order matters twice: players() uses the index as the phase of the sway, and later entries
// are painted over earlier ones.
constexpr std::array<DemoPlayer, 11> demoPlayers{{
    {0.20, 0.48, false},
    {0.32, 0.27, false},
    {0.42, 0.59, false},
    {0.58, 0.76, false},
    {0.72, 0.35, false},
    {0.79, 0.64, false},
    {0.45, 0.35, true},
    {0.55, 0.52, true},
    {0.63, 0.32, true},
    {0.67, 0.64, true},
    {0.82, 0.46, true},
}};

// The platform's standard orange of the shirts of the second demo team.
const QColor systemOrange = QColor(255, 149, 0);

QPointF onCanvas(const Point& p) {
    return {p.x * canvasWidth, p.y * canvasHeight};
}

// A mask or cut-out as something whose alpha is the coverage: grey masks are read as alpha
// without copying their pixels.
QImage coverage(const QImage& image) {
    // Other formats are passed on as they are, for QPainter to read their own alpha.
    if (image.format() != QImage::Format_Grayscale8) return image;
    // The new QImage borrows the pixel buffer without owning it, so the image passed in must
    // outlive the result. The caller below uses the result within a single drawImage call.
    return QImage(image.constBits(), image.width(), image.height(), image.bytesPerLine(),
                  QImage::Format_Alpha8);
}

// The pixels of an image of `size` whose centres lie inside `target`.
QRect pixelsCentredIn(const QRectF& target, const QSize& size) {
    // Written as a negated comparison so that NaN sizes are rejected along with zero and negative
    // ones.
    if (!(target.width() > 0) || !(target.height() > 0)) return QRect();
    // Pixel x has its centre at x + 0.5, so the first one inside is ceil(left − 0.5), and the same
    // formula on the right edge gives the first one outside. A target from 2.5 to 5.5 covers
    // pixels 2, 3 and 4: a centre on the left edge counts, one on the right edge does not.
    // Neighbouring targets thus never claim the same pixel.
    const int x0 = std::max(0, static_cast<int>(std::ceil(target.left() - 0.5)));
    const int x1 = std::min(size.width(), static_cast<int>(std::ceil(target.right() - 0.5)));
    const int y0 = std::max(0, static_cast<int>(std::ceil(target.top() - 0.5)));
    const int y1 = std::min(size.height(), static_cast<int>(std::ceil(target.bottom() - 0.5)));
    if (x0 >= x1 || y0 >= y1) return QRect();
    // A QRect built from two points includes both of them, hence the − 1 on each end.
    return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
}

// Writes the coverage of a person cut-out, stretched over `target` (mask pixels), into the
// still empty mask as premultiplied white. The person layer is made for every masked frame of
// playback and export, so it skips QPainter's format conversion and full-frame compositing:
// a straight copy when the cut-out lands pixel for pixel, else one bilinear pass.
void writeCoverage(QImage& mask, const QImage& cutOut, const QRectF& target, const QRect& within) {
    QImage source = cutOut;
    int step = 1, channel = 0; // bytes per pixel and the byte holding the coverage
    if (source.format() != QImage::Format_Grayscale8 && source.format() != QImage::Format_Alpha8) {
        if (source.format() != QImage::Format_ARGB32_Premultiplied &&
            source.format() != QImage::Format_ARGB32)
            source = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        step = 4;
        // A 32-bit ARGB pixel holds alpha in its highest byte, which is the last one in memory on
        // little-endian machines and the first on big-endian ones. Premultiplied or not, the alpha
        // byte is the same.
        channel = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? 3 : 0;
    }
    const int sw = source.width(), sh = source.height();
    // Also protects the divisions by the target's width and height further down.
    if (sw <= 0 || sh <= 0 || !(target.width() > 0) || !(target.height() > 0)) return;
    // Copies the coverage into all four bytes: 128 becomes 0x80808080, which is white at alpha 128
    // in premultiplied form.
    const auto white = [](std::uint32_t a) { return a * 0x01010101u; };

    const QRect covered = pixelsCentredIn(target, mask.size()) & within;
    if (covered.isEmpty()) return;
    // Turns the inclusive QRect ends into exclusive ones for the loops.
    const int x0 = covered.left(), x1 = covered.right() + 1, y0 = covered.top(), y1 = covered.bottom() + 1;

    // Source pixels per mask pixel: below 1 when the cut-out is enlarged, above 1 when it is
    // reduced.
    const double sx = sw / target.width(), sy = sh / target.height();
    // The tolerances absorb rounding from the fitting and scaling. They stay far below half a
    // pixel, so the covered range still starts at the rounded offset and the plain copy reads
    // within the source.
    const bool pixelForPixel = std::abs(sx - 1) < 1e-6 && std::abs(sy - 1) < 1e-6 &&
                               std::abs(target.left() - std::round(target.left())) < 1e-3 &&
                               std::abs(target.top() - std::round(target.top())) < 1e-3;
    if (pixelForPixel) {
        const int dx = static_cast<int>(std::round(target.left())),
                  dy = static_cast<int>(std::round(target.top()));
        for (int y = y0; y < y1; ++y) {
            const uchar* in = source.constScanLine(y - dy) + channel;
            auto* out = reinterpret_cast<std::uint32_t*>(mask.scanLine(y));
            if (step == 1) // the usual grey mask; kept apart so the loop vectorises
                for (int x = x0; x < x1; ++x)
                    out[x] = white(in[x - dx]);
            else
                for (int x = x0; x < x1; ++x)
                    out[x] = white(in[(x - dx) * 4]);
        }
        return;
    }

    // Bilinear sampling at pixel centres with 8-bit weights, in two passes: source rows are
    // resampled across once each (the column taps serve every row), then neighbouring resampled
    // rows are blended, which vectorises.
    struct Tap {
        // The two neighbouring source positions to blend; for columns they are byte offsets, for
        // rows they are row numbers.
        int a, b;
        std::uint32_t weight; // of b, 0…256
    };
    const auto tap = [](double position, int size) {
        // Positions outside the first and last pixel centres are clamped, so the edge pixels
        // repeat there and nothing is read past the source.
        const double p = std::clamp(position, 0.0, size - 1.0);
        const int a = static_cast<int>(p);
        // On the last pixel b equals a, and the blend returns that pixel itself.
        const int b = std::min(a + 1, size - 1);
        return Tap{a, b, static_cast<std::uint32_t>(std::lround((p - a) * 256))};
    };
    const std::size_t n = static_cast<std::size_t>(x1 - x0);
    std::vector<Tap> columns(n);
    for (int x = x0; x < x1; ++x) {
        // Converts a mask pixel centre to a source position measured between pixel centres. With a
        // source enlarged twice from left = 0, sx is 0.5 and x = 3 gives 3.5 × 0.5 − 0.5 = 1.25:
        // pixels 1 and 2, with weight 64 for the second.
        const Tap t = tap((x + 0.5 - target.left()) * sx - 0.5, sw);
        columns[static_cast<std::size_t>(x - x0)] = {t.a * step, t.b * step, t.weight};
    }
    std::vector<std::uint16_t> upper(n), lower(n); // resampled source rows, 0…65280
    // −1 matches no source row, so the first mask row fills both buffers.
    int upperRow = -1, lowerRow = -1;
    const auto resample = [&](int row, std::vector<std::uint16_t>& into) {
        const uchar* in = source.constScanLine(row) + channel;
        for (std::size_t i = 0; i < n; ++i) {
            const Tap& c = columns[i];
            // The weights add up to 256, so the largest value is 255 × 256 = 65280, which still
            // fits 16 bits.
            into[i] = static_cast<std::uint16_t>(in[c.a] * (256 - c.weight) + in[c.b] * c.weight);
        }
    };
    for (int y = y0; y < y1; ++y) {
        const Tap row = tap((y + 0.5 - target.top()) * sy - 0.5, sh);
        if (row.a != upperRow) {
            // Moving down one source row turns the old lower row into the new upper one. Going
            // from rows 0 and 1 to rows 1 and 2, the swap keeps row 1 and leaves just row 2 to be
            // resampled.
            if (row.a == lowerRow) {
                std::swap(upper, lower);
                std::swap(upperRow, lowerRow);
            } else {
                resample(row.a, upper);
                upperRow = row.a;
            }
        }
        // Must follow the upper-row step: after a swap the lower buffer holds the former upper row
        // and lowerRow says so, which makes this test refill it when needed.
        if (row.b != lowerRow) {
            resample(row.b, lower);
            lowerRow = row.b;
        }
        auto* out = reinterpret_cast<std::uint32_t*>(mask.scanLine(y)) + x0;
        const std::uint32_t wb = row.weight, wa = 256 - wb;
        // Both passes scale by 256, so the shift by 16 undoes them and 32768 rounds to nearest.
        // Full coverage gives (65280 × 256 + 32768) >> 16 = 255, without overflowing 32 bits.
        for (std::size_t i = 0; i < n; ++i)
            out[i] = white((upper[i] * wa + lower[i] * wb + 32768) >> 16);
    }
}

} // namespace

QRectF fit(const QSizeF& imageSize, const QRectF& rect) {
    const QPointF center = rect.center();
    const double w = imageSize.width(), h = imageSize.height();
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return QRectF(center, QSizeF(0, 0));
    // The smaller ratio makes the whole image fit. A 640 × 480 image on the canvas has ratios 2
    // and 1.5, so it becomes 960 × 720 with 160 units free on either side.
    const double s = std::min(rect.width() / w, rect.height() / h);
    // Catches a rectangle with non-finite sides, and an image side so small that the ratio
    // overflows.
    if (!std::isfinite(s)) return QRectF(center, QSizeF(0, 0));
    const QSizeF fitted(w * s, h * s);
    return QRectF(center.x() - fitted.width() / 2, center.y() - fitted.height() / 2, fitted.width(),
                  fitted.height());
}

QRectF fit(const QImage& image, const QRectF& rect) {
    return fit(QSizeF(image.width(), image.height()), rect);
}

Point project(Point point, std::span<const Point> quad) {
    constexpr double bound = 8;
    const Point fallback{clampCoordinate(point.x, bound), clampCoordinate(point.y, bound)};
    const auto m = projectionMatrix(quad);
    if (!finite(point) || !m) return fallback;
    const double u = point.x, v = point.y;
    // The divisor of the perspective. It reaches 0 on the quad's horizon, where the division below
    // would blow up.
    const double w = m->g * u + m->h * v + 1;
    const double xn = m->a * u + m->b * v + m->c;
    const double yn = m->d * u + m->e * v + m->f;
    if (std::abs(w) < 1e-8 || !std::isfinite(w)) {
        // On or beyond the horizon: the point runs off towards the side its numerator points to.
        const double s = w < 0 ? -1 : 1;
        // Gives the side a coordinate runs off to, from the signs of the numerator and of w. A
        // numerator near zero names no side, so that coordinate keeps its input value. With the
        // example quad of projectionMatrix, (0.5, 2) has w = 0, xn = 0 and yn = 0.5, and the
        // result is (0.5, 8).
        const auto towards = [&](double numerator, double kept) {
            if (!(std::abs(numerator) > 1e-8) || !std::isfinite(numerator)) return kept;
            return numerator * s < 0 ? -bound : bound;
        };
        return {towards(xn, fallback.x), towards(yn, fallback.y)};
    }
    return {clampCoordinate(xn / w, bound), clampCoordinate(yn / w, bound)};
}

Point unproject(Point point, std::span<const Point> quad, bool clamped) {
    const double lower = clamped ? 0 : -3, upper = clamped ? 1 : 3;
    const Point fallback{clampCoordinate(point.x, lower, upper), clampCoordinate(point.y, lower, upper)};
    const auto m = projectionMatrix(quad);
    if (!finite(point) || !m) return fallback;
    const double X = point.x, Y = point.y;
    // Multiplying X = (a·u + b·v + c) ÷ w out and collecting u and v gives A·u + B·v = X − c, and
    // likewise D·u + E·v = Y − f for Y. The two equations are then solved by Cramer's rule.
    const double A = m->a - m->g * X, B = m->b - m->h * X;
    const double D = m->d - m->g * Y, E = m->e - m->h * Y;
    const double det = A * E - B * D;
    // The limit grows with the products being subtracted, because their rounding error does too;
    // the + 1 keeps a minimum limit when both are tiny.
    if (!std::isfinite(det) || std::abs(det) <= (std::abs(A * E) + std::abs(B * D) + 1) * 1e-12)
        return fallback;
    const double u = (E * (X - m->c) - B * (Y - m->f)) / det;
    const double v = (A * (Y - m->f) - D * (X - m->c)) / det;
    if (!std::isfinite(u) || !std::isfinite(v)) return fallback;
    return {std::clamp(u, lower, upper), std::clamp(v, lower, upper)};
}

// A quad that project() cannot use leaves the point where it is, so the graphic is then drawn as
// if there were no perspective.
QPointF canvasPoint(const Segment& segment, const Graphic& graphic, Point point) {
    if (segment.perspective && graphic.kind != GraphicKind::spotlight && graphic.kind != GraphicKind::text)
        point = project(point, segment.pitch);
    return onCanvas(point);
}

// The protection mask calls this as well, so a change to a player's shape or movement changes the
// picture and the mask together.
void players(QPainter& painter, std::int64_t frame) {
    painter.save();
    painter.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < demoPlayers.size(); ++i) {
        const DemoPlayer& player = demoPlayers[i];
        // Each player swings up to 10 units either way, its index in radians shifting the phase so
        // that they do not move in step. A full swing takes 2π × 50, about 314 frames.
        const double px =
            player.x * canvasWidth + 10 * std::sin(static_cast<double>(i) + static_cast<double>(frame) / 50);
        const double py = player.y * canvasHeight;
        // Painted from back to front: ground shadow, legs, shirt, head. The shirt overlaps the
        // tops of the legs, so the order shows.
        painter.setBrush(grey(0, 0.25));
        painter.drawEllipse(QRectF(px - 14, py + 8, 32, 10));
        painter.setBrush(grey(0.1, 1));
        painter.drawRect(QRectF(px - 7, py - 2, 5, 16));
        painter.drawRect(QRectF(px + 3, py - 2, 5, 16));
        painter.setBrush(player.orange ? systemOrange : QColor(Qt::white));
        painter.drawRect(QRectF(px - 11, py - 24, 22, 25));
        painter.setBrush(rgb(0.68, 0.49, 0.35));
        painter.drawEllipse(QRectF(px - 6, py - 36, 12, 12));
    }
    painter.restore();
}

namespace {

void drawDemoPitchBackground(QPainter& painter) {
    painter.save();
    painter.fillRect(canvasRect, rgb(0.075, 0.19, 0.15));
    // Ten bands of 128 units fill the 1280 of the canvas, alternately lightened and darkened by
    // 3.5 %.
    for (int band = 0; band < 10; ++band)
        painter.fillRect(QRectF(band * 128.0, 0, 128, canvasHeight), grey(band % 2 == 0 ? 1 : 0, 0.035));

    painter.setPen(QPen(grey(0.86, 0.26), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(50, 55, 1180, 610));
    painter.drawLine(QPointF(640, 55), QPointF(640, 665));
    painter.drawEllipse(QRectF(525, 250, 230, 220));
    painter.drawRect(QRectF(50, 195, 175, 330));
    painter.drawRect(QRectF(1055, 195, 175, 330));

    StyledText banner;
    banner.text = QString::fromStdString(L10n::text("TACTICAL DEMO  /  実映像をドロップして開始"));
    banner.font = Fonts::system(15, QFont::Bold);
    banner.color = grey(1, 0.45);
    banner.wordWrap = false;
    const auto layout = TextLayout::layOut(banner, canvasWidth);
    if (layout->lineCount() > 0) {
        painter.setPen(banner.color);
        // The layout is placed by its top, so taking off the ascent puts the first baseline at y =
        // 90 whatever the font's metrics.
        layout->draw(&painter, QPointF(70, 90 - layout->lineAt(0).ascent()));
    }
    painter.restore();
}

// The demo pitch does not change from frame to frame: each thread keeps the last one it drew,
// in device pixels, for the same scale, sub-pixel offset, painter settings and language, and
// puts it down as one image. Compositing is associative, so the result is the drawing's own.
struct DemoPitchPicture {
    QTransform transform; // the device transform less its whole-pixel offset
    QPainter::RenderHints hints;
    bool english = false;
    QImage image;
};

// Returns false without having drawn anything when the picture cannot be reused as plain pixels;
// pitch() then draws the background directly.
bool drawCachedDemoPitch(QPainter& painter) {
    // Only on pictures painted directly: there the device transform is the painter's own.
    if (!painter.device() || painter.device()->devType() != QInternal::Image ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1)
        return false;
    const QTransform device = painter.deviceTransform();
    // Rotation, shear, perspective and mirroring are left to direct drawing; past this line the
    // transform is a positive scale plus an offset.
    if (device.type() > QTransform::TxScale || !(device.m11() > 0) || !(device.m22() > 0)) return false;
    const QRectF target = device.mapRect(canvasRect);
    const QPoint origin(static_cast<int>(std::floor(target.left())),
                        static_cast<int>(std::floor(target.top())));
    const QSize size(static_cast<int>(std::ceil(target.right())) - origin.x() + 1,
                     static_cast<int>(std::ceil(target.bottom())) - origin.y() + 1);
    // Bounds the memory a thread holds on to, and turns away sizes that came out empty.
    if (size.width() <= 0 || size.height() <= 0 || size.width() > 8192 || size.height() > 8192) return false;
    // Qt applies the left factor first, so this is the device mapping followed by a shift back to
    // the picture's corner. An offset of 10.25 gives origin 10 and leaves 0.25 here, so
    // whole-pixel moves reuse the same picture.
    const QTransform local = device * QTransform::fromTranslate(-origin.x(), -origin.y());

    thread_local DemoPitchPicture cached;
    const bool english = L10n::english();
    // Each of these changes the pixels: the language through the banner text, the hints through
    // smoothing. Anything new that drawDemoPitchBackground comes to depend on must be compared
    // here too.
    if (cached.image.isNull() || cached.transform != local || cached.hints != painter.renderHints() ||
        cached.english != english || cached.image.size() != size) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHints(painter.renderHints());
            p.setTransform(local);
            drawDemoPitchBackground(p);
        }
        cached = {local, painter.renderHints(), english, std::move(image)};
    }
    painter.save();
    // The picture is already in device pixels; under the caller's transform it would be scaled a
    // second time.
    painter.setTransform(QTransform());
    painter.drawImage(origin, cached.image);
    painter.restore();
    return true;
}

} // namespace

void pitch(QPainter& painter, std::int64_t frame, bool withPlayers) {
    if (!drawCachedDemoPitch(painter)) drawDemoPitchBackground(painter);
    if (withPlayers) players(painter, frame);
}

bool materialUsesPlayerProtection(GraphicKind kind) {
    switch (kind) {
    case GraphicKind::openingTitle:
    case GraphicKind::colorSpot:
    case GraphicKind::ghostReplay:
    case GraphicKind::scoreboard:
    case GraphicKind::text:
    case GraphicKind::name:
    case GraphicKind::spotlight:
    case GraphicKind::playerMove:
    case GraphicKind::playerErase:
    case GraphicKind::playerGlow:
    case GraphicKind::lineAndSpace:
    case GraphicKind::zoom:
        return false;
    // A kind not listed above goes under the players, so a new kind meant to be drawn over them
    // has to be added to the list.
    default:
        return true;
    }
}

std::optional<QImage> materialProtectionMask(const QSizeF& size, const Segment& segment,
                                             std::int64_t sourceFrame, const std::optional<QImage>& base,
                                             const std::optional<QImage>& foreground,
                                             std::span<const ProtectionRepair> repairs, const QRect& within) {
    const bool hasBase = base && !base->isNull();
    const bool hasForeground = foreground && !foreground->isNull();
    // With a base frame but no cut-out there is no person layer, which keeps the demo players from
    // punching holes into real footage.
    const bool personLayer = segment.playerMask && (hasForeground || !hasBase);
    const bool protectedPlayers = segment.protectedPlayers && !segment.protectedPlayers->empty();
    const bool strokes = segment.protectionStrokes && !segment.protectionStrokes->empty();
    if (!personLayer && !protectedPlayers && !strokes) return std::nullopt;

    constexpr double largest = 16384;
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()) || size.width() > largest ||
        size.height() > largest)
        return std::nullopt;
    const int width = std::max(1, static_cast<int>(std::ceil(size.width())));
    const int height = std::max(1, static_cast<int>(std::ceil(size.height())));
    // The mask is made for every masked frame of playback and export: its pixels are kept per
    // thread and reused once the previous frame's mask has been let go (a mask still held
    // elsewhere is never written to; a new one is made instead).
    thread_local QImage pooled;
    // A returned mask shares its pixels with this image, so isDetached() is false for as long as a
    // caller keeps one.
    if (pooled.size() != QSize(width, height) || !pooled.isDetached())
        pooled = frameSizedImage(QSize(width, height), QImage::Format_ARGB32_Premultiplied);
    QImage& mask = pooled;
    if (mask.isNull()) return std::nullopt;
    // A null `within` stands for the whole mask, while a non-null one that misses the mask gives
    // an empty area and the early return below.
    const QRect valid = within.isNull() ? mask.rect() : within & mask.rect();
    // Clears the valid part only: outside it the mask is left as it was.
    const auto clear = [&] {
        // The reused pixels still hold the previous mask, so each valid pixel must be either
        // cleared or overwritten before painting starts.
        if (valid == mask.rect()) {
            mask.fill(Qt::transparent);
            return;
        }
        for (int y = valid.top(); y <= valid.bottom(); ++y)
            std::fill_n(reinterpret_cast<QRgb*>(mask.scanLine(y)) + valid.left(), valid.width(), QRgb(0));
    };
    const double scaleX = width / canvasWidth, scaleY = height / canvasHeight;
    if (personLayer && hasForeground) {
        // The fit is done in canvas units and then stretched to mask pixels, so the cut-out lines
        // up with the canvas even when the mask has another shape.
        const QRectF fitted = fit(*foreground, canvasRect);
        const QRectF target(fitted.x() * scaleX, fitted.y() * scaleY, fitted.width() * scaleX,
                            fitted.height() * scaleY);
        // A cut-out of the output's shape sets every pixel; anything else leaves borders to clear.
        if ((pixelsCentredIn(target, mask.size()) & valid) != valid) clear();
        writeCoverage(mask, *foreground, target, valid);
    } else {
        clear();
    }
    if (valid.isEmpty()) return mask;

    QPainter painter(&mask);
    // Set before the scale, while painter coordinates are still mask pixels.
    if (valid != mask.rect()) painter.setClipRect(valid);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(scaleX, scaleY);

    if (personLayer && !hasForeground) {
        players(painter, sourceFrame);
        // The players' colours do not matter, only where they are: make them white like the rest.
        painter.save();
        // The fill below is given in mask pixels, so the canvas scale has to be off.
        painter.resetTransform();
        // SourceIn keeps the alpha already there and replaces the colour, so a player's 25 %
        // shadow stays partial coverage.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(mask.rect(), Qt::white);
        painter.restore();
    }

    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    if (protectedPlayers)
        for (const auto& corners : *segment.protectedPlayers) {
            // Entries that are not two finite corners are skipped one by one, and the rest still
            // protect.
            if (corners.size() != 2 || !finite(corners[0]) || !finite(corners[1])) continue;
            const QPointF a = onCanvas(corners[0]), b = onCanvas(corners[1]);
            // The two corners may be any opposite pair; the minima and maxima put them in order
            // for the rectangle.
            painter.drawEllipse(QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                                       QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y()))));
        }

    if (strokes)
        for (const ProtectionStroke& stroke : *segment.protectionStrokes) {
            // Strokes are applied in their stored order, so a restoring stroke after an erasing
            // one brings protection back where they overlap.
            if (stroke.points.empty() || !std::isfinite(stroke.width) || !(stroke.width > 0)) continue;
            if (!allFinite(stroke.points)) continue;
            // Erasing takes protection away wherever the stroke covers, at its coverage.
            painter.setCompositionMode(stroke.mode == ProtectionStroke::Mode::erase
                                           ? QPainter::CompositionMode_DestinationOut
                                           : QPainter::CompositionMode_SourceOver);
            if (stroke.points.size() == 1) {
                // A single point has no length to stroke, so it becomes a disc as wide as the
                // stroke.
                const double r = std::min(stroke.width, 1.0e4) / 2;
                painter.drawEllipse(onCanvas(stroke.points.front()), r, r);
                continue;
            }
            QPainterPath path(onCanvas(stroke.points.front()));
            for (std::size_t i = 1; i < stroke.points.size(); ++i)
                path.lineTo(onCanvas(stroke.points[i]));
            // Wider than the canvas covers it all the same; far wider only slows the stroker.
            const double width = std::min(stroke.width, 1.0e4);
            painter.strokePath(path, QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        }

    // Keeps the mask times (1 − patch alpha): a fully covering patch at opacity 0.5 leaves half
    // the protection. Coming after the strokes, repairs also open what those restored.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    for (const ProtectionRepair& repair : repairs) {
        if (repair.mask.isNull() || !std::isfinite(repair.opacity) || !(repair.opacity > 0)) continue;
        const QRectF r = repair.rect;
        if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width()) ||
            !std::isfinite(r.height()))
            continue;
        painter.setOpacity(std::min(repair.opacity, 1.0));
        painter.drawImage(r, coverage(repair.mask));
    }
    // Copying a QImage that is still being painted on makes a deep copy. Ending the painter first
    // lets the returned mask share the pooled pixels.
    painter.end();
    return mask;
}

} // namespace zb::Renderer
