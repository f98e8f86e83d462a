// The ten corner titles: compact boxes of about 420 × 88 around the anchor (by default near the
// upper-right corner of the picture), each with its own shapes and its own entry and exit motion
// (p, the eased entry, and q, the eased exit). The box never follows the text: only whether
// there is a subtitle changes the layout.

#include "titles/TitleDrawing.h"

#include "render/DrawingToolkit.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zb::OpeningTitleRenderer {
namespace corner {

// Shadows of the corner styles stay within this much around the anchor.
const QRectF shadowBounds(-270, -110, 540, 220);

// Draws one corner title per call: drawCorner packs the drawing, a softened ink and the subtitle
// flag into a Corner, then hands it to the function for the style. Each function paints back to
// front in coordinates centred on the anchor, with the box spanning about -210 to 210 by -44 to
// 44. Most text goes through Corner's main and sub, which can be aimed at a shadow layer instead
// of the picture. Several functions leave their translation, scale or clip on the painter when
// they return, so later drawing with it is affected.
const QColor& panelColor() {
    static const QColor c = QColor::fromRgbF(0.035f, 0.055f, 0.085f, 0.94f);
    return c;
}

// Dark ink for the "01" badges, which chapter and compactPill draw on the accent colour.
const QColor& numberColor() {
    static const QColor c = QColor::fromRgbF(0.04f, 0.07f, 0.11f);
    return c;
}

// Holds the drawing by reference, so it must not outlive the drawCorner call that builds it. The
// overloads with `on` write to another target, such as a shadow layer; the shorter ones write to
// d.
struct Corner {
    const TitleDrawing& d;
    QColor softInk;
    bool hasSubtitle;

    // The title, bold, tracked 0.8 at its base size; always reported.
    void main(const TitleDrawing& on, const QRectF& rect, TextAlign align, double size) const {
        TextBlock b;
        b.string = on.title;
        b.rect = rect;
        b.base = size;
        b.weight = QFont::Bold;
        b.color = on.ink;
        b.align = align;
        b.spacing = 0.8;
        b.scale = on.mainScale();
        b.reportAlways = true;
        drawTextBlock(on, b);
    }
    void main(const QRectF& rect, TextAlign align, double size) const { main(d, rect, align, size); }

