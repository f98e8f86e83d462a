#include "render/DrawingToolkit.h"

#include "model/TextLayout.h"
#include "render/Finite.h"
#include "render/ShadowRows.h"

#include <QGlyphRun>
#include <QLinearGradient>
#include <QMargins>
#include <QPaintDevice>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QRadialGradient>
#include <QRawFont>
#include <QRegion>
#include <QTextLayout>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include <numbers>
#include <sys/mman.h>
#include <vector>

// The shadow's pixel loops run right after Qt's fills and blends, which leave the upper halves of
// the wide vector registers in use: a loop encoded for plain SSE then pays a state-transition
// penalty on its instructions (several times slower inside the program than on its own). Also
// compiled for x86-64-v3, the loops use the VEX encoding, which does not pay it. They compute in
// integers only, so either version gives the same pixels.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define ZB_SHADOW_ROWS __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define ZB_SHADOW_ROWS
#endif

namespace zb {

// ---------------------------------------------------------------------------------------------
// Buffers

constexpr std::size_t hugePage = std::size_t(2) << 20;

// Memory on whole huge pages (see frameSizedImage) when it spans one at least, else plain
// memory; null when it cannot be had. Released with std::free either way.
void* hugePageMemory(std::size_t bytes) {
    if (bytes < hugePage) return std::malloc(std::max<std::size_t>(bytes, 1));
    const std::size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
    if (rounded < bytes) return nullptr;
    void* p = std::aligned_alloc(hugePage, rounded);
    if (p) madvise(p, rounded, MADV_HUGEPAGE);
    return p;
}

// Zeroed bytes behind a layer. From a huge page up they are mapped apart (on whole huge pages
// where the system backs them so) and never written to clear them: a page becomes resident only
// once something is drawn on it. A frame-sized layer around a few materials, kept per thread for
// the whole export, then holds the rows the materials cross, not the frame.
class LayerBytes {
  public:
    LayerBytes() = default;
    ~LayerBytes() { release(); }
    LayerBytes(const LayerBytes&) = delete;
    LayerBytes& operator=(const LayerBytes&) = delete;

    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

    // At least `bytes` zeroed bytes in place of the present ones. Throws std::bad_alloc.
    void renew(std::size_t bytes) {
        release();
        if (bytes < hugePage) {
            data_ = static_cast<std::uint8_t*>(std::calloc(std::max<std::size_t>(bytes, 1), 1));
            if (!data_) throw std::bad_alloc();
            size_ = bytes;
            return;
        }
        const std::size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
        if (rounded < bytes || rounded > std::numeric_limits<std::size_t>::max() - hugePage)
            throw std::bad_alloc();
        // A huge page more, so that the bytes can start on a huge page's boundary.
        void* mapped =
            mmap(nullptr, rounded + hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::bad_alloc();
        mapped_ = mapped;
        mappedSize_ = rounded + hugePage;
        const auto at = (reinterpret_cast<std::uintptr_t>(mapped) + hugePage - 1) / hugePage * hugePage;
        data_ = reinterpret_cast<std::uint8_t*>(at);
        madvise(data_, rounded, MADV_HUGEPAGE);
        size_ = bytes;
    }

  private:
    void release() {
        if (mapped_)
            munmap(mapped_, mappedSize_);
        else
            std::free(data_);
        data_ = nullptr;
        size_ = 0;
        mapped_ = nullptr;
        mappedSize_ = 0;
    }

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    void* mapped_ = nullptr; // set when the bytes are mapped apart
    std::size_t mappedSize_ = 0;
};

struct LayerBuffer {
    LayerBytes bytes;
    // Bytes outside [dirtyBegin, dirtyEnd) are zero: a buffer given back remembers where it was
    // painted, so the next layer clears only that instead of the whole buffer.
    std::size_t dirtyBegin = 0, dirtyEnd = 0;
};

namespace {

// Layers nest and are made for every material of every frame; their pixels come from a small
// per-thread pool so that steady drawing allocates nothing. Layers live within one scope, so
// they are taken and given back on the same thread.
class BufferPool {
  public:
    std::unique_ptr<LayerBuffer> take(std::size_t bytes) {
        // The smallest free buffer that is big enough, else the biggest one grown.
        auto best = free_.end();
        for (auto it = free_.begin(); it != free_.end(); ++it) {
            const bool fits = (*it)->bytes.size() >= bytes;
            if (best == free_.end()) {
                best = it;
                continue;
            }
            const bool bestFits = (*best)->bytes.size() >= bytes;
            if (fits ? !bestFits || (*it)->bytes.size() < (*best)->bytes.size()
                     : !bestFits && (*it)->bytes.size() > (*best)->bytes.size())
                best = it;
        }
        std::unique_ptr<LayerBuffer> buffer;
        if (best != free_.end()) {
            buffer = std::move(*best);
            free_.erase(best);
        } else {
            buffer = std::make_unique<LayerBuffer>();
        }
        if (buffer->bytes.size() < bytes) {
            buffer->bytes.renew(bytes);
            buffer->dirtyBegin = buffer->dirtyEnd = 0;
        }
        if (buffer->dirtyEnd > buffer->dirtyBegin)
            std::memset(buffer->bytes.data() + buffer->dirtyBegin, 0, buffer->dirtyEnd - buffer->dirtyBegin);
        buffer->dirtyBegin = buffer->dirtyEnd = 0;
        return buffer;
    }

