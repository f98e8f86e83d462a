/*
 * Draws the editor's icons from vector paths laid out on a 24-unit square with y running down,
 * chosen by name from a table. The icon engine fetches its path once when it is made, then scales,
 * centres and fills it with the ink at each paint. Painting uses a brush and no pen, so the makers
 * turn their lines into filled outlines before they return. An unknown name yields an empty path,
 * which is also how the lookup reports that a symbol does not exist.
 */
#include "editor/EditorSymbols.h"

#include "render/PainterState.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QTransform>

#include <functional>
#include <string>
#include <utility>

namespace zb {

namespace {

// The side of the square the coordinates below are measured in. Painting divides by it for the
// scale and halves it for the centre, so changing it alone would shift and resize the symbols.
constexpr double grid = 24;

// Turns lines into the area a round pen would cover, half the width to each side. Simplifying
// merges overlapping strokes into one outline; otherwise crossings could show as gaps under the
// odd-even fill that paths use by default.
QPainterPath stroked(const QPainterPath& path, double width) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path).simplified();
}

QPainterPath polygon(std::initializer_list<QPointF> points) {
    QPainterPath p;
    p.addPolygon(QPolygonF(QList<QPointF>(points)));
    // Adding a polygon leaves its last edge open. Closing it makes that edge exist when the shape
    // is stroked and gives the first corner a proper join.
    p.closeSubpath();
    return p;
}

// A line has no area and would paint as nothing by itself, so callers pass it through stroked.
QPainterPath line(QPointF a, QPointF b) {
    QPainterPath p;
    p.moveTo(a);
    p.lineTo(b);
    return p;
}

QPainterPath roundedRect(const QRectF& r, double radius) {
    QPainterPath p;
    p.addRoundedRect(r, radius, radius);
    return p;
}

QPainterPath stepEnd(bool forward) {
    // A triangle against a bar, pointing the way the step goes.
    QPainterPath p = forward ? polygon({{6, 5}, {16, 12}, {6, 19}}) : polygon({{18, 5}, {8, 12}, {18, 19}});
    p.addPath(stroked(forward ? line({18.5, 5.5}, {18.5, 18.5}) : line({5.5, 5.5}, {5.5, 18.5}), 2.2));
    // Uniting the shape with its own 1.2 outline rounds the corners and grows it by 0.6. Going
    // forward, the triangle's tip moves from 16 to 16.6 and the bar's near edge from 17.4 to 16.8,
    // so the two stay just apart.
    return stroked(p, 1.2).united(p);
}

QPainterPath play() {
    return polygon({{7, 4}, {20, 12}, {7, 20}});
}

QPainterPath pause() {
    QPainterPath p = roundedRect({6, 4.5, 4.2, 15}, 1);
    p.addPath(roundedRect({13.8, 4.5, 4.2, 15}, 1));
    return p;
}

QPainterPath speaker() {
    return polygon({{3, 9}, {7, 9}, {12, 4.5}, {12, 19.5}, {7, 15}, {3, 15}});
}

QPainterPath speakerWaves() {
    QPainterPath waves;
    // Angles are in degrees, counted anticlockwise from three o'clock, so 50 with a sweep of -100
    // runs down the right side to -50. Moving to the start of each arc first keeps arcTo from
    // drawing a joining line to it.
    waves.arcMoveTo(QRectF(9, 8, 8, 8), 50);
    waves.arcTo(QRectF(9, 8, 8, 8), 50, -100);
    waves.arcMoveTo(QRectF(8, 4.5, 14, 15), 50);
    waves.arcTo(QRectF(8, 4.5, 14, 15), 50, -100);
    return speaker().united(stroked(waves, 1.7));
}

QPainterPath speakerSlash() {
    QPainterPath cross = line({15, 9}, {21, 15});
    cross.addPath(line({21, 9}, {15, 15}));
    return speaker().united(stroked(cross, 1.8));
}