    // The subtitle, 14 points semibold tracked 1.6; always reported.
    void sub(const TitleDrawing& on, const QRectF& rect, std::optional<QColor> color, TextAlign align) const {
        TextBlock b;
        b.string = on.subtitle;
        b.rect = rect;
        b.base = 14;
        b.weight = QFont::DemiBold;
        // A subtitle colour from the settings wins over the one the style passes; softInk is the
        // last resort, when the style passes none.
        b.color = on.settings.subtitleRGB ? OpeningTitleRenderer::color(*on.settings.subtitleRGB)
                                          : color.value_or(softInk);
        b.align = align;
        b.spacing = 1.6;
        b.scale = on.subtitleScale();
        b.subtitle = true;
        b.reportAlways = true;
        drawTextBlock(on, b);
    }
    void sub(const QRectF& rect, std::optional<QColor> color, TextAlign align) const { sub(d, rect, color, align); }
};

// Intersects with the clip already set instead of replacing it, and the restore also undoes any
// transform made inside draw.
template <class Draw> void clippedTo(QPainter& c, const QRectF& rect, Draw&& draw) {
    c.save();
    c.setClipRect(rect, Qt::IntersectClip);
    draw();
    c.restore();
}

// Transparent at the left edge, densest at the right, the same across the whole height.
void fadePanel(QPainter& c, const QRectF& rect, double alpha) {
    QPainterPath area;
    area.addRect(rect);
    const QColor navy = QColor::fromRgbF(0.02f, 0.05f, 0.09f);
    // Both stops are the same navy and differ only in alpha, so the fade brings in no other tint.
    fillLinearGradient(c, area, {{0, withAlpha(navy, 0)}, {1, withAlpha(navy, alpha)}}, rect.topLeft(),
                       rect.topRight());
}

// Gives a circle only for a square rect; a longer one becomes an ellipse.
QPainterPath circleIn(const QRectF& rect) {
    QPainterPath path;
    path.addEllipse(rect);
    return path;
}

void slash(const Corner& k) {
    const TitleDrawing& d = k.d;
    QPainter& c = d.c;
    // Enters from 58 to the right and leaves to the right by 40. With ease 1 and leaving 0 both
    // terms vanish and the box rests on the anchor.
    c.translate(58 * (1 - d.ease) + 40 * d.leaving, 0);
    fill(c, {{-196, -44}, {210, -44}, {210, 44}, {-210, 44}}, panelColor());
    fill(c, {{-192, -44}, {-182, -44}, {-198, 44}, {-208, 44}}, d.accent);
    stroke(c, QPointF(209, -44), QPointF(209, 44), 1, withAlpha(Qt::white, 0.18));
    k.sub(QRectF(-178, -32, 360, 20), d.accent, TextAlign::left);
    // With a subtitle the title sits at -10 to 34, under the subtitle's -32 to -12. Without one it
    // takes -25 to 25, centred on the anchor.
    k.main(k.hasSubtitle ? QRectF(-166, -10, 350, 44) : QRectF(-166, -25, 350, 50), TextAlign::left, 30);
}

void minimalLine(const Corner& k) {
    const TitleDrawing& d = k.d;
    QPainter& c = d.c;
    const double p = d.ease;
    // The window opens leftwards from the right edge: at p 0.5 it spans 0 to 210. Its extra 2
    // above and below spare the accent line, which is 3 thick at y -43 and so reaches up to -44.5.
    c.setClipRect(QRectF(210 - 420 * p, -46, 420 * p, 92), Qt::IntersectClip);
    fadePanel(c, QRectF(-210, -44, 420, 88), 0.66);
    stroke(c, QPointF(-210, -43), QPointF(210, -43), 3, d.accent);
    stroke(c, QPointF(-210, 43), QPointF(210, 43), 1, k.softInk);
    ShadowLayer shadow(c, Shadow{QPointF(0, 2), 6, withAlpha(Qt::black, 0.8)}, shadowBounds);
    const TitleDrawing on = d.onLayer(shadow.painter());
    k.main(on, k.hasSubtitle ? QRectF(-190, -32, 394, 44) : QRectF(-190, -25, 394, 50), TextAlign::right, 30);
    k.sub(on, QRectF(-190, 15, 394, 20), k.softInk, TextAlign::right);
}

void chapter(const Corner& k) {
    const TitleDrawing& d = k.d;
    QPainter& c = d.c;
    const double p = d.ease;
    // Saved so that the badge's drop from above does not move the panel drawn after the restore.
    c.save();
    c.translate(0, -30 * (1 - p));
    fill(c, QRectF(-210, -44, 74, 88), d.accent);
    text(d, QStringLiteral("01"), QRectF(-205, -30, 64, 60), 42, QFont::Black, numberColor(), TextAlign::centre, -2);
    c.restore();
    // Uncovers the panel from the right. At full width the window starts at -134, just before the
    // panel's edge at -132, which leaves a gap of 4 to the badge ending at -136.
    clippedTo(c, QRectF(210 - 344 * p, -44, 344 * p, 88), [&] {
        fill(c, QRectF(-132, -44, 342, 88), panelColor());
        k.sub(QRectF(-114, -31, 304, 20), k.softInk, TextAlign::left);
        k.main(k.hasSubtitle ? QRectF(-114, -9, 304, 44) : QRectF(-114, -25, 304, 50), TextAlign::left, 29);
    });
}

// A fill's bounds with room for its antialiased edge under any scale the corner styles use.
QRectF aroundFill(const QRectF& bounds) {
    return bounds.adjusted(-2, -2, 2, 2);
}

void glass(const Corner& k) {
    const TitleDrawing& d = k.d;
    QPainter& c = d.c;
    const double p = d.ease;
    // Rises into place from 18 below and leaves 12 upwards. The scale comes after the translation,
    // so the box grows about its own centre and the slide distance is not scaled.
    c.translate(0, 18 * (1 - p) - 12 * d.leaving);
    c.scale(0.97 + 0.03 * p, 0.97 + 0.03 * p);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(-210, -44, 420, 88), 16, 16);
    {
        // The layers hold what they fill and no more (the shadow spreads beyond by itself): a
        // layer the size of every corner shadow is searched for its content on every frame.
        ShadowLayer shadow(c, Shadow{QPointF(0, 5), 14, withAlpha(Qt::black, 0.22)},
                           aroundFill(shape.boundingRect()));
        fill(shadow.painter(), shape, QColor::fromRgbF(0.06f, 0.12f, 0.16f, 0.7f));
    }
    // Painted after the layer's scope has closed, so this diagonal sheen lies over the dark body
    // and its shadow.
    fillLinearGradient(c, shape,
                       {{0, QColor::fromRgbF(0.82f, 0.93f, 1.0f, 0.23f)}, {1, QColor::fromRgbF(0.2f, 0.35f, 0.44f, 0.04f)}},
                       QPointF(-210, -44), QPointF(210, 44));
    stroke(c, shape, 1, withAlpha(Qt::white, 0.32));
    if (k.hasSubtitle) {
        {
            // The dot takes the place left of the subtitle and shares its left edge, -184, with
            // the title below.
            const QRectF spot(-184, -25, 7, 7);
            ShadowLayer dot(c, Shadow{QPointF(0, 0), 9, d.accent}, aroundFill(spot));
            fill(dot.painter(), circleIn(spot), d.accent);
        }
        k.sub(QRectF(-164, -32, 346, 20), k.softInk, TextAlign::left);
        k.main(QRectF(-184, -8, 368, 44), TextAlign::left, 30);
    } else {
        k.main(QRectF(-184, -25, 368, 50), TextAlign::left, 30);
    }
}