    void give(std::unique_ptr<LayerBuffer> buffer) {
        free_.push_back(std::move(buffer));
        // Enough for the usual nesting depth; the smallest go first.
        constexpr std::size_t kept = 6;
        if (free_.size() > kept) {
            const auto smallest =
                std::min_element(free_.begin(), free_.end(), [](const auto& a, const auto& b) {
                    return a->bytes.size() < b->bytes.size();
                });
            free_.erase(smallest);
        }
    }

  private:
    std::vector<std::unique_ptr<LayerBuffer>> free_;
};

BufferPool& pool() {
    thread_local BufferPool instance;
    return instance;
}

// Work buffers of the shadow blur, reused by every shadow drawn on this thread.
struct BlurScratch {
    std::vector<std::uint8_t> a, b;
    std::vector<std::uint32_t> sums;
    std::vector<ShadowRows::RowSpan> spans;
};

BlurScratch& blurScratch() {
    thread_local BlurScratch scratch;
    return scratch;
}

// ---------------------------------------------------------------------------------------------
// Blur: a Gaussian approximated by three box blurs, each a running sum (cost independent of the
// radius), on the alpha channel only, at a reduced resolution when the blur is wide.

struct BlurPlan {
    int factor = 1;                                        // device pixels per blurred pixel
    std::array<int, 3> radii{};                            // box radii in blurred pixels
    int margin = 0;                                        // blurred pixels of spread on each side, plus one
    int reach() const { return margin * factor + factor; } // device pixels the shadow spreads
};

BlurPlan planBlur(double sigma) {
    BlurPlan plan;
    if (!(sigma > 0)) return plan;
    // Reducing until about two pixels of deviation remain keeps the shadow smooth after
    // bilinear enlargement while the work shrinks with the square of the factor.
    plan.factor = std::clamp(static_cast<int>(std::floor(sigma / 2)), 1, 64);
    const double s = sigma / plan.factor;
    if (s >= 0.5) {
        // Box widths whose three-fold convolution has the variance of the Gaussian.
        constexpr int n = 3;
        const double ideal = std::sqrt(12 * s * s / n + 1);
        int lower = static_cast<int>(std::floor(ideal));
        if (lower % 2 == 0) --lower;
        const int upper = lower + 2;
        const double mIdeal =
            (12 * s * s - n * lower * lower - 4.0 * n * lower - 3.0 * n) / (-4.0 * lower - 4);
        const int m = static_cast<int>(std::lround(mIdeal));
        for (int i = 0; i < n; ++i)
            plan.radii[static_cast<std::size_t>(i)] = ((i < m ? lower : upper) - 1) / 2;
    }
    plan.margin = plan.radii[0] + plan.radii[1] + plan.radii[2] + 1;
    return plan;
}

// The alpha of `rect` of a premultiplied image, reduced by `factor` (block averages) into the
// middle of a zeroed w × h plane, `margin` pixels in from its top left corner; only the blocks
// of `blocks` (block coordinates, all of them when null) are read.
ZB_SHADOW_ROWS void reducedAlpha(const QImage& image, const QRect& rect, int factor, int margin,
                                 std::uint8_t* plane, int w, QRect blocks = QRect()) {
    const int blocksX = (rect.width() + factor - 1) / factor;
    const int blocksY = (rect.height() + factor - 1) / factor;
    blocks = blocks.isNull() ? QRect(0, 0, blocksX, blocksY) : blocks & QRect(0, 0, blocksX, blocksY);
    if (blocks.isEmpty()) return;
    if (factor == 1) {
        for (int y = blocks.top(); y <= blocks.bottom(); ++y) {
            const auto* src =
                reinterpret_cast<const std::uint32_t*>(image.constScanLine(rect.y() + y)) + rect.x();
            std::uint8_t* dst = plane + static_cast<std::ptrdiff_t>(y + margin) * w + margin;
            for (int x = blocks.left(); x <= blocks.right(); ++x)
                dst[x] = static_cast<std::uint8_t>(src[x] >> 24);
        }
        return;
    }
    std::vector<std::uint32_t>& sums = blurScratch().sums;
    const std::uint32_t area = static_cast<std::uint32_t>(factor * factor);
    for (int by = blocks.top(); by <= blocks.bottom(); ++by) {
        sums.assign(static_cast<std::size_t>(blocksX), 0);
        const int y0 = rect.y() + by * factor;
        const int y1 = std::min(y0 + factor, rect.y() + rect.height());
        for (int y = y0; y < y1; ++y) {
            const auto* src = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y)) + rect.x();
            // Block by block: no division per pixel, which cost more than the whole blur.
            for (int bx = blocks.left(), x = bx * factor; bx <= blocks.right(); ++bx) {
                const int end = std::min(x + factor, rect.width());
                std::uint32_t sum = 0;
                for (; x < end; ++x)
                    sum += src[x] >> 24;
                sums[static_cast<std::size_t>(bx)] += sum;
            }
        }
        std::uint8_t* dst = plane + static_cast<std::ptrdiff_t>(by + margin) * w + margin;
        for (int bx = blocks.left(); bx <= blocks.right(); ++bx)
            dst[bx] = static_cast<std::uint8_t>((sums[static_cast<std::size_t>(bx)] + area / 2) / area);
    }
}

// Device rectangles covering every non-zero value of a w × h plane laid at `origin` with `factor`
// device pixels per value, tile by tile, each tile grown by one value and one device pixel.
ZB_SHADOW_ROWS QRegion nonEmptyTiles(const std::uint8_t* plane, int w, int h, QPointF origin, int factor) {
    constexpr int tile = 8;
    QRegion region;
    for (int ty = 0; ty < h; ty += tile) {
        const int y1 = std::min(ty + tile, h);
        int runStart = -1;
        const auto flush = [&](int end) {
            if (runStart < 0) return;
            const QRectF r(origin.x() + double(runStart - 1) * factor, origin.y() + double(ty - 1) * factor,
                           double(end - runStart + 2) * factor, double(y1 - ty + 2) * factor);
            region += r.toAlignedRect().adjusted(-1, -1, 1, 1);
            runStart = -1;
        };
        for (int tx = 0; tx < w; tx += tile) {
            const int x1 = std::min(tx + tile, w);
            bool any = false;
            for (int y = ty; y < y1 && !any; ++y) {
                const std::uint8_t* row = plane + static_cast<std::ptrdiff_t>(y) * w;
                for (int x = tx; x < x1; ++x)
                    if (row[x]) {
                        any = true;
                        break;
                    }
            }
            if (any && runStart < 0) runStart = tx;
            if (!any) flush(tx);
        }
        flush(w);
    }
    return region;
}

// Lays the blurred, tinted alpha of what was drawn in `image` (within `area`) under it, and
// returns the pixels it may have laid. With `painted` (nothing was drawn outside it) only those
// pixels are read.
QRegion addShadow(QImage& image, const QRect& area, const Shadow& shadow, double ratio,
                  const QRegion* painted = nullptr) {
    const QRect content = painted ? painted->boundingRect() & area : paintedBounds(image, area);
    if (content.isEmpty()) return QRegion();
    const BlurPlan plan = planBlur(shadow.blur / 2 * ratio);
    const int k = plan.factor;
    const int w = (content.width() + k - 1) / k + 2 * plan.margin;
    const int h = (content.height() + k - 1) / k + 2 * plan.margin;
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    auto& scratch = blurScratch();
    scratch.a.assign(n, 0);
    scratch.b.resize(n);
    if (painted) {
        for (const QRect& r : *painted) {
            const QRect inside = r & content;
            if (inside.isEmpty()) continue;
            const QPoint from = inside.topLeft() - content.topLeft();
            const QPoint to = inside.bottomRight() - content.topLeft();
            reducedAlpha(image, content, k, plan.margin, scratch.a.data(), w,
                         QRect(QPoint(from.x() / k, from.y() / k), QPoint(to.x() / k, to.y() / k)));
        }
    } else {
        reducedAlpha(image, content, k, plan.margin, scratch.a.data(), w);
    }
    // The blur spreads what was drawn by a few pixels: only the rows' spans that hold something
    // and their spread are blurred.
    scratch.spans.resize(static_cast<std::size_t>(h));
    ShadowRows::findRowSpans(scratch.a.data(), w, h, scratch.spans);
    for (const int r : plan.radii)
        if (r > 0) {
            ShadowRows::boxRows(scratch.a.data(), scratch.b.data(), w, h, r, scratch.spans);
            std::swap(scratch.a, scratch.b);
        }
    for (const int r : plan.radii)
        if (r > 0) {
            ShadowRows::boxColumns(scratch.a.data(), scratch.b.data(), w, h, r, scratch.sums, scratch.spans);
            std::swap(scratch.a, scratch.b);
        }

    const QPointF offset = shadow.offset * ratio;
    const QPoint whole(static_cast<int>(std::floor(offset.x())), static_cast<int>(std::floor(offset.y())));
    const QPoint corner = content.topLeft() - QPoint(plan.margin * k, plan.margin * k) + whole;
    const QPointF origin = QPointF(corner) + (offset - QPointF(whole));
    // A glow around a thin outline is empty over most of its rectangle, and laying fully
    // transparent pixels under the content changes nothing: only the tiles of the blurred plane
    // that hold some alpha are laid, each grown by the one blurred pixel that smooth enlargement
    // reads beyond it (and one device pixel for a fractional offset), so the picture is the same.
    const QRegion reach = nonEmptyTiles(scratch.a.data(), w, h, origin, k) & image.rect();
    ShadowRows::layUnder(image, scratch.a.data(), w, h, corner, offset - QPointF(whole), k,
                         shadow.color.toRgb().rgba(), reach);
    return reach;
}

// The pixels of a paint device. Images and pixmaps report pixels; widgets report logical units.
QRect devicePixels(const QPaintDevice& device) {
    if (device.devType() == QInternal::Image || device.devType() == QInternal::Pixmap)
        return QRect(0, 0, device.width(), device.height());
    const double ratio = device.devicePixelRatio();
    return QRect(0, 0, static_cast<int>(std::ceil(device.width() * ratio)),
                 static_cast<int>(std::ceil(device.height() * ratio)));
}

// The painter's device transform includes the offset of a redirected paint (a child widget
// drawn into its window's backing store, or grabbed with its parent); the layer works in those
// painted pixels and has to take the offset off again when it lays its image down.
QPoint redirectionOffset(QPainter& painter, double ratio) {
    painter.save();
    painter.setViewTransformEnabled(false);
    painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    const QPointF origin = painter.deviceTransform().map(QPointF());
    painter.restore();
    return QPoint(static_cast<int>(std::lround(origin.x())), static_cast<int>(std::lround(origin.y())));
}

// A device rectangle covering `r`, within `limit`; empty for a non-finite or empty rectangle.
QRect pixelsWithin(const QRectF& r, const QRect& limit) {
    if (!finite(r.topLeft()) || !finite(r.bottomRight()) || limit.isEmpty()) return QRect();
    const QRectF inside = r.normalized() & QRectF(limit);
    if (inside.isEmpty()) return QRect();
    return inside.toAlignedRect() & limit;
}

} // namespace

