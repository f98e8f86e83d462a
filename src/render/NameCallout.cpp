/*
 * Places a name label beside a player's point on the canvas and paints it as a plain tag, a panel,
 * a portrait or a card. Placement comes first: a stored or default offset, given as a fraction of
 * the canvas, becomes a centre, the boxes are built around it, and a default position may then be
 * mirrored or shifted to stay in the picture. Painting, the shown offset and the editing handles
 * each start from that same layout, so they agree on where the label is. Text is measured before
 * it is drawn, since both shortening and centring depend on its real width.
 */
#include "render/NameCallout.h"

#include "render/PainterState.h"

#include "model/Graphic.h"
#include "model/Model.h"
#include "model/QtText.h"
#include "model/TextCount.h"
#include "model/TextLayout.h"
#include "render/DrawingToolkit.h"
#include "render/Finite.h"
#include "render/Fonts.h"
#include "render/Renderer.h"
#include "render/RendererGeometry.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace zb {
namespace {

using Renderer::canvasHeight;
using Renderer::canvasWidth;

// ---- helpers ----

QColor colorOf(const std::optional<RGB>& rgb, double r, double g, double b, double alpha) {
    // A non-finite component becomes 0 and others are clamped to 0…1, so 1.4 becomes 1. The alpha
    // is passed on unclamped, so callers must give one in range.
    const auto unit = [](double c) { return std::isfinite(c) ? std::clamp(c, 0.0, 1.0) : 0.0; };
    // A colour with fewer than three components counts as absent and leaves the defaults in place;
    // components after the third are ignored.
    if (rgb && rgb->size() >= 3) {
        r = unit((*rgb)[0]);
        g = unit((*rgb)[1]);
        b = unit((*rgb)[2]);
    }
    return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                            static_cast<float>(alpha));
}

// Replaces the colour's alpha rather than multiplying it, on a copy, so the caller's colour keeps
// its own.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// ---- geometry ----

NameStyle styleOf(const Graphic& graphic) {
    return graphic.nameStyle.value_or(NameStyle::tag);
}

// The stored value when it is a usable number; a non-finite one counts as absent.
std::optional<double> usable(const std::optional<double>& value) {
    if (value && std::isfinite(*value)) return value;
    return std::nullopt;
}

// Width of the text area in canvas units. A stored width is scaled by the size, and a negative one
// becomes 0. Otherwise it is estimated from the character count and clamped before scaling: a tag
// of 5 characters gives 14·5 + 28 = 98, raised to 100, then times `s`; another style with 20
// characters gives 12·20 + 70 = 310 times `s`.
double textWidth(const Graphic& graphic, NameStyle style, double s) {
    if (const auto width = usable(graphic.textWidth)) return std::max(0.0, *width * s);
    const double n = static_cast<double>(graphemeCount(graphic.text));
    if (style == NameStyle::tag) return std::clamp(14 * n + 28, 100.0, 400.0) * s;
    return std::clamp(12 * n + 70, 190.0, 420.0) * s;
}

// ---- text lines ----

// One line of text, laid out once: what it looks like and how wide it is.
struct TextLine {
    StyledText styled;
    // Held by unique_ptr, so a TextLine can be moved but not copied; measuring and drawing use
    // this same layout.
    std::unique_ptr<QTextLayout> layout;
    double width = 0;
    double ascent = 0;
    double descent = 0;
};

// Names are one line: line breaks a user typed into them are shown as spaces.
QString singleLine(QString text) {
    // Each separator becomes exactly one space, so the length and the positions in the text do not
    // change; a carriage return followed by a line feed shows as two spaces.
    for (const QChar c :
         {QChar(u'\r'), QChar(u'\n'), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)})
        text.replace(c, QChar(u' '));
    return text;
}

StyledText styledLine(const QString& text, double size, const Graphic& graphic, const char* fontName,
                      const QColor& color) {
    StyledText styled;
    styled.text = singleLine(text);
    // A font that cannot be found by name is replaced by the bold system font of the same size, so
    // there is always a font to measure with.
    styled.font = Fonts::named(fontName, size).value_or(Fonts::system(size, QFont::Bold));
    styled.color = color;
    if (graphic.textOutline.value_or(false)) {
        styled.outlineColor = colorOf(graphic.outlineRGB, 0, 0, 0, 1);
        styled.strokeWidth = -3;
    }
    // Without AlignAbsolute Qt would mirror left to right for right-to-left text, while the
    // callers work out `x` as the left edge of the line.
    styled.alignment = Qt::AlignLeft | Qt::AlignAbsolute;
    styled.wordWrap = false;
    return styled;
}