void tacticalRoute(const Corner& k) {
    const TitleDrawing& d = k.d;
    QPainter& c = d.c;
    // The wipe moves in twelve jumps of 35 instead of smoothly. Ease 0.5 gives 210, ease 0.99
    // still gives 385, and the full 420 comes only at 1; below 1/12 nothing shows.
    const double w = 420 * std::floor(12 * d.ease) / 12;
    c.setClipRect(QRectF(210 - w, -44, w, 88), Qt::IntersectClip);
    fill(c, QRectF(-210, -44, 420, 88), panelColor());
    fill(c, QRectF(-210, -44, 3, 88), d.accent);
    QPainterPath bracket(QPointF(-175, -23));
    bracket.lineTo(-191, -23);
    bracket.lineTo(-191, 23);
    bracket.lineTo(-175, 23);
    stroke(c, bracket, 1.5, withAlpha(Qt::white, 0.48));
    // The two dots are centred on (-175, -23) and (-175, 23), the open ends of the bracket, and
    // are drawn after it to cover them.
    fill(c, circleIn(QRectF(-179, -27, 8, 8)), d.accent);
    fill(c, circleIn(QRectF(-179, 19, 8, 8)), d.accent);
    k.sub(QRectF(-151, -32, 337, 20), d.accent, TextAlign::left);
    k.main(k.hasSubtitle ? QRectF(-151, -9, 337, 44) : QRectF(-151, -25, 337, 50), TextAlign::left, 29);
}