ZB_SHADOW_ROWS QRect paintedBounds(const QImage& image, const QRect& area) {
    const auto row = [&](int y) {
        return reinterpret_cast<const std::uint32_t*>(image.constScanLine(y)) + area.x();
    };
    const auto rowPainted = [&](int y) {
        const std::uint32_t* px = row(y);
        std::uint32_t any = 0;
        for (int x = 0; x < area.width(); ++x)
            any |= px[x];
        return any != 0;
    };
    int top = area.top();
    while (top <= area.bottom() && !rowPainted(top))
        ++top;
    if (top > area.bottom()) return QRect();
    int bottom = area.bottom();
    while (!rowPainted(bottom))
        --bottom;
    int left = area.width(), right = -1;
    for (int y = top; y <= bottom; ++y) {
        const std::uint32_t* px = row(y);
        for (int x = 0; x < left; ++x)
            if (px[x]) {
                left = x;
                break;
            }
        for (int x = area.width() - 1; x > right; --x)
            if (px[x]) {
                right = x;
                break;
            }
    }
    return QRect(QPoint(area.x() + left, top), QPoint(area.x() + right, bottom));
}

QImage frameSizedImage(QSize size, QImage::Format format) {
    if (size.isEmpty() || size.width() > 32768 || size.height() > 32768) return QImage();
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    if (depth <= 0) return QImage();
    // Rows on 4-byte boundaries, as QImage lays them out itself.
    const qsizetype line = (qsizetype(size.width()) * depth + 31) / 32 * 4;
    void* pixels = hugePageMemory(static_cast<std::size_t>(line) * static_cast<std::size_t>(size.height()));
    if (!pixels) return QImage();
    return QImage(
        static_cast<uchar*>(pixels), size.width(), size.height(), line, format, [](void* p) { std::free(p); },
        pixels);
}

