// The two scoreboard designs. Each is laid out in its own design units (origin at the board's
// top-left corner, y down, 390 units wide); one unit is the graphic's size in canvas units.

#include "scoreboard/Scoreboard.h"

#include "model/Graphic.h"
#include "model/Localization.h"
#include "render/DrawingToolkit.h"
#include "render/Fonts.h"
#include "render/PainterState.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace zb::ScoreboardEffect {

namespace {

constexpr double boardWidth = 390;
// A fraction of the 1280 by 720 canvas, used when the graphic has no points: bounds turns it into
// the corner (89.6, 43.2).
const Point defaultCorner{0.07, 0.06};

QColor opaque(const RGB& rgb) {
    return QColor::fromRgbF(rgb[0], rgb[1], rgb[2]);
}
QColor rgba(double r, double g, double b, double a) {
    return QColor::fromRgbF(r, g, b, a);
}

const QColor classicInk = rgba(0.025, 0.07, 0.16, 1);
const QColor twoTierInk = rgba(0.07, 0.045, 0.13, 1);

// The period as drawn: trimmed; empty means no period row.
QString periodText(const ScoreboardSettings& s) {
    return s.period ? QString::fromStdString(*s.period).trimmed() : QString();
}

// Gives the end offset of each visible character in UTF-16 units, so the first k characters are
// text.left(boundaries[k - 1]) and the vector's size is the character count. An e with a separate
// combining accent followed by x gives {2, 3}: two characters, not three.
std::vector<qsizetype> graphemeBoundaries(const QString& text) {
    std::vector<qsizetype> boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary())
        if (at > 0) boundaries.push_back(at);
    return boundaries;
}

// One laid-out line of text at the origin; its baseline lies `ascent` below the top.
struct Line {
    std::unique_ptr<QTextLayout> layout;
    double width = 0;
    double ascent = 0;
    double descent = 0;
};

// Lays the text out without wrapping and measures it on the canvas device, the same one the layout
// uses, so measured and drawn widths agree. Ascent and descent come from the font and not from the
// letters, so two texts of one size get the same baseline in equal rectangles whatever letters
// they hold.
Line line(const QString& text, double size) {
    Line result;
    const QFont font = Fonts::named("HelveticaNeue-Bold", size).value_or(Fonts::system(size, QFont::Bold));
    result.layout = std::make_unique<QTextLayout>(text, font, Fonts::canvasDevice());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    result.layout->setTextOption(option);
    result.layout->beginLayout();
    QTextLine first = result.layout->createLine();
    if (first.isValid()) {
        first.setPosition(QPointF(0, 0));
        while (result.layout->createLine().isValid()) {
        }
    }
    result.layout->endLayout();
    const QFontMetricsF metrics(font, Fonts::canvasDevice());
    result.ascent = metrics.ascent();
    result.descent = metrics.descent();
    if (result.layout->lineCount() > 0) result.width = result.layout->lineAt(0).naturalTextWidth();
    return result;
}

// The line cut at its end with "…" to `width`: the most whole characters that fit with it.
// Nothing when not even the ellipsis fits.
std::optional<Line> truncated(const QString& text, double size, double width) {
    const QString ellipsis = QStringLiteral("\u2026");
    Line token = line(ellipsis, size);
    // With no result the caller keeps the uncut line and leaves the cutting to its clip rectangle.
    if (token.width > width) return std::nullopt;
    const std::vector<qsizetype> boundaries = graphemeBoundaries(text);
    // Binary search over the number of characters kept: low is the largest count known to fit,
    // high the largest not yet ruled out. It relies on the width growing with the count.
    std::size_t low = 0, high = boundaries.size();
    std::optional<Line> best;
    while (low < high) {
        // Rounds up so that each pass moves a bound. With low 0 and high 1 it tries 1; rounding
        // down would try 0, an index below the first boundary.
        const std::size_t mid = (low + high + 1) / 2;
        Line candidate = line(text.left(boundaries[mid - 1]) + ellipsis, size);
        if (candidate.width <= width) {
            low = mid;
            best = std::move(candidate);
        } else {
            high = mid - 1;
        }
    }
    if (best) return best;
    // Not even one character fits beside the ellipsis, so the ellipsis stands alone.
    return token;
}

// A text centred both ways in a rectangle: shrunk from its nominal size down to 10 to fit the
// width, cut with "…" only when even 10 is too wide, and clipped to the rectangle.
void text(const QString& t, const QRectF& r, double size, const QColor& color, QPainter& c) {
    if (t.isEmpty()) return;
    Line drawn = line(t, size);
    // Scales the size by the share of the width that is available: a text 120 wide at size 15 in a
    // 92 wide rectangle gets 92 * 15 / 120 = 11.5. One 200 wide would get 6.9, is raised to 10 and
    // then usually has to be cut. A width below 1 is not used as a divisor.
    const double fit = drawn.width >= 1 ? r.width() * size / drawn.width : r.width() * size;
    const double fitted = std::max(std::min(fit, size), 10.0);
    if (fitted < size) drawn = line(t, fitted);
    // Tested on the line as laid out at its final size, because text widths need not shrink in
    // exact proportion to the font size.
    if (drawn.width > r.width())
        if (auto cut = truncated(t, fitted, r.width())) drawn = std::move(*cut);

    PainterState guard(c);
    c.setClipRect(r, Qt::IntersectClip);
    c.setPen(color);
    const double x = r.center().x() - drawn.width / 2;
    // Puts the middle of ascent plus descent on the rectangle's centre. With ascent 14, descent 4
    // and the centre at 16 the baseline is 21, so the text reaches from 7 to 25. The layout is
    // drawn from its top, hence the ascent is taken off again below.
    const double baseline = r.center().y() + (drawn.ascent - drawn.descent) / 2;
    drawn.layout->draw(&c, QPointF(x, baseline - drawn.ascent));
}