QPainterPath scissors() {
    QPainterPath p;
    p.addEllipse(QPointF(6.5, 17.5), 3, 3);
    p.addEllipse(QPointF(17.5, 17.5), 3, 3);
    p.moveTo(8.5, 15.2);
    p.lineTo(17, 3.5);
    p.moveTo(15.5, 15.2);
    p.lineTo(7, 3.5);
    // Stroking the whole path at once leaves the two circles as hollow rings and merges the blades
    // where they cross.
    return stroked(p, 1.6);
}

QPainterPath pauseRectangle() {
    QPainterPath frame = stroked(roundedRect({2.5, 5, 19, 14}, 2.5), 1.5);
    QPainterPath bars = roundedRect({9, 9, 2, 6}, 0.6);
    bars.addPath(roundedRect({13, 9, 2, 6}, 0.6));
    return frame.united(bars);
}

QPainterPath plus() {
    QPainterPath p = line({12, 4.5}, {12, 19.5});
    p.addPath(line({4.5, 12}, {19.5, 12}));
    return stroked(p, 2.2);
}

QPainterPath sportsCourt() {
    QPainterPath p = roundedRect({2.5, 5.5, 19, 13}, 1.5);
    p.addPath(line({12, 5.5}, {12, 18.5}));
    p.addEllipse(QPointF(12, 12), 2.8, 2.8);
    p.addRect(QRectF(2.5, 9, 3, 6));
    p.addRect(QRectF(18.5, 9, 3, 6));
    return stroked(p, 1.3);
}

QPainterPath eyedropper() {
    QPainterPath tube;
    tube.moveTo(5, 19);
    tube.lineTo(14, 10);
    QPainterPath p = stroked(tube, 2.6);
    p = p.united(stroked(line({11.5, 7.5}, {16.5, 12.5}), 2.2));
    QPainterPath bulb;
    bulb.addEllipse(QPointF(17.5, 6.5), 3.4, 3.4);
    p = p.united(bulb);
    return p.united(stroked(line({4, 20}, {5, 19}), 1.6));
}

QPainterPath diagonalArrows(bool outward) {
    // Two arrows on the diagonal, pointing to the corners (outward) or to the centre.
    QPainterPath p;
    // Draws a shaft and two wings that meet at the head. The first outward arrow runs from (10,
    // 10) to (4, 4), with its wings ending at (4, 9.5) and (9.5, 4).
    const auto arrow = [&p](QPointF tail, QPointF head, QPointF wingA, QPointF wingB) {
        p.addPath(line(tail, head));
        p.addPath(line(head, wingA));
        p.addPath(line(head, wingB));
    };
    if (outward) {
        arrow({10, 10}, {4, 4}, {4, 9.5}, {9.5, 4});
        arrow({14, 14}, {20, 20}, {20, 14.5}, {14.5, 20});
    } else {
        arrow({4, 4}, {10, 10}, {10, 4.5}, {4.5, 10});
        arrow({20, 20}, {14, 14}, {14, 19.5}, {19.5, 14});
    }
    return stroked(p, 2);
}

QPainterPath filmStack() {
    QPainterPath back = stroked(line({6, 3.5}, {18, 3.5}), 1.5);
    back.addPath(stroked(line({4, 6.5}, {20, 6.5}), 1.5));
    QPainterPath card = stroked(roundedRect({2.5, 9, 19, 12}, 2), 1.5);
    QPainterPath holes;
    // The card is only an outline, so the holes are drawn as filled marks in its empty inside
    // rather than cut out. Each is 1.6 wide and centred on x: 5.0 gives 4.2 to 5.8.
    for (const double x : {5.0, 8.5, 12.0, 15.5, 19.0}) {
        holes.addRect(QRectF(x - 0.8, 10.8, 1.6, 1.4));
        holes.addRect(QRectF(x - 0.8, 17.8, 1.6, 1.4));
    }
    return back.united(card).united(holes);
}