// ---------------------------------------------------------------------------------------------
// Shadows and transparency layers

bool Shadow::visible() const {
    return color.isValid() && color.alpha() > 0 && finite(offset) && std::isfinite(blur);
}

TransparencyLayer::TransparencyLayer(QPainter& target, double opacity, const QRectF& bounds,
                                     const Shadow& shadow)
    : target_(target), opacity_(std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 0.0),
      shadow_(shadow) {
    if (!shadow_.visible()) shadow_ = Shadow();
    // Beyond these a shadow is either off every frame or spread too thin to see.
    shadow_.blur = std::clamp(shadow_.blur, 0.0, 4000.0);
    shadow_.offset =
        QPointF(std::clamp(shadow_.offset.x(), -1.0e5, 1.0e5), std::clamp(shadow_.offset.y(), -1.0e5, 1.0e5));
    QPaintDevice* device = target.isActive() ? target.device() : nullptr;
    if (device) {
        const double ratio = device->devicePixelRatio();
        ratio_ = std::isfinite(ratio) && ratio > 0 ? ratio : 1;
        const QTransform toDevice = target.deviceTransform();
        redirection_ = redirectionOffset(target, ratio_);
        QRect visible = devicePixels(*device).translated(redirection_);
        if (target.hasClipping())
            visible = pixelsWithin(toDevice.mapRect(target.clipBoundingRect()), visible);

        // With a shadow, content out of sight may still cast its shadow into sight, and the
        // layer must hold the shadow as well as the content.
        QRect reachable = visible;
        QMargins spread; // from content to shadow, in device pixels
        if (shadow_.visible()) {
            const int reach = planBlur(shadow_.blur / 2 * ratio_).reach();
            const QPointF offset = shadow_.offset * ratio_;
            spread = QMargins(reach - static_cast<int>(std::floor(offset.x())),
                              reach - static_cast<int>(std::floor(offset.y())),
                              reach + static_cast<int>(std::ceil(offset.x())),
                              reach + static_cast<int>(std::ceil(offset.y())));
            reachable = visible | visible.marginsAdded(
                                      QMargins(spread.right(), spread.bottom(), spread.left(), spread.top()));
        }
        const QRect content = bounds.isNull() ? reachable : pixelsWithin(toDevice.mapRect(bounds), reachable);
        if (!content.isEmpty()) {
            deviceRect_ =
                shadow_.visible() ? content | (content.marginsAdded(spread) & visible) : content & visible;
            contentRect_ = content.translated(-deviceRect_.topLeft());
        }
    }

    if (deviceRect_.isEmpty()) {
        // Nothing of it can show, but callers still draw: give them a painter that goes nowhere.
        deviceRect_ = QRect();
        image_ = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        painter_.begin(&image_);
        return;
    }

    const std::size_t stride = static_cast<std::size_t>(deviceRect_.width()) * 4;
    buffer_ = pool().take(stride * static_cast<std::size_t>(deviceRect_.height()));
    image_ = QImage(buffer_->bytes.data(), deviceRect_.width(), deviceRect_.height(),
                    static_cast<qsizetype>(stride), QImage::Format_ARGB32_Premultiplied);
    image_.setDevicePixelRatio(ratio_);

    painter_.begin(&image_);
    painter_.setRenderHints(target.renderHints());
    painter_.setPen(target.pen());
    painter_.setBrush(target.brush());
    painter_.setFont(target.font());
    painter_.setLayoutDirection(target.layoutDirection());
    painter_.setBackground(target.background());
    painter_.setBackgroundMode(target.backgroundMode());
    if (shadow_.visible() && contentRect_ != QRect(QPoint(), deviceRect_.size()))
        painter_.setClipRect(QRectF(contentRect_.x() / ratio_, contentRect_.y() / ratio_,
                                    contentRect_.width() / ratio_, contentRect_.height() / ratio_));
    // The same device mapping as the target, shifted to the layer's corner; the image's own
    // pixel ratio is applied by the painter after this transform.
    painter_.setWorldTransform(target.deviceTransform() *
                               QTransform::fromTranslate(-deviceRect_.x(), -deviceRect_.y()) *
                               QTransform::fromScale(1 / ratio_, 1 / ratio_));
}

