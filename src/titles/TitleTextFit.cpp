#include "titles/TitleTextFit.h"

#include "model/TextLayout.h"
#include "render/DrawingToolkit.h"
#include "render/Fonts.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPen>
#include <QTextLayout>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace zb::OpeningTitleRenderer {
namespace {

// The smallest size a text shrinks to before it is clipped instead.
constexpr double smallestSize = 14;
// Texts are measured within a frame this tall: in effect unbounded.
constexpr double measureHeight = 10000;

struct FitKey {
    QString text;
    QString faceKey;
    double startSize;
    double spacingPerPoint;
    double width;
    double height;
    int alignment;
    bool operator==(const FitKey&) const = default;
};

struct FitKeyHash {
    std::size_t operator()(const FitKey& k) const {
        std::size_t h = qHash(k.text);
        const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
        mix(qHash(k.faceKey));
        mix(qHash(k.startSize));
        mix(qHash(k.spacingPerPoint));
        mix(qHash(k.width));
        mix(qHash(k.height));
        mix(static_cast<std::size_t>(k.alignment));
        return h;
    }
};

// Guarded by `mutex`; the oldest entry goes first when the cache is full.
struct FitCache {
    std::mutex mutex;
    std::unordered_map<FitKey, std::shared_ptr<const TextFit>, FitKeyHash> entries;
    std::deque<FitKey> order;
};

FitCache& cache() {
    static FitCache c;
    return c;
}

std::atomic<std::size_t> layouts{0};

struct Measured {
    std::unique_ptr<QTextLayout> layout;
    double width = 0;
    double height = 0;
};

// The stretches of `text` that the first face of `font` lacks, set in the font's next family (or
// the title face of the system font). Qt would set them in the next family by itself, but keeps
// the first face's line height for them (MathJax_WinIE6's is six times its size, which shrank a
// subtitle to nothing) and never merges a symbol-encoded face (Standard Symbols PS) with another,
// which dropped all Japanese.
QList<QTextLayout::FormatRange> fallbackRuns(const QString& text, const QFont& font) {
    QList<QTextLayout::FormatRange> runs;
    QFont face = font;
    face.setFamilies(font.families().mid(0, 1));
    face.setStyleStrategy(QFont::NoFontMerging);
    const QFontMetricsF metrics(face, Fonts::canvasDevice());
    QFont fallback = font;
    if (font.families().size() > 1) {
        fallback.setFamilies(font.families().mid(1));
    } else {
        fallback = Fonts::titleSystem(font.pointSizeF(), font.weight());
        fallback.setLetterSpacing(QFont::AbsoluteSpacing, font.letterSpacing());
    }
    for (qsizetype start = 0, length = 1; start < text.size(); start += length) {
        const bool pair =
            text[start].isHighSurrogate() && start + 1 < text.size() && text[start + 1].isLowSurrogate();
        length = pair ? 2 : 1;
        const char32_t c =
            pair ? QChar::surrogateToUcs4(text[start], text[start + 1]) : text[start].unicode();
        const bool follows = !runs.isEmpty() && runs.back().start + runs.back().length == start;
        // A space draws nothing in any face; within a stretch of fallback it goes with it, so
        // the face's own line height (which may be many times its size) does not count there.
        if (QChar::isSpace(c) ? !follows : metrics.inFontUcs4(c)) continue;
        if (follows) {
            runs.back().length += length;
        } else {
            QTextLayout::FormatRange run;
            run.start = int(start);
            run.length = int(length);
            run.format.setFont(fallback);
            runs.push_back(run);
        }
    }
    return runs;
}

Measured measure(const TextFitRequest& r, double size) {
    StyledText styled;
    styled.text = r.text;
    styled.font = r.font(size);
    styled.font.setLetterSpacing(QFont::AbsoluteSpacing, r.spacingPerPoint * size);
    if (r.fallbackPerCharacter) styled.formats = fallbackRuns(r.text, styled.font);
    styled.alignment = r.alignment;
    styled.wordWrap = true;
    Measured m;
    m.layout = TextLayout::layOut(styled, r.box.width());
    for (int i = 0; i < m.layout->lineCount(); ++i) {
        const QTextLine line = m.layout->lineAt(i);
        if (line.y() + line.height() > measureHeight) break;
        m.height = line.y() + line.height();
        m.width = std::max(m.width, line.naturalTextWidth());
    }
    return m;
}

// The height of the frame the lines of `m` are drawn in.
double frameHeight(const Measured& m, const TextFitRequest& r) {
    return std::min(std::ceil(m.height) + 2, r.box.height()) + 2;
}

// Whether a line lies whole in a frame of height `frame`: its glyphs, that is its ascent and
// descent. The leading below it only spaces it from a next line; counted, a face with a generous
// leading (C059) lost the one line of a box cut to its size.
bool lineFits(const QTextLine& line, double frame) {
    return line.y() + line.ascent() + line.descent() <= frame + 1e-6;
}

std::shared_ptr<const TextFit> layOutFit(const TextFitRequest& r) {
    layouts.fetch_add(1, std::memory_order_relaxed);
    double size = r.startSize;
    Measured m = measure(r, size);
    while (m.height > r.box.height() && size > smallestSize) {
        size = std::max(size - 2, smallestSize);
        m = measure(r, size);
    }
    // A face whose first line is taller than the box even at the smallest size (a tall ascent or
    // descent) would show nothing at all: it is set smaller still, until that line fits.
    for (int attempt = 0; attempt < 4 && m.layout->lineCount() > 0; ++attempt) {
        const QTextLine first = m.layout->lineAt(0);
        const double frame = frameHeight(m, r);
        const double ink = first.ascent() + first.descent();
        if (lineFits(first, frame) || !(ink > 0) || !(size > 1)) break;
        size = std::max(1.0, std::floor(size * frame / ink * 4) / 4);
        m = measure(r, size);
    }
    auto fit = std::make_shared<TextFit>();
    fit->fontSize = size;
    fit->width = m.width;
    fit->height = m.height;
    // Lines that do not fit the frame whole are left out, as a text frame leaves them out.
    const double frame = frameHeight(m, r);
    QPainterPath glyphs;
    glyphs.setFillRule(Qt::WindingFill);
    for (int l = 0; l < m.layout->lineCount(); ++l) {
        const QTextLine line = m.layout->lineAt(l);
        if (!lineFits(line, frame)) break;
        for (const QGlyphRun& run : line.glyphRuns()) {
            const QRawFont font = run.rawFont();
            const QList<quint32> indexes = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i) {
                QPainterPath glyph = font.pathForGlyph(indexes[i]);
                if (glyph.isEmpty()) continue;
                glyph.translate(positions[i] + m.layout->position());
                glyphs.addPath(glyph);
            }
        }
    }
    fit->glyphBounds = glyphs.boundingRect();
    fit->glyphs = glyphs;
    return fit;
}

} // namespace