TextLine layOutLine(StyledText styled) {
    TextLine line;
    // Moved in first, so that the layout is built from the very text and font that stay beside it
    // for drawing.
    line.styled = std::move(styled);
    line.layout = std::make_unique<QTextLayout>(line.styled.text, line.styled.font, Fonts::canvasDevice());
    line.layout->setTextOption(line.styled.textOption());
    line.layout->setCacheEnabled(true);
    line.layout->beginLayout();
    // No width is set on the line, so nothing wraps or shortens it here; fitting to a box is done
    // by `truncated`.
    QTextLine textLine = line.layout->createLine();
    if (textLine.isValid()) {
        textLine.setPosition(QPointF(0, 0));
        // Ends the layout with this one line: a break would only come from a separator, and those
        // were replaced.
        while (line.layout->createLine().isValid()) {
        }
    }
    line.layout->endLayout();
    // If no line was made, the width stays 0 and the font's own metrics supply the heights, so
    // that vertical centring still works.
    if (line.layout->lineCount() > 0) {
        const QTextLine first = line.layout->lineAt(0);
        line.width = first.naturalTextWidth();
        line.ascent = first.ascent();
        line.descent = first.descent();
    } else {
        const QFontMetricsF metrics(line.styled.font, Fonts::canvasDevice());
        line.ascent = metrics.ascent();
        line.descent = metrics.descent();
    }
    return line;
}

// The line of `text` in the callout's colours (`color`, outlined when the material asks for it).
TextLine textLine(const QString& text, double size, const Graphic& graphic, const char* fontName,
                  const QColor& color) {
    return layOutLine(styledLine(text, size, graphic, fontName, color));
}

// The boundaries of user-perceived characters, so a cut never splits one.
std::vector<qsizetype> graphemeBoundaries(const QString& text) {
    // Position 0 is not included and the end of the text is, so entry n − 1 is the length in
    // UTF-16 units of the first n characters. An emoji stored as a surrogate pair followed by "a"
    // gives 2, 3. Empty text gives an empty list, which callers must check before indexing.
    std::vector<qsizetype> boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary())
        boundaries.push_back(at);
    return boundaries;
}

// The line cut at its end with "…" to fit `width`: the longest run of whole characters that fits
// with the ellipsis. When not even the ellipsis fits, the whole line (the caller clips it).
TextLine truncated(const QString& text, double size, const Graphic& graphic, const char* fontName,
                   const QColor& color, double width) {
    // The full line is tried first, so text that fits is never given an ellipsis, and it is kept
    // as the fallback for a box too narrow for even that.
    TextLine whole = textLine(text, size, graphic, fontName, color);
    if (whole.width <= width) return whole;
    const QString ellipsis = QStringLiteral("…");
    TextLine token = textLine(ellipsis, size, graphic, fontName, color);
    if (token.width > width) return whole;

    const QString flat = singleLine(text);
    const std::vector<qsizetype> boundaries = graphemeBoundaries(flat);
    // Widths grow with the number of characters kept: find the most that fit by bisection.
    std::size_t low = 0; // characters known to fit (0: the ellipsis alone)
    std::size_t high = boundaries.size();
    std::optional<TextLine> best;
    while (low < high) {
        // Rounding up keeps `mid` at 1 or more, so `mid - 1` is a valid index, and makes the loop
        // end when `low` and `high` are neighbours. With 8 characters of which 5 fit, it tries 4
        // (fits), 6 (too wide) and 5 (fits), then stops at 5.
        const std::size_t mid = (low + high + 1) / 2;
        TextLine candidate =
            textLine(flat.left(boundaries[mid - 1]) + ellipsis, size, graphic, fontName, color);
        if (candidate.width <= width) {
            low = mid;
            // A later candidate that fits is always longer than the one before, so `best` matches
            // `low` whenever `low` is above 0.
            best = std::move(candidate);
        } else {
            high = mid - 1;
        }
    }
    // Nothing in `best` means that not even one character fits beside the ellipsis, so the
    // ellipsis stands alone.
    if (best) return std::move(*best);
    return token;
}