TransparencyLayer::~TransparencyLayer() {
    end();
}

void TransparencyLayer::end() {
    if (ended_) return;
    ended_ = true;
    painter_.end();
    composite();
    image_ = QImage();
    if (buffer_) pool().give(std::move(buffer_));
}

void TransparencyLayer::setPaintedBounds(const QRect& pixels) {
    painted_ = pixels;
}

void TransparencyLayer::setPaintedRegion(const QRegion& pixels) {
    paintedRegion_ = pixels;
}

void TransparencyLayer::composite() {
    if (deviceRect_.isEmpty() || !buffer_) return;
    const double alpha = opacity_ * target_.opacity();
    const bool shows = target_.isActive() && alpha > 0;
    image_.setDevicePixelRatio(1);
    std::optional<QRegion> laid; // where the layer holds pixels, when known tile by tile
    if (shows && shadow_.visible()) {
        const QRegion shadowPixels =
            addShadow(image_, contentRect_, shadow_, ratio_, paintedRegion_ ? &*paintedRegion_ : nullptr);
        if (paintedRegion_) laid = (shadowPixels | *paintedRegion_) & image_.rect();
    }
    // Layers are often device-sized around a small drawing: only what was painted is laid on the
    // target, and only that needs clearing before the buffer serves again.
    if (laidAndCleared_) return;
    const QRect painted = laid                             ? laid->boundingRect()
                          : painted_ && !shadow_.visible() ? *painted_ & image_.rect()
                                                           : paintedBounds(image_, image_.rect());
    if (!painted.isEmpty()) {
        const auto line = static_cast<std::size_t>(image_.bytesPerLine());
        buffer_->dirtyBegin = static_cast<std::size_t>(painted.top()) * line;
        buffer_->dirtyEnd = static_cast<std::size_t>(painted.bottom() + 1) * line;
    }
    if (!shows || painted.isEmpty()) return;
    target_.save();
    target_.setOpacity(alpha);
    // Pixel for pixel onto the device: no view transform, and a world transform that cancels the
    // device's pixel ratio.
    target_.setViewTransformEnabled(false);
    target_.setWorldTransform(QTransform::fromScale(1 / ratio_, 1 / ratio_));
    const QPoint at = deviceRect_.topLeft() - redirection_;
    if (laid) {
        // Only the parts that hold pixels: the empty inside of a glowing outline is skipped.
        for (const QRect& r : *laid)
            target_.drawImage(at + r.topLeft(), image_, r);
    } else {
        target_.drawImage(at + painted.topLeft(), image_, painted);
    }
    target_.restore();
}