void frame(const Corner& k) {
    const TitleDrawing& d = k.d;
    QPainter& c = d.c;
    const double p = d.ease;
    // Only the width is scaled, from 112% down to 100% about the anchor, and the title and
    // subtitle are squeezed along with the frame.
    c.scale(1 + 0.12 * (1 - p), 1);
    fill(c, QRectF(-210, -44, 420, 88), QColor::fromRgbF(0.025f, 0.06f, 0.1f, 0.68f));
    const double L = 22 * p;
    const double left = -210, right = 210, top = -44, bottom = 44;
    // Two arms for each corner, running along the box's edges. They lengthen with p, from nothing
    // to 22.
    const std::pair<QPointF, QPointF> marks[] = {
        {{left + L, top}, {left, top}},         {{left, top}, {left, top + L}},
        {{left + L, bottom}, {left, bottom}},   {{left, bottom}, {left, bottom - L}},
        {{right - L, top}, {right, top}},       {{right, top}, {right, top + L}},
        {{right - L, bottom}, {right, bottom}}, {{right, bottom}, {right, bottom - L}},
    };
    for (const auto& [from, to] : marks)
        stroke(c, from, to, 2, d.accent);
    // Here the title stands above the subtitle: -34 to 12, then 17 to 37.
    k.main(k.hasSubtitle ? QRectF(-186, -34, 372, 46) : QRectF(-186, -25, 372, 50), TextAlign::centre, 30);
    k.sub(QRectF(-186, 17, 372, 20), k.softInk, TextAlign::centre);
}

void teamRibbon(const Corner& k) {
    const TitleDrawing& d = k.d;
    QPainter& c = d.c;
    const double p = d.ease, q = d.leaving;
    // Top and bottom of the ribbon. With a subtitle it runs from -12 to 44, leaving a gap of 2
    // under the strip that ends at -14; alone it is centred at -30 to 30. The title's rect follows
    // with 4 to spare on each side, so it is 48 or 52 high.
    const double T = k.hasSubtitle ? -12 : -30;
    const double B = k.hasSubtitle ? 44 : 30;
    if (k.hasSubtitle) {
        // The strip slides less far than the ribbon, 36 against 62 on entry. Without the restore
        // the two offsets would add up.
        c.save();
        c.translate(36 * (1 - p) + 30 * q, 0);
        fill(c, QRectF(-88, -44, 298, 30), panelColor());
        k.sub(QRectF(-74, -41, 270, 22), k.softInk, TextAlign::right);
        c.restore();
    }
    c.translate(62 * (1 - p) + 40 * q, 0);
    fill(c, {{-198, T}, {210, T}, {210, B}, {-210, B}}, d.accent);
    ShadowLayer shadow(c, Shadow{QPointF(0, 1), 2, withAlpha(Qt::black, 0.35)}, shadowBounds);
    k.main(d.onLayer(shadow.painter()), QRectF(-180, T + 4, 370, B - T - 8), TextAlign::right, 30);
}

void scan(const Corner& k) {
    const TitleDrawing& d = k.d;
    QPainter& c = d.c;
    const double p = d.ease;
    const double w = 420 * p;
    clippedTo(c, QRectF(-210, -44, w, 88), [&] {
        fill(c, QRectF(-210, -44, 420, 88), panelColor());
        fill(c, QRectF(-210, 42, 420, 2), d.accent);
        k.sub(QRectF(-184, -32, 290, 20), k.softInk, TextAlign::left);
        // Eight ticks from x 133 to 170. The subtitle's rect ends at 106, which keeps it clear of
        // them.
        for (int i = 0; i < 8; ++i)
            fill(c, QRectF(133 + 5 * i, -25, 2, 6), d.accent);
        k.main(k.hasSubtitle ? QRectF(-184, -9, 368, 44) : QRectF(-184, -25, 368, 50), TextAlign::left, 30);
    });
    // The beam rides on the edge of the wipe, at x 0 when p is 0.5. It is drawn outside the clip
    // so that its glow can spill over both sides, and goes away once the wipe is complete.
    if (p < 1) {
        ShadowLayer glow(c, Shadow{QPointF(0, 0), 9, d.accent}, shadowBounds);
        stroke(glow.painter(), QPointF(w - 210, -44), QPointF(w - 210, 44), 2, d.accent);
    }
}