// Takes a baseline, but the layout is drawn from its top-left corner, hence the subtraction of the
// ascent. A non-finite position draws nothing.
void drawLine(QPainter& painter, const TextLine& line, double x, double baseline) {
    const QPointF origin(x, baseline - line.ascent);
    if (!finite(origin)) return;
    drawStyledText(painter, *line.layout, line.styled, origin);
}

enum class Alignment { leading, centered };

// A line in a box of a detached callout: cut with "…" to the box's width, clipped to the box
// (with room for outlines) and centred on the box vertically.
void drawBoxedLine(QPainter& painter, const QString& text, double size, const Graphic& graphic,
                   const char* fontName, const QColor& color, const QRectF& box, Alignment alignment) {
    // Written as a negated comparison so that a NaN width is rejected along with zero and negative
    // ones.
    if (!(box.width() > 0) || !finite(box)) return;
    const TextLine line = truncated(text, size, graphic, fontName, color, box.width());
    PainterState guard(painter);
    // Intersecting keeps a clip the caller has already set, such as the portrait's circle around
    // the initials.
    painter.setClipRect(box.adjusted(-1, -2, 1, 2), Qt::IntersectClip);
    // A line returned whole because the ellipsis did not fit may be wider than the box; centred,
    // it then starts left of the box and is clipped on both sides.
    const double x = alignment == Alignment::centered ? box.center().x() - line.width / 2 : box.left();
    // Puts the middle of ascent plus descent on the box's centre. With ascent 16, descent 4 and a
    // centre at 100, the baseline is 106 and the line spans 90 to 110.
    const double baseline = box.center().y() + (line.ascent - line.descent) / 2;
    drawLine(painter, line, x, baseline);
}

// ---- portrait ----

QString initials(const Graphic& graphic) {
    // Any number replaces the initials, even one of spaces (which shows an empty circle).
    if (graphic.playerNumber && !graphic.playerNumber->empty())
        return toQString(*graphic.playerNumber).toUpper();
    const QString text = toQString(graphic.text);
    const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // Cuts at character boundaries rather than QChars, so a surrogate pair or combining mark is
    // not split; a word shorter than `count` is returned whole.
    const auto firstCharacters = [](const QString& word, std::size_t count) {
        const std::vector<qsizetype> boundaries = graphemeBoundaries(word);
        if (boundaries.empty()) return QString();
        return word.left(boundaries[std::min(count, boundaries.size()) - 1]);
    };
    QString result;
    // One word gives its first two characters and several give one each from the first two: "Fox"
    // becomes "FO", "Red Fox Jr" becomes "RF". Blank text gives an empty result.
    if (words.size() < 2) {
        if (!words.isEmpty()) result = firstCharacters(words.front(), 2);
    } else {
        result = firstCharacters(words[0], 1) + firstCharacters(words[1], 1);
    }
    return result.toUpper();
}

void drawPortrait(QPainter& painter, const QRectF& rect, const Graphic& graphic, const QColor& background) {
    const double s = graphic.size;
    {
        // The circular clip must end with this block, because the accent ring below lies outside
        // the circle and would be cut away.
        PainterState guard(painter);
        QPainterPath circle;
        circle.setFillRule(Qt::WindingFill);
        circle.addEllipse(rect);
        painter.setClipPath(circle, Qt::IntersectClip);
        // Painted under the picture as well as the initials, so it shows through wherever the
        // picture is transparent or does not reach.
        painter.fillRect(rect, background);
        if (const auto image = NamePortraitCache::image(graphic.portraitPNG)) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(Renderer::fit(*image, rect), *image);
        } else {
            const QRectF box = rect.adjusted(6 * s, 0, -6 * s, 0);
            const QColor text = colorOf(graphic.colorRGB, 1, 1, 1, 1);
            drawBoxedLine(painter, initials(graphic), 0.32 * rect.height(), graphic, "HelveticaNeue-Bold",
                          text, box, Alignment::centered);
        }
    }
    // From here the pen and brush are changed without being restored; the guard in `draw` puts
    // them back. At size 1 the accent ring covers 0.6 to 3.4 units outside the circle's edge, and
    // the white one 0.15 to 0.85 inside it.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(NameCalloutRenderer::accent(), 2.8 * s));
    painter.drawEllipse(rect.adjusted(-2 * s, -2 * s, 2 * s, 2 * s));
    painter.setPen(QPen(withAlpha(Qt::white, 0.8), 0.7 * s));
    painter.drawEllipse(rect.adjusted(0.5 * s, 0.5 * s, -0.5 * s, -0.5 * s));
}

} // namespace