QPainterPath cursorClick() {
    QPainterPath arrow =
        polygon({{9, 8}, {19.5, 13.5}, {14.8, 14.6}, {17.6, 20.2}, {15.6, 21.2}, {12.8, 15.6}, {9.5, 18.8}});
    QPainterPath rays = line({6, 2.5}, {6.8, 5.5});
    rays.addPath(line({2.5, 6}, {5.5, 6.8}));
    rays.addPath(line({11, 3}, {9.6, 5.8}));
    rays.addPath(line({3, 11}, {5.8, 9.6}));
    return arrow.united(stroked(rays, 1.4));
}

// A raised hand above a wavy stroke: the thing can be picked up and drawn along.
QPainterPath handDraw() {
    QPainterPath p = roundedRect({7, 9, 10, 8}, 3);
    // The two outer fingers stop at 5.5 and the inner ones reach 3.5. Comparing doubles exactly
    // works here because x holds the very literals tested for; a changed outer position must be
    // changed in the test as well.
    for (const double x : {8.2, 10.8, 13.4, 16.0})
        p.addPath(line({x, 10}, {x, x == 8.2 || x == 16.0 ? 5.5 : 3.5}));
    p.addPath(line({7.5, 14}, {4.5, 11}));
    QPainterPath wave;
    wave.moveTo(3.5, 21);
    wave.cubicTo(7, 18.5, 9, 23.5, 12, 21);
    wave.cubicTo(15, 18.5, 17, 23.5, 20.5, 21);
    p.addPath(wave);
    return stroked(p, 1.4);
}

// A vertical arrow, up or down, optionally against a bar at its head (to the very top or bottom).
QPainterPath verticalArrow(bool up, bool toLine) {
    // With y running down, a smaller tip is higher. The tip is drawn back to make room for the
    // bar: up to a line it sits at 8 with wings at 14, and the 2-wide strokes leave a gap from 5
    // to 7 below the bar at 4.
    const double tip = up ? (toLine ? 8 : 4.5) : (toLine ? 16 : 19.5);
    const double tail = up ? 20 : 4;
    const double wing = up ? tip + 6 : tip - 6;
    QPainterPath shaft = line({12, tail}, {12, tip});
    shaft.addPath(line({6.5, wing}, {12, tip}));
    shaft.addPath(line({17.5, wing}, {12, tip}));
    QPainterPath p = stroked(shaft, 2);
    if (toLine) p = p.united(stroked(line({5, up ? 4.0 : 20.0}, {19, up ? 4.0 : 20.0}), 2));
    return p;
}

QPainterPath threeLines() {
    QPainterPath bars = line({5, 7.5}, {19, 7.5});
    bars.addPath(line({5, 12}, {19, 12}));
    bars.addPath(line({5, 16.5}, {19, 16.5}));
    return stroked(bars, 2);
}

// Three sliders: bars with a knob at a different place on each.
QPainterPath threeSliders() {
    QPainterPath bars = stroked(line({4, 7}, {20, 7}), 1.6);
    bars.addPath(stroked(line({4, 12}, {20, 12}), 1.6));
    bars.addPath(stroked(line({4, 17}, {20, 17}), 1.6));
    QPainterPath knobs;
    knobs.addEllipse(QPointF(15, 7), 2.6, 2.6);
    knobs.addEllipse(QPointF(8, 12), 2.6, 2.6);
    knobs.addEllipse(QPointF(13, 17), 2.6, 2.6);
    return bars.united(knobs);
}

// A text cursor: an upright bar with short serifs at both ends.
QPainterPath textCursor() {
    QPainterPath beam = line({12, 5}, {12, 19});
    beam.addPath(line({8.5, 4.5}, {15.5, 4.5}));
    beam.addPath(line({8.5, 19.5}, {15.5, 19.5}));
    return stroked(beam, 1.8);
}