void compactPill(const Corner& k) {
    const TitleDrawing& d = k.d;
    QPainter& c = d.c;
    const double p = d.ease;
    c.translate(28 * (1 - p) + 30 * d.leaving, 0);
    c.scale(0.92 + 0.08 * p, 1);
    const QRectF pill = k.hasSubtitle ? QRectF(-190, -35, 400, 70) : QRectF(-190, -29, 400, 58);
    // Half the height in both layouts, 35 with a subtitle and 29 without, so the ends are full
    // half circles.
    const double radius = std::min(35.0, pill.height() / 2);
    QPainterPath shape;
    shape.addRoundedRect(pill, radius, radius);
    fill(c, shape, panelColor());
    fill(c, circleIn(QRectF(-180, -21, 42, 42)), d.accent);
    // Centred on x -159, the middle of the accent disc.
    text(d, QStringLiteral("01"), QRectF(-178, -17, 38, 34), 17, QFont::Black, numberColor(), TextAlign::centre, 0);
    k.main(k.hasSubtitle ? QRectF(-124, -28, 310, 35) : QRectF(-124, -22, 310, 44), TextAlign::left, 27);
    // Set at 12 points instead of the 14 that sub uses, to fit below the title inside the pill.
    if (k.hasSubtitle)
        text(d, d.subtitle, QRectF(-124, 9, 310, 18), 12, QFont::Medium, k.softInk, TextAlign::left, 1.2,
             {.subtitleField = true});
}

void editorial(const Corner& k) {
    const TitleDrawing& d = k.d;
    QPainter& c = d.c;
    const double p = d.ease;
    c.translate(0, 16 * (1 - p) - 10 * d.leaving);
    fadePanel(c, QRectF(-210, -44, 420, 88), 0.62);
    fill(c, QRectF(207, -44, 3, 88), d.accent);
    ShadowLayer shadow(c, Shadow{QPointF(0, 2), 7, withAlpha(Qt::black, 0.8)}, shadowBounds);
    const TitleDrawing on = d.onLayer(shadow.painter());
    k.sub(on, QRectF(-190, -34, 376, 22), k.softInk, TextAlign::right);
    // The letters close up from wide tracking as the title settles.
    text(on, on.title, k.hasSubtitle ? QRectF(-190, -6, 376, 45) : QRectF(-190, -27, 376, 54), 32, QFont::DemiBold,
         on.ink, TextAlign::right, 1.4 + 3 * (1 - p), {.serif = true});
}

} // namespace corner

void drawCorner(const TitleDrawing& d) {
    // The subtitle flag tests only for an empty string, so a subtitle made of spaces still selects
    // the two-line layout.
    const corner::Corner k{d, withAlpha(d.ink, 0.82), !d.subtitle.isEmpty()};
    switch (d.style) {
    case OpeningTitleStyle::cornerSlash:
        return corner::slash(k);
    case OpeningTitleStyle::cornerMinimalLine:
        return corner::minimalLine(k);
    case OpeningTitleStyle::cornerChapter:
        return corner::chapter(k);
    case OpeningTitleStyle::cornerGlass:
        return corner::glass(k);
    case OpeningTitleStyle::cornerTactical:
        return corner::tacticalRoute(k);
    case OpeningTitleStyle::cornerFrame:
        return corner::frame(k);
    case OpeningTitleStyle::cornerTeamRibbon:
        return corner::teamRibbon(k);
    case OpeningTitleStyle::cornerScan:
        return corner::scan(k);
    case OpeningTitleStyle::cornerCompactPill:
        return corner::compactPill(k);
    case OpeningTitleStyle::cornerEditorial:
        return corner::editorial(k);
    // A style from outside the corner set draws nothing.
    default:
        return;
    }
}

} // namespace zb::OpeningTitleRenderer