// ---- NameCalloutGeometry ----

namespace NameCalloutGeometry {

// A tag with a stored offset counts as detached too, which gives it a second handle, although it
// is still drawn without a leader.
bool isDetached(const Graphic& graphic) {
    return styleOf(graphic) != NameStyle::tag || graphic.nameOffset.has_value();
}

// The vector from the player's point to the callout's centre, as fractions of the canvas with y
// pointing down. A stored offset wins over the style's default. This is the position before
// `layout` mirrors or shifts it.
Point offset(const Graphic& graphic) {
    if (graphic.nameOffset) return *graphic.nameOffset;
    if (styleOf(graphic) != NameStyle::tag) return {0.16, -0.16};
    const double lift = usable(graphic.nameLift).value_or(70);
    // 17 times the size is half the tag's height, so the lift is the gap between the point and the
    // tag's lower edge. At size 2 with a lift of 70 the centre is 104 units up and the edge 70;
    // the lift itself does not grow with the size.
    return {0, -(17 * graphic.size + lift) / canvasHeight};
}

// Number "7" and team "Reds" give "#7  ·  Reds". Blank parts are dropped, including a blank
// number, which is left as a bare "#" after trimming. An empty result is how `layout` knows to
// leave out the second line.
std::string metadata(const Graphic& graphic) {
    std::vector<QString> candidates;
    if (graphic.playerNumber) candidates.push_back(QStringLiteral("#") + toQString(*graphic.playerNumber));
    if (graphic.playerTeam) candidates.push_back(toQString(*graphic.playerTeam));
    QStringList kept;
    for (const QString& candidate : candidates) {
        const QString trimmed = candidate.trimmed();
        if (trimmed.isEmpty() || trimmed == QStringLiteral("#")) continue;
        kept.push_back(trimmed);
    }
    return kept.join(QStringLiteral("  ·  ")).toStdString();
}

namespace {

// The callout of `style` around the centre `c`, its leader from the anchor `a`.
NameCalloutLayout placed(NameStyle style, QPointF a, QPointF c, double s, double w, bool hasMetadata) {
    NameCalloutLayout result;
    result.style = style;
    result.anchor = a;
    result.center = c;
    switch (style) {
    case NameStyle::tag:
        result.body = QRectF(c.x() - w / 2, c.y() - 17 * s, w, 34 * s);
        result.name = result.body;
        break;
    case NameStyle::callout: {
        // At size 1 with metadata, that line takes 10 to 25 of the 66 units and the name 27 to 55;
        // without it the name takes 10 to 38 of 48.
        const double h = (hasMetadata ? 66 : 48) * s;
        result.body = QRectF(c.x() - w / 2, c.y() - h / 2, w, h);
        result.name = QRectF(result.body.left() + 15 * s, result.body.top() + (hasMetadata ? 27 : 10) * s,
                             w - 30 * s, 28 * s);
        if (hasMetadata)
            result.metadata =
                QRectF(result.name.left(), result.body.top() + 10 * s, result.name.width(), 15 * s);
        break;
    }
    case NameStyle::portrait: {
        const QRectF portrait(c.x() - 44 * s, c.y() - 44 * s, 88 * s, 88 * s);
        result.portrait = portrait;
        result.name = QRectF(c.x() - w / 2, portrait.bottom() + 9 * s, w, 28 * s);
        // The body encloses the circle and the text, so keeping it inside the picture also keeps
        // the text there. It is not centred on `c`, which is the circle's centre: at size 1 with
        // metadata it runs from 44 above to 101 below.
        result.body = portrait.united(result.name);
        if (hasMetadata) {
            result.metadata =
                QRectF(result.name.left(), result.name.bottom() + 3 * s, result.name.width(), 17 * s);
            result.body = result.body.united(*result.metadata);
        }
        break;
    }
    case NameStyle::card: {
        // The minimum width leaves room for the picture: the text starts 87 in (14 margin, 58
        // picture, 15 gap) and ends 15 before the right edge, so a 250-wide card has 148 for the
        // name.
        const double k = std::max(w, 250 * s);
        result.body = QRectF(c.x() - k / 2, c.y() - 43 * s, k, 86 * s);
        result.portrait = QRectF(result.body.left() + 14 * s, c.y() - 29 * s, 58 * s, 58 * s);
        result.name = QRectF(result.body.left() + 87 * s, result.body.top() + (hasMetadata ? 18 : 29) * s,
                             k - 102 * s, 29 * s);
        if (hasMetadata)
            result.metadata =
                QRectF(result.name.left(), result.body.top() + 50 * s, result.name.width(), 17 * s);
        break;
    }
    }

    if (style != NameStyle::tag) {
        // For a portrait the leader must point at the circle, since the body also includes the
        // text below it and may be wider.
        const QRectF target = style == NameStyle::portrait ? *result.portrait : result.body;
        double x0 = 0;
        double x1 = 0;
        // The leader meets the side that faces the anchor, ending in a level run of 30 units with
        // a gap of 4. At size 1, with the target's left edge at 300, it bends at x = 266 and stops
        // at 296.
        if (c.x() >= a.x()) {
            x1 = target.left() - 4 * s;
            x0 = x1 - 30 * s;
        } else {
            x1 = target.right() + 4 * s;
            x0 = x1 + 30 * s;
        }
        result.leader = {a, QPointF(x0, c.y()), QPointF(x1, c.y())};
    }
    return result;
}

// How far [low, high] reaches out of [0, limit].
double overflow(double low, double high, double limit) {
    return std::max(0.0, -low) + std::max(0.0, high - limit);
}

// The shift that brings [low, high] into [0, limit]; one wider than the limit starts at 0.
double shiftInside(double low, double high, double limit) {
    // With a limit of 100, [-10, 50] moves by 10, [80, 130] by -30, and [30, 150], being too wide,
    // by -30 so that it starts at 0.
    if (low < 0 || high - low > limit) return -low;
    return high > limit ? limit - high : 0;
}

// The canvas span of the player's point: over his whole track for a tracked name (drawn on the
// clip without perspective), else the one point `a`.
QRectF anchorSpan(const Graphic& graphic, QPointF a) {
    // Starts from the current point, so that it is covered even when the track has no samples. The
    // edges are widened one by one because QRectF::united ignores a rectangle of zero size.
    QRectF span(a, QSizeF(0, 0));
    if (!graphic.ringTrack) return span;
    for (const RingTrackSample& sample : graphic.ringTrack->samples) {
        const QPointF p(sample.foot.x * canvasWidth, sample.foot.y * canvasHeight);
        if (!finite(p)) continue;
        span.setLeft(std::min(span.left(), p.x()));
        span.setRight(std::max(span.right(), p.x()));
        span.setTop(std::min(span.top(), p.y()));
        span.setBottom(std::max(span.bottom(), p.y()));
    }
    return span;
}

} // namespace

std::optional<NameCalloutLayout> layout(const Graphic& graphic, const Segment& segment) {
    if (graphic.points.empty()) return std::nullopt;
    const double s = graphic.size;
    const QPointF a = Renderer::canvasPoint(segment, graphic, graphic.points.front());
    const Point off = offset(graphic);
    const QPointF c(a.x() + off.x * canvasWidth, a.y() + off.y * canvasHeight);
    // Checked before any box is built, so a non-finite size, point or offset yields no layout and
    // nothing is drawn.
    if (!finite(s) || !finite(a) || !finite(c)) return std::nullopt;
    const NameStyle style = styleOf(graphic);
    const bool hasMetadata = !metadata(graphic).empty();
    const double w = textWidth(graphic, style, s);
    if (!finite(w)) return std::nullopt;

    // Where the user put the name is where it is drawn and exported, inside the picture or not.
    NameCalloutLayout result = placed(style, a, c, s, w, hasMetadata);
    // Only default positions pass this line, so the mirroring and shifting below never move a name
    // that has a stored offset.
    if (graphic.nameOffset) return result;

    // A name at its default place is kept inside the picture. A detached callout (up and to the
    // right of the player) turns to the other side of him where that side has more room; for a
    // tracked player the side is chosen once from where his whole track runs, so the callout
    // does not leap across him while the clip plays. Whatever still reaches out is then moved
    // in, the player's point staying where he is.
    if (style != NameStyle::tag) {
        const QRectF runs = anchorSpan(graphic, a);
        const QPointF toCentre = c - a;
        // How far the callout reaches out along one axis at the worst point of the run.
        const auto reach = [&](QPointF anchor, QPointF along, bool horizontal) {
            // Builds the real callout and measures its body, so the result stays right for each
            // style, including the portrait, whose body is not centred.
            const QRectF body = placed(style, anchor, anchor + along, s, w, hasMetadata).body;
            return horizontal ? overflow(body.left(), body.right(), canvasWidth)
                              : overflow(body.top(), body.bottom(), canvasHeight);
        };
        QPointF along = toCentre;
        const bool rightOf = toCentre.x() >= 0, above = toCentre.y() < 0;
        const QPointF acrossAlong(-toCentre.x(), toCentre.y());
        // Each side is tested with the anchor at the end of the run where that side fares worst.
        // On a canvas 1000 wide, with a run from 600 to 850, an offset of 160 and a body 200 wide,
        // the right side ends at 1110 and is 110 out, while the left side spans 340 to 540 and
        // fits, so the callout turns left.
        const QPointF nearRight(rightOf ? runs.right() : runs.left(), a.y());
        const QPointF nearLeft(rightOf ? runs.left() : runs.right(), a.y());
        if (reach(nearLeft, acrossAlong, true) < reach(nearRight, toCentre, true)) along.setX(-toCentre.x());
        const QPointF belowAlong(along.x(), -toCentre.y());
        const QPointF nearTop(a.x(), above ? runs.top() : runs.bottom());
        const QPointF nearBottom(a.x(), above ? runs.bottom() : runs.top());
        // Strict comparison, as for the horizontal side: on a tie the default side stays, so a
        // callout that fits either way is not turned.
        if (reach(nearBottom, belowAlong, false) < reach(nearTop, along, false)) along.setY(-toCentre.y());
        if (along != toCentre) result = placed(style, a, a + along, s, w, hasMetadata);
    }
    // Measured at the current point rather than over the whole run, so for a tracked player this
    // shift can differ from frame to frame while the chosen side stays the same.
    const QPointF inside(shiftInside(result.body.left(), result.body.right(), canvasWidth),
                         shiftInside(result.body.top(), result.body.bottom(), canvasHeight));
    // Built anew rather than translated: the anchor stays put while the centre moves, so the
    // leader has to be worked out again.
    if (!inside.isNull()) result = placed(style, a, result.center + inside, s, w, hasMetadata);
    return result;
}

// The offset as drawn, after mirroring and shifting, which can differ from `offset` for a default
// position. Without a layout it falls back to the plain offset.
Point shownOffset(const Graphic& graphic, const Segment& segment) {
    const auto callout = layout(graphic, segment);
    if (!callout) return offset(graphic);
    return {(callout->center.x() - callout->anchor.x()) / canvasWidth,
            (callout->center.y() - callout->anchor.y()) / canvasHeight};
}

// Handles as canvas fractions, the player's point first and the callout's centre second. An
// attached tag has only the first, and a graphic without a layout has none.
std::vector<Point> screenHandles(const Graphic& graphic, const Segment& segment) {
    const auto callout = layout(graphic, segment);
    if (!callout) return {};
    const auto normalised = [](const QPointF& p) { return Point{p.x() / canvasWidth, p.y() / canvasHeight}; };
    if (!isDetached(graphic)) return {normalised(callout->anchor)};
    return {normalised(callout->anchor), normalised(callout->center)};
}

} // namespace NameCalloutGeometry

