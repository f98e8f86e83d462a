#include "clips/TransitionRenderer.h"

#include "clips/ClipTransitions.h"
#include "export/ExportFrames.h"
#include "model/Model.h"
#include "render/Alongside.h"
#include "render/FrameReader.h"
#include "render/PixelRows.h"
#include "render/RenderError.h"
#include "titles/TitleTiming.h"

#include <QPainter>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zb {

namespace {

// Transitions drawn with a reader stream their clips on decoders kept with the reader, as the
// export's frame step does; the viewer asks from its worker thread, tests from theirs.
struct Streams {
    std::mutex lock;
    std::unique_ptr<ClipFrameStreams> streams;
    ClipFrameStreams& of(FrameReader& reader) {
        // A playing transition moves forward a frame at a time; scrubbing further or back
        // starts the clip's decoder again.
        if (!streams) streams = std::make_unique<ClipFrameStreams>(reader, reader.playbackSize(), 0.5);
        return *streams;
    }
};

#if defined(__x86_64__) || defined(__i386__)
// Thirty-two channels at a time in 16-bit lanes (255 × 256 + 128 still fits), on processors
// that have the wider registers.
__attribute__((target("avx2"))) inline __m256i blendWide(__m256i x, __m256i y, __m256i k, __m256i w) {
    const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(x, k), _mm256_mullo_epi16(y, w));
    return _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(128)), 8);
}

__attribute__((target("avx2"))) std::size_t mixBytesWide(uchar* image, const uchar* over, std::size_t n,
                                                         unsigned weight) {
    const __m256i k = _mm256_set1_epi16(short(256 - weight));
    const __m256i w = _mm256_set1_epi16(short(weight));
    const __m256i zero = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(image + i));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(over + i));
        // Unpacking and packing both work within 128-bit halves, so the order comes back.
        const __m256i low = blendWide(_mm256_unpacklo_epi8(x, zero), _mm256_unpacklo_epi8(y, zero), k, w);
        const __m256i high = blendWide(_mm256_unpackhi_epi8(x, zero), _mm256_unpackhi_epi8(y, zero), k, w);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(image + i), _mm256_packus_epi16(low, high));
    }
    return i;
}

const bool wideRegisters = __builtin_cpu_supports("avx2");
#endif

// image = image × (256 − weight) / 256 + over × weight / 256, rounded, per byte.
void mixBytes(uchar* image, const uchar* over, std::size_t n, unsigned weight) {
    const unsigned keep = 256 - weight;
    std::size_t i = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (wideRegisters) i = mixBytesWide(image, over, n, weight);
#endif
#if defined(__SSE2__)
    const __m128i k = _mm_set1_epi16(short(keep));
    const __m128i w = _mm_set1_epi16(short(weight));
    const __m128i half = _mm_set1_epi16(128);
    const __m128i zero = _mm_setzero_si128();
    const auto blend = [&](__m128i x, __m128i y) {
        return _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(x, k), _mm_mullo_epi16(y, w)), half), 8);
    };
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(image + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(over + i));
        const __m128i low = blend(_mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(y, zero));
        const __m128i high = blend(_mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(y, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(image + i), _mm_packus_epi16(low, high));
    }
#endif
    for (; i < n; ++i)
        image[i] = uchar((image[i] * keep + over[i] * weight + 128) >> 8);
}

unsigned weight256(double weight) {
    return unsigned(std::lround(std::clamp(weight, 0.0, 1.0) * 256));
}

// Mixes rows [from, to) of `image`, from `bits` on (its pixels, detached), with the rows of `over`
// (or its only row when it has one). Nothing here touches the image itself, which the threads
// sharing the rows could not do at once.
void mixRows(uchar* bits, const QImage& image, const QImage& over, std::int64_t from, std::int64_t to,
             unsigned weight) {
    const std::size_t row = std::size_t(image.width()) * 4;
    const bool single = over.height() == 1;
    for (std::int64_t y = from; y < to; ++y)
        mixBytes(bits + std::size_t(y) * std::size_t(image.bytesPerLine()),
                 over.constScanLine(single ? 0 : int(y)), row, weight);
}

// Mixes `over` into `image` once `here` and `there` (see alongsideThenRows()) have made them: a
// whole-frame blend is bound by memory more than by arithmetic, so the two threads share its rows.
void makeThenMix(QImage& image, const QImage& over, unsigned weight, const std::function<void()>& here,
                 const std::function<void()>& there) {
    uchar* bits = nullptr;
    alongsideThenRows(
        [&] {
            if (here) here();
            bits = image.bits(); // detached once, before the rows are shared out
        },
        there, std::int64_t(image.width()) * image.height(), weight > 0 ? image.height() : 0,
        [&](std::int64_t from, std::int64_t to) { mixRows(bits, image, over, from, to, weight); });
}