std::shared_ptr<const TextFit> fitText(const TextFitRequest& request) {
    const FitKey key{request.text,         request.faceKey,      request.startSize,
                     request.spacingPerPoint, request.box.width(), request.box.height(),
                     static_cast<int>(request.alignment)};
    FitCache& c = cache();
    {
        const std::lock_guard lock(c.mutex);
        if (const auto it = c.entries.find(key); it != c.entries.end()) return it->second;
    }
    // Laid out outside the lock: another thread may lay out the same text meanwhile, and the
    // first one stored is kept.
    std::shared_ptr<const TextFit> fit = layOutFit(request);
    const std::lock_guard lock(c.mutex);
    const auto [it, inserted] = c.entries.emplace(key, fit);
    if (!inserted) return it->second;
    c.order.push_back(key);
    while (c.order.size() > textFitCacheCapacity) {
        c.entries.erase(c.order.front());
        c.order.pop_front();
    }
    return fit;
}

QPainterPath TextFit::glyphsCopy() const {
    QPainterPath copy;
    copy.setFillRule(glyphs.fillRule());
    copy.addPath(glyphs); // copies the elements only, not the caches
    return copy;
}

TextFit::Raster TextFit::raster(const Paint& paint, double sx, double sy, int quarterX, int quarterY) const {
    {
        const std::lock_guard lock(mutex_);
        for (const Painted& p : painted_)
            if (p.paint == paint && p.sx == sx && p.sy == sy && p.quarterX == quarterX && p.quarterY == quarterY)
                return *p.raster;
    }
    // The outline's reach beyond the glyphs: half the widest stroke, and a pixel of antialiasing.
    const double reach = std::max(paint.rim, paint.hollow) * fontSize / 2 + 1;
    const QRectF bounds = glyphBounds.adjusted(-reach, -reach, reach, reach);
    const QPointF fraction(quarterX / 4.0, quarterY / 4.0);
    const QRect device = QRectF(bounds.left() * sx + fraction.x(), bounds.top() * sy + fraction.y(),
                                bounds.width() * sx, bounds.height() * sy)
                             .toAlignedRect();
    auto made = std::make_shared<Raster>();
    made->offset = device.topLeft();
    if (!glyphs.isEmpty() && device.width() > 0 && device.height() > 0 && device.width() <= 8192 &&
        device.height() <= 8192) {
        QImage image(device.size(), QImage::Format_ARGB32_Premultiplied);
        if (!image.isNull()) {
            image.fill(Qt::transparent);
            const QPainterPath own = glyphsCopy();
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.translate(fraction - QPointF(device.topLeft()));
            p.scale(sx, sy);
            const QColor color = QColor::fromRgba(paint.color);
            if (paint.hollow > 0) {
                p.strokePath(
                    own, QPen(color, paint.hollow * fontSize, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            } else {
                // A black rim under the fill: the stroke is centred on the outline, the fill
                // covers its inner half.
                if (paint.rim > 0)
                    p.strokePath(own, QPen(Qt::black, paint.rim * fontSize, Qt::SolidLine, Qt::RoundCap,
                                           Qt::RoundJoin));
                p.fillPath(own, color);
            }
            p.end();
            made->image = image;
        }
    }
    const std::lock_guard lock(mutex_);
    // A handful per fit: a moving title needs one per fraction of a pixel, a still one one.
    constexpr std::size_t kept = 16;
    if (painted_.size() >= kept) painted_.erase(painted_.begin());
    painted_.push_back({paint, sx, sy, quarterX, quarterY, made});
    return *made;
}

std::size_t textFitLayoutCount() {
    return layouts.load(std::memory_order_relaxed);
}

} // namespace zb::OpeningTitleRenderer