// ---- NameCalloutRenderer ----

namespace NameCalloutRenderer {

QColor accent() {
    static const QColor color = QColor::fromRgbF(1, 0.48f, 0.15f, 1);
    return color;
}

// Paints back to front: leader and marker, panel, accent bar, portrait, then text, so the panel
// covers whatever part of the marker it overlaps.
void draw(QPainter& painter, const Graphic& graphic, const Segment& segment) {
    const auto callout = NameCalloutGeometry::layout(graphic, segment);
    if (!callout || !painter.isActive()) return;
    const double s = graphic.size;
    const QColor text = colorOf(graphic.colorRGB, 1, 1, 1, 1);
    const QColor panel = colorOf(graphic.backgroundRGB, 0.035, 0.045, 0.065, 0.94);
    const bool showsPanel = graphic.textBackground.value_or(true);
    const QString name = toQString(graphic.text);

    PainterState guard(painter);
    painter.setRenderHint(QPainter::Antialiasing);

    if (callout->style == NameStyle::tag) {
        const QRectF& body = callout->body;
        if (showsPanel) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colorOf(graphic.backgroundRGB, 0.03, 0.03, 0.03, 0.9));
            // The corner radius and the 4-wide strip are fixed in canvas units and do not follow
            // the size, unlike the text.
            painter.drawRoundedRect(body, 5, 5);
            painter.fillRect(QRectF(body.left(), body.top(), 4, body.height()), Renderer::mint());
        }
        // A tag's text is neither shortened nor clipped, so a name wider than the body runs out
        // evenly on both sides.
        const TextLine line = textLine(name, 17 * s, graphic, "Helvetica-Bold", text);
        drawLine(painter, line, body.center().x() - line.width / 2, body.top() + 23 * s);
        return;
    }

    // Leader and the marker on the player.
    QPen leaderPen(withAlpha(text, 0.88), 1.3 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(leaderPen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(QPolygonF(QList<QPointF>(callout->leader.begin(), callout->leader.end())));
    const QPointF& a = callout->anchor;
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent());
    painter.drawEllipse(a, 3 * s, 3 * s);
    painter.setPen(QPen(withAlpha(text, 0.55), 0.8 * s));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(a, 6 * s, 6 * s);

    const QRectF& body = callout->body;
    if (showsPanel) {
        // A portrait's panel backs only the name; its metadata line is drawn straight onto the
        // picture.
        if (callout->style == NameStyle::portrait) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(panel);
            painter.drawRoundedRect(callout->name, 4 * s, 4 * s);
        } else {
            const double radius = (callout->style == NameStyle::card ? 10 : 4) * s;
            painter.setPen(Qt::NoPen);
            painter.setBrush(panel);
            painter.drawRoundedRect(body, radius, radius);
            painter.setPen(QPen(withAlpha(Qt::white, 0.13), 0.8 * s));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(body, radius, radius);
        }
    }
    // Drawn even when the panel is turned off. It is 44 units long at size 1, less on a body
    // narrower than 68, which keeps 12 free at each end.
    if (callout->style != NameStyle::portrait)
        painter.fillRect(
            QRectF(body.left() + 12 * s, body.top(), std::min(body.width() - 24 * s, 44 * s), 2.5 * s),
            accent());
    if (callout->portrait) drawPortrait(painter, *callout->portrait, graphic, panel);

    const bool portraitStyle = callout->style == NameStyle::portrait;
    // Keeps a portrait's name off the ends of its panel; the other styles have their margins built
    // into the name box.
    const double inset = portraitStyle ? 10 * s : 0;
    const Alignment alignment = portraitStyle ? Alignment::centered : Alignment::leading;
    drawBoxedLine(painter, name, (portraitStyle ? 18 : 21) * s, graphic, "HelveticaNeue-Bold", text,
                  callout->name.adjusted(inset, 0, -inset, 0), alignment);
    if (callout->metadata) {
        // Pulls each component towards mid-grey so that the second line stands back from the name:
        // 1 becomes 0.87, 0 becomes 0.13 and 0.5 stays as it is.
        const auto dim = [](float c) { return 0.74f * c + 0.13f; };
        const QColor metadataColor =
            QColor::fromRgbF(dim(text.redF()), dim(text.greenF()), dim(text.blueF()), 1);
        drawBoxedLine(painter, toQString(NameCalloutGeometry::metadata(graphic)), 11.5 * s, graphic,
                      "HelveticaNeue-Medium", metadataColor, callout->metadata->adjusted(inset, 0, -inset, 0),
                      alignment);
    }
}

} // namespace NameCalloutRenderer

} // namespace zb