QPainterPath chainLink() {
    // Two rounded links crossing at a slant.
    QTransform turn;
    // The last call acts on the points first: the centre (12, 12) goes to the origin, the links
    // turn, and the centre goes back. Without the two moves they would swing around the top left
    // corner. With y down, -45 makes them rise to the right.
    turn.translate(12, 12);
    turn.rotate(-45);
    turn.translate(-12, -12);
    QPainterPath links = roundedRect({3.5, 9, 10, 6}, 3);
    links.addPath(roundedRect({10.5, 9, 10, 6}, 3));
    return turn.map(stroked(links, 1.9));
}

QPainterPath stackedLayers() {
    // Three flat squares seen at a slant, the top one filled.
    const auto sheet = [](double y) { return polygon({{12, y}, {21, y + 4.5}, {12, y + 9}, {3, y + 4.5}}); };
    QPainterPath p = sheet(3);
    // The sheets overlap, the top one covering 3 to 12 and the next 7.5 to 16.5, so each lower
    // outline has the sheets above it cut away to look hidden behind them.
    p = p.united(stroked(sheet(7.5), 1.5).subtracted(sheet(3)));
    p = p.united(stroked(sheet(12), 1.5).subtracted(sheet(7.5)).subtracted(sheet(3)));
    return p;
}

// A ribbon bookmark: a tall tab with a notch cut up into its foot.
QPainterPath bookmark() {
    return polygon({{6, 3}, {18, 3}, {18, 21}, {12, 16}, {6, 21}});
}

// The bookmark outlined.
QPainterPath bookmarkOutline() {
    return stroked(polygon({{6, 3}, {18, 3}, {18, 21}, {12, 16}, {6, 21}}), 1.8);
}

// The bookmark outlined, with a plus at its lower right for "add".
QPainterPath bookmarkPlus() {
    QPainterPath p =
        stroked(polygon({{4.5, 3}, {14.5, 3}, {14.5, 12}, {14.5, 20}, {9.5, 16}, {4.5, 20}}), 1.8);
    QPainterPath plusSign = line({18.5, 13}, {18.5, 21});
    plusSign.addPath(line({14.5, 17}, {22.5, 17}));
    const QPainterPath cross = stroked(plusSign, 2);
    QPainterPath clearing;
    clearing.addEllipse(QPointF(18.5, 17), 5.2, 5.2);
    // The clearing must be cut before the plus is added, or it would remove the plus too. The arms
    // reach 4 plus a round cap of 1, so the circle of 5.2 keeps the ribbon off even their tips.
    return p.subtracted(clearing).united(cross);
}

// A bin: a lid with its handle over a tapering can with two ribs.
QPainterPath trash() {
    QPainterPath p = line({4, 6}, {20, 6});
    p.addPath(polygon({{10, 6}, {10, 3.5}, {14, 3.5}, {14, 6}}));
    p.addPath(polygon({{6, 6}, {7.2, 21}, {16.8, 21}, {18, 6}}));
    p.addPath(line({10.2, 9.5}, {10.5, 17.5}));
    p.addPath(line({13.8, 9.5}, {13.5, 17.5}));
    return stroked(p, 1.6);
}

