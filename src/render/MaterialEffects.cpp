#include "render/MaterialEffects.h"

#include "render/PainterState.h"

#include "model/Graphic.h"
#include "model/Model.h"
#include "render/DrawingToolkit.h"
#include "render/Finite.h"
#include "render/RendererGeometry.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <list>
#include <mutex>
#include <numbers>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace zb {
namespace {

// An optional setting within its range; a value that is not a number counts as absent.
double setting(const std::optional<double>& value, double fallback, double lower, double upper) {
    const double v = value && !std::isnan(*value) ? *value : fallback;
    return std::clamp(v, lower, upper);
}

using Colour = std::array<double, 3>;

// The material's colour with each component within 0…1, or the kind's default when absent or
// not three components.
Colour colour(const std::optional<RGB>& rgb, const Colour& fallback) {
    if (!rgb || rgb->size() != 3) return fallback;
    Colour c{};
    for (std::size_t i = 0; i < 3; ++i) {
        const double v = (*rgb)[i];
        c[i] = std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0);
    }
    return c;
}

QColor qColour(const Colour& c, double alpha) {
    return QColor::fromRgbF(static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]),
                            static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
}

QPointF onCanvas(const Point& p) {
    return {p.x * Renderer::canvasWidth, p.y * Renderer::canvasHeight};
}

double cross(const QPointF& a, const QPointF& b) {
    return a.x() * b.y() - a.y() * b.x();
}

double dot(const QPointF& a, const QPointF& b) {
    return a.x() * b.x() + a.y() * b.y();
}