// One clip of a dissolve as drawn into its picture: where the picture holds the clip's frame
// (its materials' area), and what the frame shows elsewhere, its source picture laid over black
// under its darkness. A clip drawn over the whole picture has no picture of its own here.
struct DrawnSide {
    const QImage* base = nullptr; // none when the picture holds the whole frame
    std::optional<PixelRows::Darkness> darkness;
    std::optional<QRegion> area;
    // The columns [from, to) of row `y` that the picture holds, in order.
    template <class F> void heldSpans(int y, F&& f) const {
        for (const QRect& r : *area)
            if (r.top() <= y && y <= r.bottom()) f(r.left(), r.right() + 1);
    }
    // Row `y` of the frame into `row` (`width` pixels): the picture's own pixels `drawn` where it
    // holds the frame (copied unless `drawn` is `row`), the source picture laid elsewhere.
    void row(const QRgb* drawn, QRgb* row, int y, int width) const {
        const auto* source = reinterpret_cast<const QRgb*>(base->constScanLine(y));
        int x = 0;
        const auto lay = [&](int to) {
            if (to > x) PixelRows::layOverBlack(source + x, row, x, to - x, y, darkness ? &*darkness : nullptr);
        };
        heldSpans(y, [&](int from, int to) {
            lay(from);
            if (drawn != row) std::copy(drawn + from, drawn + to, row + from);
            x = std::max(x, to);
        });
        lay(width);
    }
};

// Draws `side` into `image` of `size`, only where its materials draw when its frame tells where
// that is and its picture lands pixel for pixel (see DrawnSide); else over the whole image.
DrawnSide drawSide(QImage& image, const ExportFrameInputs& side, QSizeF size) {
    DrawnSide drawn;
    const QImage* base = side.base ? &*side.base : nullptr;
    if (base && base->size() == image.size() && size == QSizeF(image.size()) &&
        (base->format() == QImage::Format_ARGB32_Premultiplied || base->format() == QImage::Format_RGB32) &&
        tellsDrawnArea(side)) {
        // Where the materials draw is known once they are drawn: first with no picture under
        // them, then again over the picture laid there.
        const QRegion nowhere;
        drawExportFrame(image, side, size, &drawn.darkness, &drawn.area, &nowhere);
        if (drawn.area) {
            const QRegion within = *drawn.area & image.rect();
            if (!within.isEmpty()) drawExportFrame(image, side, size, &drawn.darkness, &drawn.area, &within);
            drawn.area = within;
            drawn.base = base;
            return drawn;
        }
    }
    drawExportFrame(image, side, size);
    return {};
}

// Mixes the two clips of a dissolve once `here` and `there` have drawn them, `a` into `image` and
// `b` into `over`: one pass over the frame that lays each clip's source picture where its
// materials did not draw, so neither picture is laid whole first. Shared by the two threads.
void makeThenMixSides(QImage& image, const QImage& over, const DrawnSide& a, const DrawnSide& b, unsigned weight,
                      const std::function<void()>& here, const std::function<void()>& there) {
    uchar* bits = nullptr;
    const int width = image.width();
    alongsideThenRows(
        [&] {
            here();
            bits = image.bits(); // detached once, before the rows are shared out
        },
        there, std::int64_t(width) * image.height(), image.height(), [&](std::int64_t from, std::int64_t to) {
            thread_local std::vector<QRgb> incoming;
            incoming.resize(std::size_t(width));
            for (int y = int(from); y < int(to); ++y) {
                auto* row = reinterpret_cast<QRgb*>(bits + std::size_t(y) * std::size_t(image.bytesPerLine()));
                if (a.base) a.row(row, row, y, width);
                const auto* drawn = reinterpret_cast<const QRgb*>(over.constScanLine(y));
                if (b.base) {
                    b.row(drawn, incoming.data(), y, width);
                    drawn = incoming.data();
                }
                mixBytes(reinterpret_cast<uchar*>(row), reinterpret_cast<const uchar*>(drawn),
                         std::size_t(width) * 4, weight);
            }
        });
}

void mixHalves(QImage& image, const QImage& over, unsigned weight) {
    makeThenMix(image, over, weight, {}, {});
}