using Maker = std::function<QPainterPath()>;
// Holds functions rather than finished paths, so a symbol is built only when asked for; the
// lambdas fix the arguments of makers shared by several names. The keys view string literals,
// which live as long as the program.
const std::pair<std::string_view, Maker> symbols[] = {
    {"backward.end", [] { return stepEnd(false); }},
    {"forward.end", [] { return stepEnd(true); }},
    {"play.fill", play},
    {"pause.fill", pause},
    {"speaker.wave.2.fill", speakerWaves},
    {"speaker.slash.fill", speakerSlash},
    {"scissors", scissors},
    {"pause.rectangle", pauseRectangle},
    {"plus", plus},
    {"sportscourt", sportsCourt},
    {"eyedropper", eyedropper},
    {"arrow.up.left.and.arrow.down.right", [] { return diagonalArrows(true); }},
    {"arrow.down.right.and.arrow.up.left", [] { return diagonalArrows(false); }},
    {"film.stack", filmStack},
    {"cursorarrow.click", cursorClick},
    {"arrow.up.to.line", [] { return verticalArrow(true, true); }},
    {"arrow.up", [] { return verticalArrow(true, false); }},
    {"arrow.down", [] { return verticalArrow(false, false); }},
    {"arrow.down.to.line", [] { return verticalArrow(false, true); }},
    {"line.3.horizontal", threeLines},
    {"link", chainLink},
    {"square.3.layers.3d.top.filled", stackedLayers},
    {"hand.draw", handDraw},
    {"bookmark", bookmarkOutline},
    {"bookmark.fill", bookmark},
    {"bookmark.badge.plus", bookmarkPlus},
    {"slider.horizontal.3", threeSliders},
    {"text.cursor", textCursor},
    {"trash", trash},
};

// Searches from the top for an exact, case-sensitive match and builds the path anew on each call.
// An empty path means the name is unknown, so a maker must not return one.
QPainterPath symbolPath(std::string_view name) {
    for (const auto& [key, make] : symbols)
        if (key == name) return make();
    return {};
}

class EditorSymbolEngine : public QIconEngine {
  public:
    // The path is looked up from the member name_, as the parameter has been moved from by then.
    // Members are initialised in declaration order, so name_ must stay declared before path_.
    EditorSymbolEngine(std::string name, QColor ink)
        : name_(std::move(name)), ink_(ink), path_(symbolPath(name_)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        if (path_.isEmpty() || rect.isEmpty()) return;
        QColor ink = ink_;
        // Only the disabled mode looks different: the ink keeps 40 percent of its own alpha, so an
        // alpha of 0.5 becomes 0.2.
        if (mode == QIcon::Disabled) ink.setAlphaF(ink.alphaF() * 0.4f);
        PainterState state(*painter);
        // The shorter side sets the scale, so the symbol keeps its shape: a 48 by 24 rectangle
        // gives scale 1 and a 24-unit symbol in the middle.
        const double scale = std::min(rect.width(), rect.height()) / grid;
        painter->setRenderHint(QPainter::Antialiasing);
        // These transforms reach the points in reverse order: the grid's centre moves to the
        // origin, is scaled there, then lands on the rectangle's centre.
        painter->translate(QRectF(rect).center());
        painter->scale(scale, scale);
        painter->translate(-grid / 2, -grid / 2);
        painter->setPen(Qt::NoPen);
        painter->setBrush(ink);
        painter->drawPath(path_);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // The size is taken in logical units and multiplied for the bitmap: 16 by 16 at scale 2
        // gives 32 by 32 pixels. With the pixel ratio set before the painter opens, painting still
        // works in a 16 by 16 rectangle.
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        // A new pixmap's contents are undefined, so it is cleared before the symbol is drawn over
        // it.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        paint(&p, QRect(QPoint(), size), mode, state);
        return pixmap;
    }
    // The copy builds its own path from the name, and the caller owns it.
    QIconEngine* clone() const override { return new EditorSymbolEngine(name_, ink_); }
    QString key() const override { return QStringLiteral("zb.editor.symbol"); }

  private:
    std::string name_;
    QColor ink_;
    QPainterPath path_;
};

} // namespace

// The icon takes ownership of the engine, which keeps its own copy of the name, so the view need
// not outlive the call. An unknown name gives a null icon.
QIcon editorSymbol(std::string_view name, const QColor& ink) {
    if (!hasEditorSymbol(name)) return {};
    return QIcon(new EditorSymbolEngine(std::string(name), ink));
}

// Builds the whole path just to test it, so it costs about as much as fetching the symbol.
bool hasEditorSymbol(std::string_view name) {
    return !symbolPath(name).isEmpty();
}

} // namespace zb
