// The whole-player check on drawn cut-outs: a figure a box cuts out of a larger player (a strip of
// sock or line, a boot lying across the box, a trunk cut by the box's side, a body running on past a box that
// may grow no further) is refused; a whole walker, or one the picture's own edge cuts, is not.

#include "repair/CutoutWholeCheck.h"

#include "render/RendererGeometry.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPolygonF>

#include <functional>

namespace zb {
namespace cutout_whole_check_test {

// A material boxed at `box` (canvas units) with its cut-out `w` × `h` pixels drawn by `draw`.
struct Drawn {
    Graphic g;
    QImage cut;
};
Drawn drawn(const QRectF& box, int w, int h, const std::function<void(QPainter&)>& draw) {
    Drawn d;
    d.g.points = {{box.left() / Renderer::canvasWidth, box.top() / Renderer::canvasHeight},
                  {box.right() / Renderer::canvasWidth, box.bottom() / Renderer::canvasHeight},
                  {box.center().x() / Renderer::canvasWidth, box.center().y() / Renderer::canvasHeight}};
    d.cut = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    d.cut.fill(Qt::transparent);
    QPainter p(&d.cut);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 40, 160));
    draw(p);
    return d;
}

// A walker 80 % of the box's height: head, trunk, two legs.
void walker(QPainter& p, int w, int h) {
    p.drawEllipse(QRectF(w * 0.42, h * 0.08, w * 0.16, h * 0.1));
    p.drawRect(QRectF(w * 0.35, h * 0.18, w * 0.3, h * 0.35));
    p.drawRect(QRectF(w * 0.37, h * 0.53, w * 0.1, h * 0.35));
    p.drawRect(QRectF(w * 0.53, h * 0.53, w * 0.1, h * 0.35));
}

TEST(CutoutWholeCheck, PiecesOfAPlayerAreRefusedAndWholePlayersKept) {
    const QRectF fit(0, 0, 1280, 720);
    const QRectF box(600, 300, 60, 100), tallest(600, 200, 60, 240), atBottom(600, 620, 60, 100);
    const int w = 60, h = 100;
    struct Row {
        const char* name;
        QRectF box;
        CutoutMethod method;
        std::function<void(QPainter&)> draw;
        bool whole;
    };
    const Row rows[] = {
        {"a whole walker", box, CutoutMethod::recognize, [&](QPainter& p) { walker(p, w, h); }, true},
        {"a sock's edge, a thin strip", box, CutoutMethod::personMask,
         [&](QPainter& p) { p.drawRect(QRectF(5, 40, 50, 2)); }, false},
        {"a boot lying across the box", box, CutoutMethod::localContrast,
         [&](QPainter& p) { p.drawRect(QRectF(10, 60, 40, 18)); }, false},
        {"a trunk the box's side cuts", box, CutoutMethod::recognize,
         [&](QPainter& p) { p.drawRect(QRectF(0, 10, 40, 80)); }, false},
        {"an arm reaching the box's side", box, CutoutMethod::recognize,
         [&](QPainter& p) {
             walker(p, w, h);
             p.drawRect(QRectF(0, 30, 25, 6));
         },
         true},
        {"a body running on past the tallest box", tallest, CutoutMethod::recognize,
         [&](QPainter& p) { p.drawRect(QRectF(18, 0, 24, 100)); }, false},
        {"a player a box not yet at its tallest reaches the end of", box, CutoutMethod::recognize,
         [&](QPainter& p) { p.drawRect(QRectF(18, 0, 24, 100)); }, true},
        {"a player the picture's foot cuts", atBottom, CutoutMethod::recognize,
         [&](QPainter& p) { p.drawRect(QRectF(18, 20, 24, 80)); }, true},
        {"a manual cut-out, the whole box", box, CutoutMethod::manual,
         [&](QPainter& p) { p.drawRect(QRectF(0, 0, w, h)); }, true},
        {"nothing, which patches none of him", box, CutoutMethod::recognize, [](QPainter&) {}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Drawn d = drawn(row.box, w, h, row.draw);
        EXPECT_EQ(CutoutWholeCheck::holdsWhole(d.g, d.cut, row.method, fit, 250), row.whole);
    }
}

// A figure less tall for its width than a standing player (a patch of shorts, a ball, a player
// in full stride) is compact; a walker, and a figure wider than tall that holdsWhole refuses
// anyway, are told apart from it by the same rule.
TEST(CutoutWholeCheck, FiguresLessTallForTheirWidthThanAStandingPlayerAreCompact) {
    const QRectF box(600, 300, 60, 100);
    const int w = 60, h = 100;
    const struct {
        const char* name;
        std::function<void(QPainter&)> draw;
        bool compact;
    } rows[] = {
        {"a whole walker", [&](QPainter& p) { walker(p, w, h); }, false},
        {"a patch of shorts", [](QPainter& p) { p.drawEllipse(QRectF(16, 30, 26, 32)); }, true},
        {"a stride almost as wide as he is tall",
         [](QPainter& p) { p.drawPolygon(QPolygonF({QPointF(30, 20), QPointF(60, 90), QPointF(0, 90)})); }, true},
        {"nothing", [](QPainter&) {}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Drawn d = drawn(box, w, h, row.draw);
        EXPECT_EQ(CutoutWholeCheck::compact(d.g, d.cut), row.compact);
    }
}

} // namespace cutout_whole_check_test
} // namespace zb