// image = image × (1 − weight) + colour × weight per premultiplied channel.
void mix(QImage& image, QRgb colour, double weight) {
    const unsigned w = weight256(weight);
    if (w == 0) return;
    QImage line(image.width(), 1, QImage::Format_ARGB32_Premultiplied);
    if (line.isNull()) throw RenderError("Transition render memory unavailable");
    line.fill(colour);
    mixHalves(image, line, w);
}

void drawAt(QPainter& painter, const QImage& image, const QRectF& rect, double alpha) {
    painter.save();
    painter.setOpacity(alpha);
    painter.drawImage(rect, image);
    painter.restore();
}

// A bitmap of the size context() makes, its pixels left as they come: the renderer covers every
// pixel of a clip's picture (black first), so those need no clearing.
QSize pixelSize(QSizeF size) {
    const auto pixels = [](double v) {
        if (!(v >= 1)) return 1; // also NaN
        return int(std::min(v, double(std::numeric_limits<int>::max())));
    };
    return QSize(pixels(size.width()), pixels(size.height()));
}

QImage uncleared(QSizeF size) {
    return QImage(pixelSize(size), QImage::Format_ARGB32_Premultiplied);
}

// The incoming clip's picture of a dissolve, kept by each composing thread from frame to frame: a
// fresh picture of the frame's size every frame is memory the system hands over page by page,
// which costs more than drawing into it. An empty size lets the picture go.
QImage& scratchLayer(QSizeF size) {
    thread_local QImage layer;
    if (size.isEmpty()) {
        layer = QImage();
        return layer;
    }
    if (layer.size() != pixelSize(size) || !layer.isDetached()) layer = uncleared(size);
    return layer;
}

} // namespace

QImage TransitionRenderer::context(QSizeF size) {
    QImage image = uncleared(size);
    if (!image.isNull()) image.fill(Qt::transparent);
    return image;
}

std::optional<QImage> TransitionRenderer::frame(const Project& project, std::ptrdiff_t index, double time,
                                                QSizeF size, FrameReader& reader) {
    std::optional<ExportFrameInputs> in;
    {
        Streams& streams = reader.extension<Streams>();
        std::lock_guard guard(streams.lock);
        in = streams.of(reader).read(project, index, time, timelineTitleSpans(project));
    }
    if (!in) return std::nullopt;
    addForegrounds(*in, reader, size);
    QImage image = context(size);
    if (image.isNull()) throw RenderError("Transition render memory unavailable");
    drawExportFrame(image, *in, size);
    return image;
}

std::optional<QImage> TransitionRenderer::composite(const QImage* a, const QImage* b, TransitionStyle style,
                                                    double progress, QSizeF size) {
    QImage image = context(size);
    if (image.isNull()) return std::nullopt;
    const double p = std::isnan(progress) ? 0 : std::clamp(progress, 0.0, 1.0);
    const double w = image.width();
    const double h = image.height();
    const QRectF r(0, 0, w, h);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(r, Qt::black);
    const auto fadeIn = [&] {
        if (b)
            drawAt(painter, *b, r, p);
        else {
            painter.save();
            painter.setOpacity(p);
            painter.fillRect(r, Qt::black);
            painter.restore();
        }
    };
    switch (style) {
    case TransitionStyle::dissolve:
        if (a) drawAt(painter, *a, r, 1);
        fadeIn();
        break;
    case TransitionStyle::black:
    case TransitionStyle::white:
        painter.fillRect(r, style == TransitionStyle::black ? Qt::black : Qt::white);
        if (p < 0.5) {
            if (a) drawAt(painter, *a, r, 1 - 2 * p);
        } else if (b) {
            drawAt(painter, *b, r, (p - 0.5) * 2);
        }
        break;
    case TransitionStyle::wipeLeft:
    case TransitionStyle::wipeRight: {
        if (a) drawAt(painter, *a, r, 1);
        const QRectF strip(style == TransitionStyle::wipeLeft ? (1 - p) * w : 0, 0, p * w, h);
        painter.save();
        painter.setClipRect(strip);
        painter.fillRect(r, Qt::black);
        if (b) drawAt(painter, *b, r, 1);
        painter.restore();
        break;
    }
    case TransitionStyle::pushLeft:
    case TransitionStyle::pushRight: {
        const double s = style == TransitionStyle::pushLeft ? -1 : 1;
        if (a) drawAt(painter, *a, r.translated(s * w * p, 0), 1);
        if (b) drawAt(painter, *b, r.translated(-s * w * (1 - p), 0), 1);
        break;
    }
    case TransitionStyle::zoom:
        if (a) drawAt(painter, *a, r.adjusted(-0.15 * w * p, -0.15 * h * p, 0.15 * w * p, 0.15 * h * p), 1);
        fadeIn();
        break;
    }
    painter.end();
    return image;
}