// ---------------------------------------------------------------------------------------------
// Gradients

namespace {

// Stops as QGradient wants them: positions within 0…1, ascending. Two stops at one position
// make a hard edge; QGradient keeps only one of them, so the second moves a hair further on.
QGradientStops usableStops(const QGradientStops& stops) {
    QGradientStops result;
    for (const auto& stop : stops)
        if (!std::isnan(stop.first) && stop.second.isValid())
            result.push_back({std::clamp(stop.first, 0.0, 1.0), stop.second});
    std::stable_sort(result.begin(), result.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (qsizetype i = 1; i < result.size(); ++i)
        if (result[i].first <= result[i - 1].first)
            result[i].first = std::min(1.0, result[i - 1].first + 1e-6);
    return result;
}

// What the painter can reach, in its user units.
QPainterPath reachableArea(const QPainter& painter) {
    QPainterPath area;
    if (!painter.isActive()) return area;
    bool invertible = false;
    const QTransform toUser = painter.deviceTransform().inverted(&invertible);
    if (!invertible) return area;
    area.addPolygon(toUser.map(QPolygonF(QRectF(devicePixels(*painter.device())))));
    area.closeSubpath();
    return area;
}

QPainterPath disk(const QPointF& center, double radius) {
    QPainterPath path;
    if (radius > 0) path.addEllipse(center, radius, radius);
    return path;
}

// The convex hull of two circles: the area their interpolated circles sweep.
QPainterPath hullOfCircles(const QPointF& c0, double r0, const QPointF& c1, double r1) {
    const QPointF d = c1 - c0;
    const double distance = std::hypot(d.x(), d.y());
    if (distance + std::min(r0, r1) <= std::max(r0, r1) + 1e-9) return r0 >= r1 ? disk(c0, r0) : disk(c1, r1);
    // The outer tangents touch both circles at the same angles φ ± α from the centre line.
    const double phi = std::atan2(d.y(), d.x());
    const double alpha = std::acos(std::clamp((r0 - r1) / distance, -1.0, 1.0));
    const auto at = [](const QPointF& c, double r, double angle) {
        return c + QPointF(r * std::cos(angle), r * std::sin(angle));
    };
    QPainterPath hull;
    hull.addPolygon(QPolygonF{at(c0, r0, phi + alpha), at(c1, r1, phi + alpha), at(c1, r1, phi - alpha),
                              at(c0, r0, phi - alpha)});
    hull.closeSubpath();
    return hull.united(disk(c0, r0)).united(disk(c1, r1));
}

} // namespace

void fillLinearGradient(QPainter& painter, const QPainterPath& area, const QGradientStops& stops,
                        const QPointF& start, const QPointF& end, GradientExtent extent) {
    const QGradientStops usable = usableStops(stops);
    if (usable.isEmpty() || area.isEmpty() || !finite(start) || !finite(end) || !painter.isActive()) return;
    const QPointF axis = end - start;
    const double length = std::hypot(axis.x(), axis.y());
    if (!(length > 1e-12) || !std::isfinite(length)) return;

    QPainterPath region = area;
    if (!extent.beforeStart || !extent.afterEnd) {
        // A band across the axis between start and end (or beyond, on an extended side), wide
        // enough to cover the whole area.
        const QPointF u = axis / length;
        const QPointF n(-u.y(), u.x());
        const QRectF box = area.boundingRect();
        double alongMin = 0, alongMax = length, acrossMin = 0, acrossMax = 0;
        bool first = true;
        for (const QPointF& corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
            const QPointF v = corner - start;
            const double along = QPointF::dotProduct(v, u), across = QPointF::dotProduct(v, n);
            alongMin = std::min(alongMin, along);
            alongMax = std::max(alongMax, along);
            acrossMin = first ? across : std::min(acrossMin, across);
            acrossMax = first ? across : std::max(acrossMax, across);
            first = false;
        }
        const double from = extent.beforeStart ? alongMin - 1 : 0;
        const double to = extent.afterEnd ? alongMax + 1 : length;
        acrossMin -= 1;
        acrossMax += 1;
        QPainterPath band;
        band.addPolygon(QPolygonF{start + u * from + n * acrossMin, start + u * to + n * acrossMin,
                                  start + u * to + n * acrossMax, start + u * from + n * acrossMax});
        band.closeSubpath();
        region = area.intersected(band);
    }

    QLinearGradient gradient(start, end);
    gradient.setStops(usable);
    gradient.setSpread(QGradient::PadSpread);
    gradient.setInterpolationMode(QGradient::ComponentInterpolation);
    painter.fillPath(region, QBrush(gradient));
}

void fillLinearGradient(QPainter& painter, const QGradientStops& stops, const QPointF& start,
                        const QPointF& end, GradientExtent extent) {
    fillLinearGradient(painter, reachableArea(painter), stops, start, end, extent);
}

void fillRadialGradient(QPainter& painter, const QPainterPath& area, const QGradientStops& stops,
                        const QPointF& startCenter, double startRadius, const QPointF& endCenter,
                        double endRadius, GradientExtent extent) {
    const QGradientStops usable = usableStops(stops);
    if (usable.isEmpty() || area.isEmpty() || !painter.isActive()) return;
    if (!finite(startCenter) || !finite(endCenter) || !std::isfinite(startRadius) ||
        !std::isfinite(endRadius))
        return;
    if (startRadius < 0 || endRadius < 0) return;
    if (startCenter == endCenter && startRadius == endRadius) return;

    QPainterPath region = area;
    if (!extent.afterEnd)
        region = region.intersected(hullOfCircles(startCenter, startRadius, endCenter, endRadius));
    if (!extent.beforeStart && startRadius > 0) region = region.subtracted(disk(startCenter, startRadius));

    // Qt's extended radial gradient runs from the focal circle (0) to the centre circle (1).
    QRadialGradient gradient(endCenter, endRadius, startCenter, startRadius);
    gradient.setStops(usable);
    gradient.setSpread(QGradient::PadSpread);
    gradient.setInterpolationMode(QGradient::ComponentInterpolation);
    painter.fillPath(region, QBrush(gradient));
}

void fillRadialGradient(QPainter& painter, const QGradientStops& stops, const QPointF& startCenter,
                        double startRadius, const QPointF& endCenter, double endRadius,
                        GradientExtent extent) {
    fillRadialGradient(painter, reachableArea(painter), stops, startCenter, startRadius, endCenter, endRadius,
                       extent);
}

// ---------------------------------------------------------------------------------------------
// Dashes

namespace {

double dashUnit(double lineWidth) {
    return std::isfinite(lineWidth) && lineWidth > 0 ? lineWidth : 1;
}

} // namespace

QList<qreal> dashPattern(std::span<const double> lengths, double lineWidth) {
    if (lengths.empty()) return {};
    double total = 0;
    for (const double length : lengths) {
        if (!std::isfinite(length) || length < 0) return {};
        total += length;
    }
    if (!(total > 0) || !std::isfinite(total)) return {};
    const double unit = dashUnit(lineWidth);
    // Qt's dasher drops dashes of length zero, where a round or square cap should still leave a dot.
    constexpr double hair = 1e-3;
    QList<qreal> pattern;
    for (int copy = 0; copy < (lengths.size() % 2 == 1 ? 2 : 1); ++copy)
        for (const double length : lengths)
            pattern.push_back(std::max(length / unit, hair));
    return pattern;
}

void setDash(QPen& pen, std::span<const double> lengths, double phase) {
    const QList<qreal> pattern = dashPattern(lengths, pen.widthF());
    if (pattern.isEmpty()) {
        pen.setStyle(Qt::SolidLine);
        return;
    }
    pen.setDashPattern(pattern);
    double cycle = 0;
    for (const qreal length : pattern)
        cycle += length;
    double offset = std::isfinite(phase) ? phase / dashUnit(pen.widthF()) : 0;
    offset = std::fmod(offset, cycle);
    if (offset < 0) offset += cycle;
    pen.setDashOffset(offset);
}

// ---------------------------------------------------------------------------------------------
// Strokes

QPainterPath gentleStrokeOutline(std::span<const QPointF> points, double width, double pixelsPerUnit) {
    const std::size_t n = points.size();
    const double r = width / 2;
    if (n < 2 || !(r > 0) || !std::isfinite(r) || !(pixelsPerUnit > 0) || !std::isfinite(pixelsPerUnit))
        return {};
    for (const QPointF& p : points)
        if (!finite(p)) return {};
    // Unit normals of the segments, to their left.
    std::vector<QPointF> normals(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const QPointF d = points[i + 1] - points[i];
        const double length = std::hypot(d.x(), d.y());
        if (!(length > 1e-9) || !std::isfinite(length)) return {};
        normals[i] = QPointF(-d.y() / length, d.x() / length);
    }
    // The offset of each point to the left edge: along the bisector of its two segments'
    // normals, long enough to meet both offset segments.
    constexpr double sharpest = 0.866; // cosine of the sharpest turn built here (30 degrees)
    std::vector<QPointF> offsets(n);
    offsets.front() = normals.front() * r;
    offsets.back() = normals.back() * r;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const QPointF& a = normals[i - 1];
        const QPointF& b = normals[i];
        if (QPointF::dotProduct(a, b) < sharpest) return {};
        const QPointF m = a + b;
        offsets[i] = m * (2 * r / QPointF::dotProduct(m, m));
    }
    // Half circles as fine as a fiftieth of a pixel from the true circle.
    const double radiusPixels = r * pixelsPerUnit;
    const double step = 2 * std::acos(std::max(0.0, 1 - 0.02 / std::max(radiusPixels, 0.02)));
    const int divisions =
        std::clamp(static_cast<int>(std::ceil(std::numbers::pi / std::max(step, 1e-3))), 4, 256);
    const auto cap = [&](QPainterPath& path, const QPointF& centre, const QPointF& normal, bool atEnd) {
        const QPointF forward = atEnd ? QPointF(normal.y(), -normal.x()) : QPointF(-normal.y(), normal.x());
        const QPointF from = atEnd ? normal : -normal;
        for (int k = 1; k < divisions; ++k) {
            const double t = std::numbers::pi * k / divisions;
            path.lineTo(centre + r * (std::cos(t) * from + std::sin(t) * forward));
        }
        path.lineTo(centre - r * from);
    };

    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.moveTo(points[0] + offsets[0]);
    for (std::size_t i = 1; i < n; ++i)
        path.lineTo(points[i] + offsets[i]);
    cap(path, points[n - 1], normals.back(), true);
    for (std::size_t i = n - 1; i-- > 0;)
        path.lineTo(points[i] - offsets[i]);
    cap(path, points[0], normals.front(), false);
    path.closeSubpath();
    return path;
}

