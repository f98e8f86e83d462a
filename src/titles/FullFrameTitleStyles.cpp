// The eleven full-frame title styles: a fixed composition around the anchor each, with the
// title, usually the subtitle, and accent decorations that grow, slide or wipe in during the
// entrance (E, eased) and move out during the exit (X, eased).

#include "titles/TitleDrawing.h"

#include "render/DrawingToolkit.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <array>
#include <cmath>

namespace zb::OpeningTitleRenderer {
namespace fullFrame {

// Draws one full-frame title per call: drawFullFrame picks the function for the style, and that
// function paints its composition back to front around the anchor at the origin. Shapes are sized
// by the entrance value, so a bar or clip written as width times E grows to its resting size at E
// 1. Wipes and split motion go through clippedTo, whose save and restore keep the clip and any
// translation made inside it from reaching the next step. Translations made directly on the
// painter stay in force for the rest of the function and after it returns.
template <class Draw> void clippedTo(QPainter& c, const QRectF& rect, Draw&& draw) {
    c.save();
    c.setClipRect(rect, Qt::IntersectClip);
    draw();
    c.restore();
}

// Shadows reach about 1.5 blur beyond what casts them; layers are limited to this much around
// the full-frame compositions.
const QRectF shadowBounds(-560, -230, 1120, 460);

// Uses neither the entrance nor the exit value and draws no subtitle.
void bottomCaption(const TitleDrawing& d) {
    text(d, d.title, QRectF(-570, -50, 1140, 100), 58, QFont::Black, d.ink, TextAlign::centre, 0);
}

void impact(const TitleDrawing& d) {
    const double E = d.ease, X = d.leaving;
    QPainter& c = d.c;
    // Travels left to right throughout: in from 120 to the left, out 80 to the right.
    c.translate(80 * X - 120 * (1 - E), 0);
    fill(c, QRectF(-476, -103, 950 * E, 181), QColor::fromRgbF(0.025f, 0.035f, 0.05f, 0.88f));
    fill(c, {{-490, -103}, {-450, -103}, {-496, 78}, {-536, 78}}, d.accent);
    fill(c, QRectF(-426, 105, 176 * E, 7), d.accent);
    // Wipes the title in along with the plate: at E 0.5 the window spans -435 to 5. The subtitle
    // is drawn outside it and is not wiped.
    clippedTo(c, QRectF(-435, -96, 880 * E, 178), [&] {
        text(d, d.title, QRectF(-430, -80, 850, 130), 82, QFont::Black, d.ink, TextAlign::left, 0);
    });
    subtext(d, d.subtitle, QRectF(-426, 64, 850, 33), d.ink, TextAlign::left, 2, false);
}

void split(const TitleDrawing& d) {
    const double E = d.ease;
    QPainter& c = d.c;
    fill(c, QRectF(-452, -120, 904 * E, 5), d.accent);
    // Grows from the right while the rule above grows from the left; at E 0.5 they cover opposite
    // halves and both end at x 0.
    fill(c, QRectF(452 - 904 * E, 73, 904 * E, 5), d.accent);
    const QRectF block(-452, -90, 904, 134);
    // At rest the title is drawn in one piece, so no clip edge runs through the letters.
    if (E >= 1) {
        text(d, d.title, block, 82, QFont::Black, d.ink, TextAlign::centre, 0);
    } else {
        // The upper half arrives from the upper left, the lower half from the lower right.
        const double away = 1 - E;
        // The two windows meet at y -23, the middle of the block. The clip is set before the
        // translation, so the window stays put while its half of the title slides in: at E 0.5 the
        // upper half is 55 left and 24 up, and the lower half mirrors it.
        clippedTo(c, QRectF(-460, -104, 920, 81), [&] {
            c.translate(-110 * away, -48 * away);
            text(d, d.title, block, 82, QFont::Black, d.ink, TextAlign::centre, 0);
        });
        clippedTo(c, QRectF(-460, -23, 920, 81), [&] {
            c.translate(110 * away, 48 * away);
            text(d, d.title, block, 82, QFont::Black, d.ink, TextAlign::centre, 0);
        });
    }
    subtext(d, d.subtitle, QRectF(-430, 102 + 16 * (1 - E), 860, 36), d.accent, TextAlign::centre, 4, false);
}

void cinema(const TitleDrawing& d) {
    const double E = d.ease, X = d.leaving;
    QPainter& c = d.c;
    c.translate(0, 20 * (1 - E) - 16 * X);
    // Each rule starts 32 from the centre, leaving room for the diamond, and lengthens outwards
    // from 120 to 380.
    const double g = 120 + 260 * E;
    stroke(c, QPointF(-32 - g, -114), QPointF(-32, -114), 1, d.accent);
    stroke(c, QPointF(32, -114), QPointF(32 + g, -114), 1, d.accent);
    fill(c, {{0, -119}, {5, -114}, {0, -109}, {-5, -114}}, d.accent);
    text(d, d.title, QRectF(-470, -73, 940, 132), 74, QFont::Light, d.ink, TextAlign::centre, 4);
    subtext(d, d.subtitle, QRectF(-440, 83, 880, 40), d.accent, TextAlign::centre, 5, false);
}

void broadcast(const TitleDrawing& d) {
    const double E = d.ease, X = d.leaving;
    QPainter& c = d.c;
    c.translate(90 * X - 150 * (1 - E), 0);
    fill(c, {{-490, -110}, {464, -110}, {490, 66}, {-490, 66}}, QColor::fromRgbF(0.025f, 0.04f, 0.065f, 0.95f));
    // Leans by 26 like the panel's right edge and straddles it, so the bar covers that edge from
    // top to bottom.
    fill(c, {{445, -110}, {476, -110}, {502, 66}, {471, 66}}, d.accent);
    fill(c, QRectF(-490, -110, 8, 176), d.accent);
    clippedTo(c, QRectF(-458, -107, 884 * E, 172), [&] {
        text(d, d.title, QRectF(-449, -78, 865, 128), 80, QFont::Black, d.ink, TextAlign::left, 0);
    });
    fill(c, QRectF(-490, 74, 784 * E, 58), d.accent);
    // This line lies on the accent strip, so its ink is chosen against the accent instead of being
    // the title's. It is not clipped to the strip and does not wait for it to grow.
    subtext(d, d.subtitle, QRectF(-449, 86, 710, 33), contrastingInk(d.accentRGB), TextAlign::left, 2, false);
}

void neon(const TitleDrawing& d) {
    const double E = d.ease;
    QPainter& c = d.c;
    {
        // The layer reaches as far as the glow does (1.5 blur), no further: its blur is the
        // costliest step of the style.
        const QRectF frame(-470, -145, 940, 263);
        // A blur of 18 reaches 27, and half the stroke adds 1.25; the margin of 30 holds both.
        ShadowLayer glow(c, Shadow{QPointF(0, 0), 18, withAlpha(d.accent, 0.8)}, frame.adjusted(-30, -30, 30, 30));
        // The outline is all the layer holds: naming its four sides spares the glow a pass over
        // the empty inside of a layer nearly the size of the frame.
        const double half = 2.5 / 2;
        // The region is named in the layer's pixels, so each side is mapped through the painter's
        // transform, then rounded outwards and widened by 2 for soft edges.
        const QTransform toPixels = glow.painter().deviceTransform();
        QRegion sides;
        for (const QRectF& side :
             {QRectF(frame.left() - half, frame.top() - half, frame.width() + 2 * half, 2 * half),
              QRectF(frame.left() - half, frame.bottom() - half, frame.width() + 2 * half, 2 * half),
              QRectF(frame.left() - half, frame.top() - half, 2 * half, frame.height() + 2 * half),
              QRectF(frame.right() - half, frame.top() - half, 2 * half, frame.height() + 2 * half)})
            sides += toPixels.mapRect(side).toAlignedRect().adjusted(-2, -2, 2, 2);
        // The sides cover the complete frame whatever E is, so they hold for a partly drawn
        // outline too.
        glow.setPaintedRegion(sides);
        outline(glow.painter(), frame, E, d.accent, 2.5);
    }
    const QRectF block(-425, 18 * (1 - E) - 91, 850, 131);
    // Runs from 8 to 0. Its reach of 12 at the start fits in the layer's margin of 14, and at 0
    // the title is drawn directly, without a layer.
    const double blur = 8 * (1 - E);
    if (blur > 0) {
        // The glow around the letters tightens to nothing as the entrance ends.
        ShadowLayer glow(c, Shadow{QPointF(0, 0), blur, d.accent}, block.adjusted(-14, -14, 14, 14));
        text(d.onLayer(glow.painter()), d.title, block, 80, QFont::Bold, d.ink, TextAlign::centre, 0);
    } else {
        text(d, d.title, block, 80, QFont::Bold, d.ink, TextAlign::centre, 0);
    }
    subtext(d, d.subtitle, QRectF(-410, 57, 820, 35), d.accent, TextAlign::centre, 3, false);
    // Two solid marks over opposite corners of the frame, upper right and lower left, each centred
    // within half a unit of the frame line.
    fill(c, QRectF(420, -149, 36, 9), d.ink);
    fill(c, QRectF(-456, 114, 36, 9), d.ink);
}

void tactical(const TitleDrawing& d) {
    const double E = d.ease;
    QPainter& c = d.c;
    const double minX = -470, maxX = 470, minY = -147, maxY = 132;
    // The corner arms lengthen with the entrance up to 36.
    const double a = 36 * E;
    const std::array<std::pair<QPointF, QPointF>, 8> arms{{
        {{minX + a, minY}, {minX, minY}},
        {{minX, minY}, {minX, minY + a}},
        {{minX + a, maxY}, {minX, maxY}},
        {{minX, maxY}, {minX, maxY - a}},
        {{maxX - a, minY}, {maxX, minY}},
        {{maxX, minY}, {maxX, minY + a}},
        {{maxX - a, maxY}, {maxX, maxY}},
        {{maxX, maxY}, {maxX, maxY - a}},
    }};
    for (const auto& [from, to] : arms)
        stroke(c, from, to, 2, d.accent);
    {
        QPen pen(withAlpha(d.accent, 0.6), 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
        const double dashes[] = {3, 9};
        setDash(pen, dashes, 0);
        QPainterPath scan(QPointF(-440, 59));
        // The dashed line runs out from the left: it ends at x 0 when E is 0.5 and at 440 when
        // complete.
        scan.lineTo(880 * E - 440, 59);
        c.strokePath(scan, pen);
    }
    // These four short ticks keep their length of 30 and do not take part in the entrance.
    for (const auto& [from, to] : std::array<std::pair<QPointF, QPointF>, 4>{{{{-440, -108}, {-410, -108}},
                                                                              {{410, -108}, {440, -108}},
                                                                              {{-440, 98}, {-410, 98}},
                                                                              {{410, 98}, {440, 98}}}})
        stroke(c, from, to, 2, d.accent);
    clippedTo(c, QRectF(-445, -102, 890 * E, 151), [&] {
        text(d, d.title, QRectF(-425, -88, 850, 135), 76, QFont::DemiBold, d.ink, TextAlign::centre, 1);
    });
    subtext(d, d.subtitle, QRectF(-390, 78, 780, 38), d.accent, TextAlign::centre, 3, true);
}

void glitch(const TitleDrawing& d) {
    const double E = d.ease;
    const double away = 1 - E;
    QPainter& c = d.c;
    const QRectF block(-458, -92, 916, 136);
    // Each copy uses the same block, so the coloured ghosts and the bands line up exactly once the
    // offsets reach 0.
    const auto title = [&](const QColor& colour) {
        text(d, d.title, block, 84, QFont::Black, colour, TextAlign::centre, 0);
    };
    // Two translucent copies, 14 apart on either side at the start, drawn first so that the
    // title's own ink lies on top. At E 1 they would sit right behind it, so they are left out.
    if (E < 1) {
        c.save();
        c.translate(-14 * away, 0);
        title(QColor::fromRgbF(0.05f, 0.92f, 1.0f, 0.72f));
        c.restore();
        c.save();
        c.translate(14 * away, 0);
        title(withAlpha(d.accent, 0.72));
        c.restore();
    }
    // Four bands of 36 cover y -94 to 50, which takes in the whole block from -92 to 44. Even
    // bands come from the left and odd ones from the right, by 26 at the start, and join into one
    // title at E 1.
    for (int i = 0; i < 4; ++i) {
        const double side = i % 2 == 0 ? -1 : 1;
        clippedTo(c, QRectF(-485, -94 + 36 * i, 970, 36), [&] {
            c.translate(side * 26 * away, 0);
            title(d.ink);
        });
    }
    // Starts as a stub of 126 and grows to 596, unlike the upper bar, which starts from nothing.
    fill(c, QRectF(-458, 70, 126 + 470 * E, 6), d.accent);
    fill(c, QRectF(290, -116, 168 * E, 4), d.accent);
    subtext(d, d.subtitle, QRectF(-454, 97, 910, 40), d.ink, TextAlign::centre, 3, true);
}

void outlined(const TitleDrawing& d) {
    const double E = d.ease, X = d.leaving;
    QPainter& c = d.c;
    c.translate(0, 24 * (1 - E) - 18 * X);
    text(d, d.title, QRectF(-480, -115, 960, 152), 98, QFont::Black, d.ink, TextAlign::centre, 0,
         {.outline = true});
    // Opens from the centre to both sides: at E 0.5 it spans -174 to 174. The subtitle is clipped
    // to the same box, so it is uncovered as the box widens and never shows outside it.
    const QRectF box(-348 * E, 65, 696 * E, 60);
    fill(c, box, d.accent);
    clippedTo(c, box, [&] {
        subtext(d, d.subtitle, QRectF(-320, 80, 640, 34), contrastingInk(d.accentRGB), TextAlign::centre, 2, false);
    });
}

void scoreline(const TitleDrawing& d) {
    const double E = d.ease;
    QPainter& c = d.c;
    c.translate(0, 24 * (1 - E));
    stroke(c, QPointF(-479, -133), QPointF(958 * E - 479, -133), 7, d.accent);
    // Drawn from the right end, against the direction of the upper rule.
    stroke(c, QPointF(479, 68), QPointF(479 - 958 * E, 68), 7, d.accent);
    for (int i = 0; i < 4; ++i) {
        // The slanted bars step 16 to the right and grow denser, with alphas 0.25, 0.41, 0.57 and
        // 0.73. The last one ends at x -415, clear of the title's rect at -375.
        const double x0 = -470 + 16 * i;
        fill(c, {{x0, -105}, {x0 + 7, -105}, {x0 - 15, 40}, {x0 - 22, 40}}, withAlpha(d.accent, 0.25 + 0.16 * i));
    }
    text(d, d.title, QRectF(-375, -88, 825, 130), 80, QFont::Bold, d.ink, TextAlign::left, 0);
    subtext(d, d.subtitle, QRectF(-450, 101, 900, 38), d.ink, TextAlign::centre, 3, false);
}

void minimal(const TitleDrawing& d) {
    const double E = d.ease, X = d.leaving;
    QPainter& c = d.c;
    c.translate(0, 32 * (1 - E) - 16 * X);
    text(d, d.title, QRectF(-480, -75, 960, 129), 76, QFont::Medium, d.ink, TextAlign::centre, 1.5);
    // Grows from the centre to both sides, up to a width of 180.
    stroke(c, QPointF(-90 * E, 69), QPointF(90 * E, 69), 2, d.accent);
    subtext(d, d.subtitle, QRectF(-440, 100, 880, 38), withAlpha(d.ink, 0.78), TextAlign::centre, 4, false);
}

} // namespace fullFrame

void drawFullFrame(const TitleDrawing& d) {
    switch (d.style) {
    case OpeningTitleStyle::bottomCaption:
        return fullFrame::bottomCaption(d);
    case OpeningTitleStyle::impact:
        return fullFrame::impact(d);
    case OpeningTitleStyle::split:
        return fullFrame::split(d);
    case OpeningTitleStyle::cinema:
        return fullFrame::cinema(d);
    case OpeningTitleStyle::broadcast:
        return fullFrame::broadcast(d);
    case OpeningTitleStyle::neon:
        return fullFrame::neon(d);
    case OpeningTitleStyle::tactical:
        return fullFrame::tactical(d);
    case OpeningTitleStyle::glitch:
        return fullFrame::glitch(d);
    case OpeningTitleStyle::outline:
        return fullFrame::outlined(d);
    case OpeningTitleStyle::scoreline:
        return fullFrame::scoreline(d);
    case OpeningTitleStyle::minimal:
        return fullFrame::minimal(d);
    // A style from outside the full-frame set draws nothing.
    default:
        return;
    }
}

} // namespace zb::OpeningTitleRenderer