// A material's own opacity factor (absent: 1).
double opacityOf(const Graphic& graphic) {
    return setting(graphic.opacity, 1, 0, 1);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Player glow

namespace PlayerGlowEffect {
namespace {

constexpr Colour defaultGlowColour{0.2, 0.65, 1};
// Raster pixels at most (the scale is lowered to stay within) and raster pixels per canvas
// pixel at most.
constexpr double maxRasterPixels = 2'000'000;
constexpr double maxRasterScale = 2;
// Beyond this many pixels a side the input is degenerate (a glow rectangle no valid material
// has); refusing keeps a thin sliver from becoming an enormous image.
constexpr int maxRasterSide = 32768;

struct Settings {
    double outline = 4;
    double intensity = 0.8;
    Colour rgb = defaultGlowColour;
};

Settings settingsOf(const Graphic& graphic) {
    return {setting(graphic.glowWidth, 4, 1, 18), setting(graphic.glowIntensity, 0.8, 0, 1),
            colour(graphic.colorRGB, defaultGlowColour)};
}

struct Key {
    qint64 sprite = 0; // QImage::cacheKey: serial numbers are never reused within the process
    double width = 0, height = 0;
    double outline = 0, intensity = 0;
    double red = 0, green = 0, blue = 0;
    bool operator==(const Key&) const = default;
};

struct KeyHash {
    std::size_t operator()(const Key& k) const {
        std::size_t h = std::hash<qint64>{}(k.sprite);
        for (const double v : {k.width, k.height, k.outline, k.intensity, k.red, k.green, k.blue})
            h ^= std::hash<double>{}(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h;
    }
};

struct Entry {
    Raster raster;
    std::int64_t bytes = 0;
    std::list<Key>::iterator position; // in Cache::order
};

// Least recently used first in `order`; a hit moves its key to the back.
struct Cache {
    std::mutex lock; // guards everything below, held for a whole lookup, creation and store
    std::unordered_map<Key, Entry, KeyHash> entries;
    std::list<Key> order;
    std::int64_t byteCount = 0;
    // Distances of the raster being made; kept so that steady use does not fault in fresh pages.
    std::vector<float> distances;
};

Cache& cache() {
    static Cache instance;
    return instance;
}

std::optional<Key> keyOf(const QImage& sprite, const Graphic& graphic) {
    if (sprite.isNull()) return std::nullopt;
    const QRectF b = bounds(graphic);
    if (!(b.width() > 0) || !(b.height() > 0) || !std::isfinite(b.width()) || !std::isfinite(b.height()))
        return std::nullopt;
    const Settings s = settingsOf(graphic);
    return Key{sprite.cacheKey(), b.width(), b.height(), s.outline,
               s.intensity,       s.rgb[0],  s.rgb[1],   s.rgb[2]};
}

// A float per raster pixel with a one-pixel border of "far" around it, so that the chamfer
// passes need no edge cases: a border neighbour never wins a minimum.
struct DistanceGrid {
    static constexpr float far = 100000.0f;

    DistanceGrid(int w, int h, std::vector<float>& storage)
        : width(w), height(h), stride(static_cast<std::size_t>(w) + 2) {
        storage.resize(stride * (static_cast<std::size_t>(h) + 2));
        data = storage.data();
        std::fill_n(data, stride, far);
        std::fill_n(data + (static_cast<std::size_t>(h) + 1) * stride, stride, far);
        for (int y = 0; y < h; ++y) {
            row(y)[-1] = far;
            row(y)[w] = far;
        }
    }
    // Pixel (x, y) of the raster, 0-based.
    float* row(int y) { return data + (static_cast<std::size_t>(y) + 1) * stride + 1; }

    int width, height;
    std::size_t stride;
    float* data;
};

// Distances from the player in `image` (the sprite drawn into the raster) by a two-pass chamfer
// transform with steps 1 and 1.4142135. A pixel of alpha at least 128 is the player and starts
// at how transparent it is (so soft edges place the outline between pixels); every other pixel
// starts far. Then rows top to bottom and left to right take the upper-left, upper, upper-right
// and left neighbours, and back the other way the lower-right, lower, lower-left and right ones.
//
// Visiting the pixels one by one, each waits for its left neighbour, a chain that leaves the
// processor idle. A shortest path of these steps can always take its diagonal and vertical
// steps before its sideways ones, so a row may first take its neighbours in the row above (all
// at once) and then run along itself; and the sideways runs of several rows are independent, so
// they go side by side, eight rows at a time. The distances are those of the pixel-by-pixel
// passes, up to the rounding of sums of whole steps.
void chamfer(const QImage& image, DistanceGrid& grid) {
    constexpr float straight = 1.0f;
    constexpr float diagonal = 1.4142135f;
    constexpr int group = 8;
    const int w = grid.width, h = grid.height;
    const auto stride = static_cast<std::ptrdiff_t>(grid.stride);

    std::array<float, 256> start{};
    for (int a = 0; a < 256; ++a)
        start[static_cast<std::size_t>(a)] =
            a >= 128 ? 1.0f - static_cast<float>(a) / 255.0f : DistanceGrid::far;

    // Rows of a group, from the pass's first row onwards; the sideways run goes in `direction`.
    const auto runAlong = [&](std::array<float*, group>& rows, int count, int direction) {
        if (count == group) {
            if (direction > 0) {
                for (int x = 1; x < w; ++x)
                    for (float* r : rows)
                        r[x] = std::min(r[x], r[x - 1] + straight);
            } else {
                for (int x = w - 2; x >= 0; --x)
                    for (float* r : rows)
                        r[x] = std::min(r[x], r[x + 1] + straight);
            }
            return;
        }
        for (int i = 0; i < count; ++i) {
            float* r = rows[static_cast<std::size_t>(i)];
            if (direction > 0) {
                for (int x = 1; x < w; ++x)
                    r[x] = std::min(r[x], r[x - 1] + straight);
            } else {
                for (int x = w - 2; x >= 0; --x)
                    r[x] = std::min(r[x], r[x + 1] + straight);
            }
        }
    };

    std::array<float*, group> rows{};
    for (int y0 = 0; y0 < h; y0 += group) {
        const int count = std::min(group, h - y0);
        for (int i = 0; i < count; ++i) {
            const int y = y0 + i;
            const auto* px = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            float* cur = grid.row(y);
            const float* up = cur - stride;
            for (int x = 0; x < w; ++x)
                cur[x] = start[static_cast<std::size_t>(qAlpha(px[x]))];
            for (int x = 0; x < w; ++x)
                cur[x] = std::min(std::min(cur[x], up[x] + straight),
                                  std::min(up[x - 1] + diagonal, up[x + 1] + diagonal));
            rows[static_cast<std::size_t>(i)] = cur;
        }
        runAlong(rows, count, +1);
    }
    for (int y0 = h - 1; y0 >= 0; y0 -= group) {
        const int count = std::min(group, y0 + 1);
        for (int i = 0; i < count; ++i) {
            float* cur = grid.row(y0 - i);
            const float* down = cur + stride;
            for (int x = 0; x < w; ++x)
                cur[x] = std::min(std::min(cur[x], down[x] + straight),
                                  std::min(down[x - 1] + diagonal, down[x + 1] + diagonal));
            rows[static_cast<std::size_t>(i)] = cur;
        }
        runAlong(rows, count, -1);
    }
}

// Runs `work(first, last)` over the rows 0 ..< rows, split into one band per thread; the calling
// thread takes the first band, and any band whose thread cannot be started. Small images are
// not worth a thread.
void inBands(int rows, std::int64_t pixels, const std::function<void(int, int)>& work) {
    constexpr std::int64_t pixelsPerThread = 250'000;
    const int hardware = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int bands =
        static_cast<int>(std::clamp<std::int64_t>(pixels / pixelsPerThread, 1, std::min(4, hardware)));
    std::vector<std::jthread> helpers; // joined on the way out
    helpers.reserve(static_cast<std::size_t>(bands));
    for (int band = 1; band < bands; ++band) {
        const int first = rows * band / bands, last = rows * (band + 1) / bands;
        try {
            helpers.emplace_back(work, first, last);
        } catch (const std::system_error&) {
            work(first, last);
        }
    }
    work(0, rows / bands);
}

// The sprite as it is drawn into the raster: a sprite much larger than its place is first
// reduced by area averaging, which bilinear drawing alone would alias.
QImage preparedSprite(const QImage& sprite, const QRectF& placement) {
    QImage prepared = sprite;
    if (prepared.format() != QImage::Format_ARGB32_Premultiplied)
        prepared = prepared.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = std::max(1, static_cast<int>(std::ceil(placement.width())));
    const int h = std::max(1, static_cast<int>(std::ceil(placement.height())));
    if (prepared.width() > 2 * w || prepared.height() > 2 * h)
        prepared = prepared.scaled(std::min(w, prepared.width()), std::min(h, prepared.height()),
                                   Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return prepared;
}

// The halo's strength at distances beyond the outline radius, sampled finely enough that
// linear interpolation stays far below one level of 8-bit alpha (the curve is smooth there).
class HaloTable {
  public:
    static constexpr float step = 1.0f / 16;

    HaloTable(double radius, double spread, double intensity) : radius_(static_cast<float>(radius)) {
        // g = (d − r) / spread reaches 4 at the last entry; beyond it there is no halo.
        const auto count = static_cast<std::size_t>(std::ceil(4 * spread / step)) + 2;
        values_.resize(count);
        for (std::size_t j = 0; j < count; ++j) {
            const double g = static_cast<double>(j) * step / spread;
            values_[j] = g < 4 ? static_cast<float>(0.55 * intensity * std::exp(-g * g / 2)) : 0.0f;
        }
        end_ = radius_ + static_cast<float>(4 * spread);
    }

    // The halo at distance d; within the radius it is the halo's full strength.
    float operator()(float d) const {
        if (d >= end_) return 0;
        const float at = std::max(d - radius_, 0.0f) / step;
        const auto j = static_cast<std::size_t>(at);
        const float t = at - static_cast<float>(j);
        return values_[j] + t * (values_[j + 1] - values_[j]);
    }

    float end() const { return end_; }

  private:
    float radius_;
    float end_ = 0;
    std::vector<float> values_;
};

// The glow around the sprite drawn at `placement` in an image of `extent` pixels: a solid
// outline band of `radius` pixels with a Gaussian halo beyond it, never over the player.
// `distances` is scratch space, reused from one raster to the next.
std::optional<QImage> outlineImage(const QImage& sprite, QSize extent, const QRectF& placement, double radius,
                                   double intensity, const Colour& rgb, std::vector<float>& distances) {
    QImage image(extent, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return std::nullopt;
    const int width = extent.width(), height = extent.height();
    const std::int64_t pixels = std::int64_t{width} * height;

    // Each band of rows is painted through an image of its own over the same pixels: painters
    // on different images may work at once.
    const QImage drawn = preparedSprite(sprite, placement);
    uchar* const bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    inBands(height, pixels, [&](int first, int last) {
        QImage band(bits + first * bytesPerLine, width, last - first, bytesPerLine, image.format());
        band.fill(0);
        QPainter painter(&band);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(0, -first);
        painter.drawImage(placement, drawn);
    });

    DistanceGrid d(width, height, distances);
    chamfer(image, d);

    const float r = static_cast<float>(radius);
    const HaloTable halo(radius, std::max(1.7 * radius, 1.0), intensity);
    const float reach = std::max(halo.end(), r + 0.5f); // neither outline nor halo beyond
    const float red = static_cast<float>(rgb[0]) * 255, green = static_cast<float>(rgb[1]) * 255,
                blue = static_cast<float>(rgb[2]) * 255;
    inBands(height, pixels, [&](int first, int last) {
        const auto level = [](float v) { return static_cast<int>(v + 0.5f); };
        for (int y = first; y < last; ++y) {
            auto* px = reinterpret_cast<QRgb*>(bits + y * bytesPerLine);
            const float* row = d.row(y);
            for (int x = 0; x < width; ++x) {
                const float dist = row[x];
                const int a = qAlpha(px[x]);
                if (dist >= reach || a == 255) {
                    px[x] = 0;
                    continue;
                }
                const float core = std::clamp(r + 0.5f - dist, 0.0f, 1.0f);
                const float k = (1 - static_cast<float>(a) / 255) * (core + (1 - core) * halo(dist));
                px[x] = qRgba(level(red * k), level(green * k), level(blue * k), level(255 * k));
            }
        }
    });
    return image;
}

std::optional<Raster> makeRaster(const QImage& sprite, const Key& key, std::vector<float>& scratch) {
    const double o = key.outline;
    const double p = std::ceil(7 * o + 4);
    const double w = key.width, h = key.height;
    const double k = std::min(std::sqrt(maxRasterPixels / ((w + 2 * p) * (h + 2 * p))), maxRasterScale);
    const double extentW = std::ceil((w + 2 * p) * k), extentH = std::ceil((h + 2 * p) * k);
    if (!(k > 0) || !(extentW >= 1) || !(extentH >= 1) || extentW > maxRasterSide || extentH > maxRasterSide)
        return std::nullopt;
    const QSize extent(static_cast<int>(extentW), static_cast<int>(extentH));
    const QRectF placement(p * k, p * k, w * k, h * k);
    auto image = outlineImage(sprite, extent, placement, o * k, key.intensity, {key.red, key.green, key.blue},
                              scratch);
    if (!image) return std::nullopt;
    return Raster{std::move(*image), QRectF(-w / 2 - p, -h / 2 - p, extentW / k, extentH / k)};
}

} // namespace

QRectF bounds(const Graphic& graphic) {
    if (graphic.points.size() < 3) return {};
    const Point& p0 = graphic.points[0];
    const Point& p1 = graphic.points[1];
    const Point& centre = graphic.points[2];
    const double s = graphic.size;
    const double width = std::abs(p0.x - p1.x) * Renderer::canvasWidth * s;
    const double height = std::abs(p0.y - p1.y) * Renderer::canvasHeight * s;
    const QPointF c = onCanvas(centre);
    return {c.x() - width / 2, c.y() - height / 2, width, height};
}

std::optional<Raster> raster(const QImage& sprite, const Graphic& graphic) {
    const auto key = keyOf(sprite, graphic);
    if (!key) return std::nullopt;
    Cache& c = cache();
    const std::lock_guard guard(c.lock);
    if (const auto hit = c.entries.find(*key); hit != c.entries.end()) {
        c.order.splice(c.order.end(), c.order, hit->second.position);
        return hit->second.raster;
    }
    auto made = makeRaster(sprite, *key, c.distances);
    if (!made) return std::nullopt;
    const std::int64_t bytes = made->image.sizeInBytes();
    while (!c.order.empty() && (c.order.size() >= maxCachedRasters || c.byteCount + bytes > maxCachedBytes)) {
        const auto oldest = c.entries.find(c.order.front());
        c.byteCount -= oldest->second.bytes;
        c.entries.erase(oldest);
        c.order.pop_front();
    }
    c.order.push_back(*key);
    c.entries.emplace(*key, Entry{*made, bytes, std::prev(c.order.end())});
    c.byteCount += bytes;
    return made;
}

std::size_t cachedRasterCount() {
    Cache& c = cache();
    const std::lock_guard guard(c.lock);
    return c.entries.size();
}

std::int64_t cachedByteCount() {
    Cache& c = cache();
    const std::lock_guard guard(c.lock);
    return c.byteCount;
}

bool isCached(const QImage& sprite, const Graphic& graphic) {
    const auto key = keyOf(sprite, graphic);
    if (!key) return false;
    Cache& c = cache();
    const std::lock_guard guard(c.lock);
    return c.entries.contains(*key);
}

void clearCache() {
    Cache& c = cache();
    const std::lock_guard guard(c.lock);
    c.entries.clear();
    c.order.clear();
    c.byteCount = 0;
}

} // namespace PlayerGlowEffect

// ---------------------------------------------------------------------------------------------
// Line and space

namespace LineAndSpaceGeometry {
namespace {

// Whether the corners, in this order, make a convex quadrilateral turning one way throughout.
bool convex(const std::array<QPointF, 4>& q) {
    int positive = 0, negative = 0;
    for (std::size_t j = 0; j < 4; ++j) {
        const QPointF& current = q[j];
        const QPointF& next = q[(j + 1) % 4];
        const QPointF& opposite = q[(j + 2) % 4];
        const double turn = cross(next - current, opposite - next);
        if (!std::isfinite(turn)) return false;
        if (turn > 0.01)
            ++positive;
        else if (turn < -0.01)
            ++negative;
    }
    return positive == 4 || negative == 4;
}

} // namespace

std::vector<QPointF> endpoints(const Graphic& graphic, const Segment& segment) {
    std::vector<QPointF> ends;
    for (std::size_t i = 0; i < std::min<std::size_t>(2, graphic.points.size()); ++i)
        ends.push_back(Renderer::canvasPoint(segment, graphic, graphic.points[i]));
    return ends;
}

std::vector<QPointF> polygon(const Graphic& graphic, const Segment& segment) {
    if (graphic.points.size() != 4) return {};
    std::array<QPointF, 4> p;
    for (std::size_t i = 0; i < 4; ++i)
        p[i] = Renderer::canvasPoint(segment, graphic, graphic.points[i]);
    // The two further corners may have been given in either order.
    for (const std::array<QPointF, 4>& order : {p, std::array<QPointF, 4>{p[0], p[1], p[3], p[2]}})
        if (convex(order)) return {order.begin(), order.end()};
    return {};
}

std::optional<QPointF> normal(const Graphic& graphic, const Segment& segment) {
    const auto ends = endpoints(graphic, segment);
    if (ends.size() != 2) return std::nullopt;
    const QPointF along = ends[1] - ends[0];
    const double length = std::hypot(along.x(), along.y());
    if (!(length > 0.0001) || !std::isfinite(length)) return std::nullopt;
    QPointF n(-along.y() / length, along.x() / length);
    if (n.x() < 0) n = -n;
    if (std::abs(n.x()) < 1e-9) n = QPointF(0, 1); // a horizontal line shades downwards
    if (graphic.points.size() == 4) {
        const auto space = polygon(graphic, segment);
        if (!space.empty()) {
            const QPointF middle = (ends[0] + ends[1]) / 2;
            const QPointF farSide = (space[2] + space[3]) / 2;
            if (dot(n, farSide - middle) < 0) n = -n;
        }
    } else if (graphic.shadeLeft.value_or(false)) {
        n = -n;
    }
    return n;
}

} // namespace LineAndSpaceGeometry

namespace LineAndSpaceEffect {

void draw(QPainter& c, const Graphic& graphic, const Segment& segment, double alpha) {
    if (!(alpha > 0)) return;
    const auto n = LineAndSpaceGeometry::normal(graphic, segment);
    if (!n) return;
    const auto ends = LineAndSpaceGeometry::endpoints(graphic, segment);
    const double depth = setting(graphic.shadeFalloff, 180, 20, 1000);
    const double shade = setting(graphic.shadeOpacity, 0.55, 0, 1);
    // Wider than the canvas's diagonal twice over draws the same; a width of 0 or less, no line.
    const double lineWidth = setting(graphic.lineWidth, 3, 0, 3000);

    const PainterState state(c);
    c.setClipRect(Renderer::canvasRect, Qt::IntersectClip);
    TransparencyLayer layer(c, std::min(alpha, 1.0) * opacityOf(graphic), Renderer::canvasRect);
    QPainter& p = layer.painter();
    p.setRenderHint(QPainter::Antialiasing);

    const auto space = LineAndSpaceGeometry::polygon(graphic, segment);
    // Four points that make no convex space shade nothing; the line alone still shows.
    if (!space.empty() || graphic.points.size() <= 3) {
        QPainterPath area;
        if (space.empty())
            area.addRect(Renderer::canvasRect);
        else
            area.addPolygon(QPolygonF(QList<QPointF>(space.begin(), space.end())));
        const QPointF middle = (ends[0] + ends[1]) / 2;
        fillLinearGradient(p, area, {{0, QColor(0, 0, 0, 0)}, {1, QColor::fromRgbF(0, 0, 0, float(shade))}},
                           middle, middle + *n * depth, GradientExtent{false, true});
    }

    if (lineWidth > 0) {
        QPen pen(qColour(colour(graphic.colorRGB, {1, 1, 1}), 1), lineWidth, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawLine(ends[0], ends[1]);
    }
}

} // namespace LineAndSpaceEffect

// ---------------------------------------------------------------------------------------------
// Laser wall

namespace LaserWallGeometry {

std::vector<Point> screenPoints(const Graphic& graphic, std::span<const Point> quad) {
    if (graphic.points.size() < 2) return {};
    const auto base = [&](const Point& p) { return quad.empty() ? p : Renderer::project(p, quad); };
    const Point b0 = base(graphic.points[0]);
    const Point b1 = base(graphic.points[1]);
    if (graphic.wallTopPoints && graphic.wallTopPoints->size() == 2)
        return {b0, b1, (*graphic.wallTopPoints)[0], (*graphic.wallTopPoints)[1]};
    const double rise = setting(graphic.wallHeight, 160, 20, 400) * graphic.size / Renderer::canvasHeight;
    return {b0, b1, {b0.x, b0.y - rise}, {b1.x, b1.y - rise}};
}

std::vector<QPointF> corners(const Graphic& graphic, const Segment& segment, double reveal) {
    const auto points = screenPoints(graphic, segment.perspective ? std::span<const Point>(segment.pitch)
                                                                  : std::span<const Point>());
    if (points.size() != 4) return {};
    const double r = std::isnan(reveal) ? 0 : std::clamp(reveal, 0.0, 1.0);
    const QPointF b0 = onCanvas(points[0]), b1 = onCanvas(points[1]);
    const QPointF t0 = onCanvas(points[2]), t1 = onCanvas(points[3]);
    return {b0, b1, b1 + (t1 - b1) * r, b0 + (t0 - b0) * r};
}

} // namespace LaserWallGeometry

namespace LaserWallEffect {

void draw(QPainter& c, const Graphic& graphic, const Segment& segment, double time, double alpha) {
    if (!(alpha > 0)) return;
    const double s = graphic.size;
    if (!(s > 0) || !std::isfinite(s)) return;
    const bool rising = graphic.entranceEnabled.value_or(true);
    double u = 1;
    if (rising) {
        u = time / riseDuration;
        if (!(u > 0)) return;
        u = std::min(u, 1.0);
    }
    const double eased = 1 - std::pow(1 - u, 3);
    const auto corners = LaserWallGeometry::corners(graphic, segment, eased);
    if (corners.size() != 4 || !allFinite(corners)) return;

    const Colour wall = colour(graphic.colorRGB, {0.7, 1, 0.2});
    const double fill = setting(graphic.wallFillOpacity, 0.2, 0, 1);
    const QPolygonF outline(QList<QPointF>(corners.begin(), corners.end()));
    QPainterPath path;
    path.addPolygon(outline);
    path.closeSubpath();

    // Room for the widest stroke and the reach of its shadow.
    const double margin = 3.5 * s + 2 * 15 * s + 2;
    const QRectF area = outline.boundingRect().adjusted(-margin, -margin, margin, margin);

    const PainterState state(c);
    TransparencyLayer layer(c, std::min(alpha, 1.0) * opacityOf(graphic) * std::min(5 * u, 1.0), area);
    QPainter& p = layer.painter();
    p.setRenderHint(QPainter::Antialiasing);

    const QPointF topMiddle = (corners[2] + corners[3]) / 2;
    const QPointF baseMiddle = (corners[0] + corners[1]) / 2;
    fillLinearGradient(
        p, path,
        {{0, qColour(wall, 0.35 * fill)}, {0.55, qColour(wall, fill)}, {1, qColour(wall, 0.65 * fill)}},
        topMiddle, baseMiddle, GradientExtent{true, true});

    const auto pen = [](const QColor& colour, double width) {
        return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    };
    p.setBrush(Qt::NoBrush);
    {
        ShadowLayer glowing(p, Shadow{QPointF(0, 0), 15 * s, qColour(wall, 0.8)},
                            outline.boundingRect().adjusted(-4 * s, -4 * s, 4 * s, 4 * s));
        QPainter& g = glowing.painter();
        g.setBrush(Qt::NoBrush);
        g.setPen(pen(qColour(wall, 0.3), 7 * s));
        g.drawPath(path);
    }
    p.setPen(pen(qColour(wall, 1), 2.2 * s));
    p.drawPath(path);

    const double topAlpha = rising && u < 1 ? 0.4 + 0.48 * std::sin(std::numbers::pi * u) : 0.4;
    p.setPen(pen(QColor::fromRgbF(1, 1, 1, static_cast<float>(topAlpha)), 0.8 * s));
    p.drawLine(corners[3], corners[2]);
}

} // namespace LaserWallEffect

} // namespace zb