// ---------------------------------------------------------------------------------------------
// Text

QPainterPath glyphOutlines(const QTextLayout& layout, const QPointF& origin) {
    QPainterPath outlines;
    outlines.setFillRule(Qt::WindingFill);
    const QPointF shift = origin + layout.position();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont font = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            QPainterPath glyph = font.pathForGlyph(glyphs[i]);
            if (glyph.isEmpty()) continue;
            glyph.translate(positions[i] + shift);
            outlines.addPath(glyph);
        }
    }
    return outlines;
}

void drawStyledText(QPainter& painter, const QTextLayout& layout, const StyledText& styled,
                    const QPointF& origin) {
    if (!painter.isActive() || !finite(origin)) return;
    const double strokeWidth = std::isfinite(styled.strokeWidth) ? styled.strokeWidth : 0;
    if (strokeWidth == 0) {
        painter.save();
        painter.setPen(styled.color);
        layout.draw(&painter, origin);
        painter.restore();
        return;
    }
    const double fontSize =
        styled.font.pointSizeF() > 0 ? styled.font.pointSizeF() : std::max(0, styled.font.pixelSize());
    const QPainterPath outlines = glyphOutlines(layout, origin);
    if (strokeWidth < 0) painter.fillPath(outlines, styled.color);
    const QPen pen(styled.outlineColor.value_or(styled.color), std::abs(strokeWidth) / 100 * fontSize,
                   Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.strokePath(outlines, pen);
}

} // namespace zb

#undef ZB_SHADOW_ROWS