void fill(QPainter& c, std::initializer_list<QPointF> corners, const QColor& color) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addPolygon(QPolygonF(QList<QPointF>(corners)));
    path.closeSubpath();
    c.fillPath(path, color);
}

// The four panels share their slanted edges, each running 8 units to the left on its way down:
// home ends at 114 on top and 106 at the bottom, just where the score panel begins. A changed
// corner must be changed in both neighbours. The lowest edges, 32 and 51 with a period, must match
// the heights in bounds.
void classic(QPainter& c, const ScoreboardSettings& s, std::int64_t frame, double fps) {
    fill(c, {{0, 0}, {114, 0}, {106, 32}, {0, 32}}, opaque(s.homeRGB));
    fill(c, {{114, 0}, {184, 0}, {176, 32}, {106, 32}}, rgba(0.975, 0.975, 0.975, 1));
    fill(c, {{184, 0}, {294, 0}, {286, 32}, {176, 32}}, opaque(s.awayRGB));
    fill(c, {{294, 0}, {390, 0}, {390, 32}, {286, 32}}, opaque(s.clockRGB));
    c.fillRect(QRectF(0, 0, 390, 1), rgba(1, 1, 1, 0.17));
    c.fillRect(QRectF(0, 31, 390, 1), rgba(0.025, 0.07, 0.16, 0.2));
    c.setPen(QPen(rgba(1, 1, 1, 0.27), 0.7, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    c.drawLine(QPointF(114, 1), QPointF(106.5, 31));
    c.drawLine(QPointF(184, 1), QPointF(176.5, 31));
    c.drawLine(QPointF(294, 1), QPointF(286.5, 31));

    const ScoreboardScore score = s.scores(frame);
    const QColor names = opaque(s.textRGB);
    text(QString::fromStdString(s.homeName), QRectF(8, 2, 92, 28), 15, names, c);
    text(QStringLiteral("%1 \u2013 %2").arg(score.home).arg(score.away), QRectF(115, 1, 60, 30), 18,
         classicInk, c);
    text(QString::fromStdString(s.awayName), QRectF(191, 2, 87, 28), 15, names, c);
    text(QString::fromStdString(ScoreboardSettings::format(s.clockSeconds(frame, fps))),
         QRectF(300, 2, 82, 28), 17, opaque(s.effectiveClockTextRGB()), c);

    const QString period = periodText(s);
    if (period.isEmpty()) return;
    const double n = static_cast<double>(graphemeBoundaries(period).size());
    // Seven units a character plus 20, held between 51 and 176: 3 characters give 41 and so 51, 8
    // give 76, and from 23 on it stays at 176. Longer text is then shrunk or cut by text().
    const double w = std::min(std::max(n * 7 + 20, 51.0), 176.0);
    fill(c, {{0, 34}, {w, 34}, {w - 4, 51}, {0, 51}}, classicInk);
    c.fillRect(QRectF(0, 34, 3, 17), opaque(s.clockRGB));
    text(period, QRectF(9, 35, w - 18, 15), 10, names, c);
}

// The order of the fills matters: the light plates cover the inner ends of the team panels, and
// the dark centre covers the inner edges of the plates. The rows end at 39, 66 (clock) and 88
// (period), and the last two are the heights bounds reports.
void twoTier(QPainter& c, const ScoreboardSettings& s, std::int64_t frame, double fps) {
    const QColor plate = rgba(0.98, 0.98, 0.98, 1);
    fill(c, {{0, 7}, {131, 7}, {145, 39}, {0, 39}}, opaque(s.homeRGB));
    fill(c, {{259, 7}, {390, 7}, {390, 39}, {245, 39}}, opaque(s.awayRGB));
    fill(c, {{122, 1}, {177, 1}, {185, 39}, {139, 39}}, plate);
    fill(c, {{213, 1}, {268, 1}, {251, 39}, {205, 39}}, plate);
    fill(c, {{177, 0}, {213, 0}, {216, 39}, {174, 39}}, twoTierInk);
    c.fillRect(QRectF(0, 7, 123, 1), rgba(1, 1, 1, 0.2));
    c.fillRect(QRectF(267, 7, 123, 1), rgba(1, 1, 1, 0.2));
    c.fillRect(QRectF(0, 38, 139, 1), rgba(0, 0, 0, 0.12));
    c.fillRect(QRectF(251, 38, 139, 1), rgba(0, 0, 0, 0.12));

    const ScoreboardScore score = s.scores(frame);
    const QColor names = opaque(s.textRGB);
    text(QString::fromStdString(s.homeName), QRectF(10, 10, 112, 26), 18, names, c);
    text(QString::fromStdString(s.awayName), QRectF(268, 10, 112, 26), 18, names, c);
    text(QString::number(score.home), QRectF(137, 1, 38, 37), 31, twoTierInk, c);
    text(QString::number(score.away), QRectF(215, 1, 38, 37), 31, twoTierInk, c);

    {
        PainterState guard(c);
        c.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        c.setBrush(Qt::NoBrush);
        c.drawPolyline(QPolygonF({{184, 16}, {195, 8}, {206, 16}}));
        c.drawPolyline(QPolygonF({{184, 25}, {195, 17}, {206, 25}}));
    }
    c.fillRect(QRectF(191, 30, 8, 2), Qt::white);

    fill(c, {{137, 41}, {253, 41}, {249, 66}, {141, 66}}, opaque(s.clockRGB));
    c.fillRect(QRectF(143, 42, 3, 22), opaque(s.homeRGB));
    c.fillRect(QRectF(244, 42, 3, 22), opaque(s.awayRGB));
    text(QString::fromStdString(ScoreboardSettings::format(s.clockSeconds(frame, fps))),
         QRectF(150, 43, 90, 20), 19, opaque(s.effectiveClockTextRGB()), c);

    const QString period = periodText(s);
    if (period.isEmpty()) return;
    const double n = static_cast<double>(graphemeBoundaries(period).size());
    const double w = std::min(std::max(n * 7 + 20, 66.0), 176.0);
    // Centres the row on the board: 5 characters give 55, raised to 66, so it starts at (390 - 66)
    // / 2 = 162.
    const double x = (boardWidth - w) / 2;
    c.fillRect(QRectF(x, 69, w, 19), twoTierInk);
    text(period, QRectF(x + 8, 71, w - 16, 15), 10, names, c);
}

} // namespace

// The board's rectangle in canvas units, empty when the corner or the size is unusable. Corner
// (0.07, 0.06) at size 1 with a classic board and no period gives 390 by 32 at (89.6, 43.2).
QRectF bounds(const Graphic& graphic) {
    const Point corner = graphic.points.empty() ? defaultCorner : graphic.points.front();
    if (!std::isfinite(corner.x) || !std::isfinite(corner.y)) return {};
    if (!std::isfinite(graphic.size) || !(graphic.size > 0)) return {};
    double height = 32;
    if (graphic.scoreboard) {
        const bool twoTier = graphic.scoreboard->style == ScoreboardStyle::twoTier;
        // Uses the same trimmed period as the drawing, so a period of spaces only adds no height
        // and no row.
        if (!periodText(*graphic.scoreboard).isEmpty())
            height = twoTier ? 88 : 51;
        else
            height = twoTier ? 66 : 32;
    }
    return QRectF(corner.x * 1280, corner.y * 720, boardWidth * graphic.size, height * graphic.size);
}

void draw(QPainter& c, const Graphic& graphic, std::int64_t sourceFrame, double sourceFPS, double alpha) {
    if (graphic.kind != GraphicKind::scoreboard) return;
    const QRectF box = bounds(graphic);
    // The size limit of 4 holds for drawing only; bounds still reports a rectangle for a larger
    // board. The negated comparison also refuses an alpha that is not a number.
    if (box.isNull() || !std::isfinite(alpha) || !(alpha > 0) || !(graphic.size <= 4)) return;
    if (graphic.opacity && !std::isfinite(*graphic.opacity)) return;
    const ScoreboardSettings settings = graphic.scoreboard.value_or(ScoreboardSettings{});
    // Settings that break their own rules draw nothing, and the exception does not leave the paint
    // call.
    try {
        settings.validate();
    } catch (const ModelError&) {
        return;
    }
    // Alpha above 1 counts as 1, and an opacity of 1 or more leaves it as it is. Alpha 0.8 with
    // opacity 0.5 gives 0.4; a negative opacity or a product of 0 draws nothing.
    double a = std::min(alpha, 1.0);
    if (graphic.opacity) {
        if (!(*graphic.opacity >= 0)) return;
        if (*graphic.opacity < 1) a *= *graphic.opacity;
        if (!(a > 0)) return;
    }

    // One layer for the whole board, so panels that overlap are faded once, not twice.
    TransparencyLayer layer(c, a, box.adjusted(-2, -2, 2, 2));
    QPainter& p = layer.painter();
    PainterState guard(p);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // From here on the painter works in design units: (0, 0) is the board's corner and 390 units
    // span the box. Translating must come before scaling, as the corner is in canvas units.
    p.translate(box.topLeft());
    p.scale(graphic.size, graphic.size);
    if (settings.style == ScoreboardStyle::twoTier)
        twoTier(p, settings, sourceFrame, sourceFPS);
    else
        classic(p, settings, sourceFrame, sourceFPS);
}

} // namespace zb::ScoreboardEffect