std::optional<QImage> TransitionRenderer::render(const Project& project, double time, QSizeF size,
                                                 FrameReader& reader) {
    std::shared_ptr<ExportTransitionInputs> inputs;
    {
        Streams& streams = reader.extension<Streams>();
        std::lock_guard guard(streams.lock);
        inputs = streams.of(reader).readTransition(project, time, timelineTitleSpans(project));
    }
    if (!inputs) return std::nullopt;
    return compose(*inputs, size, reader);
}

namespace {

// Makes what a clip of the transition still lacks before it is drawn (its players layer), on the
// thread that draws it; called for the outgoing clip (false) or the incoming one (true), and only
// for a clip that the frame shows.
using SidePreparation = std::function<void(bool incoming)>;

std::optional<QImage> composeSides(const ExportTransitionInputs& inputs, QSizeF size,
                                   const SidePreparation& prepare) {
    const ExportFrameInputs* a = inputs.outgoing ? &*inputs.outgoing : nullptr;
    const ExportFrameInputs* b = inputs.incoming ? &*inputs.incoming : nullptr;
    const double p = std::isnan(inputs.progress) ? 0 : std::clamp(inputs.progress, 0.0, 1.0);
    const auto draw = [&](QImage& image, const ExportFrameInputs& side) {
        if (prepare) prepare(&side == b);
        drawExportFrame(image, side, size);
    };
    // A clip's picture is opaque (the renderer lays black under it), so mixing two of them, or
    // one with a colour, is a per-channel blend that needs no painter.
    switch (inputs.style) {
    case TransitionStyle::dissolve: {
        // The two clips are made and drawn at once, the outgoing one straight into the picture.
        QImage out = uncleared(size);
        QImage& layer = scratchLayer(b ? size : QSizeF());
        if (out.isNull() || (b && layer.isNull())) return std::nullopt;
        const auto drawOutgoing = [&] { a ? draw(out, *a) : out.fill(Qt::black); };
        if (!b) {
            drawOutgoing();
            mix(out, qRgb(0, 0, 0), p);
            return out;
        }
        // Both clips drawn at once, then mixed band by band by whichever thread is free.
        DrawnSide outgoing, incoming;
        makeThenMixSides(
            out, layer, outgoing, incoming, weight256(p),
            [&] {
                if (!a) return out.fill(Qt::black);
                if (prepare) prepare(false);
                outgoing = drawSide(out, *a, size);
            },
            [&] {
                if (prepare) prepare(true);
                incoming = drawSide(layer, *b, size);
            });
        return out;
    }
    case TransitionStyle::black:
    case TransitionStyle::white: {
        const QRgb colour = inputs.style == TransitionStyle::black ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
        const ExportFrameInputs* side = p < 0.5 ? a : b;
        QImage out = uncleared(size);
        if (out.isNull()) return std::nullopt;
        if (side) {
            draw(out, *side);
            mix(out, colour, p < 0.5 ? 2 * p : 1 - (p - 0.5) * 2);
        } else {
            out.fill(colour);
        }
        return out;
    }
    default: {
        QImage outgoing = a ? uncleared(size) : QImage();
        QImage incoming = b ? uncleared(size) : QImage();
        if ((a && outgoing.isNull()) || (b && incoming.isNull())) return std::nullopt;
        alongside(
            [&] {
                if (a) draw(outgoing, *a);
            },
            [&] {
                if (b) draw(incoming, *b);
            });
        return TransitionRenderer::composite(a ? &outgoing : nullptr, b ? &incoming : nullptr, inputs.style,
                                             p, size);
    }
    }
}

} // namespace

std::optional<QImage> TransitionRenderer::compose(const ExportTransitionInputs& inputs, QSizeF size) {
    return composeSides(inputs, size, {});
}

std::optional<QImage> TransitionRenderer::compose(ExportTransitionInputs& inputs, QSizeF size,
                                                  FrameReader& players) {
    return composeSides(inputs, size, [&](bool incoming) {
        std::optional<ExportFrameInputs>& side = incoming ? inputs.incoming : inputs.outgoing;
        if (side) addForegrounds(*side, players, size);
    });
}

} // namespace zb
