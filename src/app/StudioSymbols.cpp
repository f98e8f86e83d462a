// The small pictograms of the interface, drawn as vectors on a 24 × 24 grid so they are sharp at
// every size and pixel ratio.

#include "app/StudioDesign.h"

#include "render/PainterState.h"

#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <functional>
#include <string>

namespace zb::Studio {

namespace {

constexpr double grid = 24;

QPainterPath stroked(const QPainterPath& path, double width, Qt::PenCapStyle cap = Qt::RoundCap,
                     Qt::PenJoinStyle join = Qt::RoundJoin) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(join);
    return stroker.createStroke(path).simplified();
}

QPainterPath circle(QPointF centre, double radius) {
    QPainterPath p;
    p.addEllipse(centre, radius, radius);
    return p;
}

QPainterPath folder() {
    QPainterPath outline;
    outline.moveTo(2.5, 7);
    outline.lineTo(2.5, 5.5);
    outline.quadTo(2.5, 4, 4, 4);
    outline.lineTo(9, 4);
    outline.lineTo(11, 6.5);
    outline.lineTo(20, 6.5);
    outline.quadTo(21.5, 6.5, 21.5, 8);
    outline.lineTo(21.5, 18.5);
    outline.quadTo(21.5, 20, 20, 20);
    outline.lineTo(4, 20);
    outline.quadTo(2.5, 20, 2.5, 18.5);
    outline.closeSubpath();
    outline.moveTo(2.5, 9);
    outline.lineTo(21.5, 9);
    return stroked(outline, 1.6);
}

QPainterPath arrowRight() {
    QPainterPath p;
    p.moveTo(4, 12);
    p.lineTo(19, 12);
    p.moveTo(13, 6);
    p.lineTo(19, 12);
    p.lineTo(13, 18);
    return stroked(p, 2.2);
}

QPainterPath ring() {
    QPainterPath p;
    p.addEllipse(QPointF(12, 12), 9.5, 9.5);
    return stroked(p, 1.6);
}

QPainterPath checkmarkCircleFill() {
    QPainterPath check;
    check.moveTo(7.2, 12.4);
    check.lineTo(10.6, 15.8);
    check.lineTo(16.8, 8.6);
    return circle({12, 12}, 10.5).subtracted(stroked(check, 2.2));
}

QPainterPath globe() {
    QPainterPath p;
    p.addEllipse(QPointF(12, 12), 9.5, 9.5);
    p.addEllipse(QPointF(12, 12), 4, 9.5);
    p.moveTo(2.5, 12);
    p.lineTo(21.5, 12);
    p.moveTo(4.2, 7);
    p.lineTo(19.8, 7);
    p.moveTo(4.2, 17);
    p.lineTo(19.8, 17);
    return stroked(p, 1.3);
}

QPainterPath walkingFigure() {
    QPainterPath body;
    body.moveTo(14.2, 7.5); // torso, leaning forward
    body.lineTo(12.6, 14);
    body.moveTo(10.2, 11.8); // arms
    body.lineTo(13.8, 8.6);
    body.lineTo(17.4, 11.6);
    body.moveTo(9.4, 21); // legs
    body.lineTo(12.6, 14);
    body.lineTo(16.6, 17.2);
    body.lineTo(17.6, 21);
    QPainterPath motion;
    for (const double y : {9.5, 13.0, 16.5}) {
        motion.moveTo(2.5, y);
        motion.lineTo(y == 13.0 ? 7.5 : 6.0, y);
    }
    return circle({15.2, 4.2}, 2.2).united(stroked(body, 2.0)).united(stroked(motion, 1.4));
}

// `figure` with a round badge on its lower right, a gap around it, carrying a minus or a plus.
QPainterPath withBadge(const QPainterPath& figure, bool plus) {
    const QPointF centre(18.2, 17.8);
    QPainterPath sign;
    sign.moveTo(centre.x() - 2.6, centre.y());
    sign.lineTo(centre.x() + 2.6, centre.y());
    if (plus) {
        sign.moveTo(centre.x(), centre.y() - 2.6);
        sign.lineTo(centre.x(), centre.y() + 2.6);
    }
    const QPainterPath badge = circle(centre, 4.8).subtracted(stroked(sign, 1.8, Qt::RoundCap));
    return figure.subtracted(circle(centre, 6.2)).united(badge);
}

QPainterPath personBadgeMinus() {
    QPainterPath person = circle({10, 7.5}, 4);
    QPainterPath shoulders;
    shoulders.moveTo(2, 21);
    shoulders.cubicTo(2, 15.2, 5.5, 13, 10, 13);
    shoulders.cubicTo(14.5, 13, 18, 15.2, 18, 21);
    shoulders.closeSubpath();
    return withBadge(person.united(shoulders), false);
}

// A ring with a crosshair whose arms stop short of the centre: aiming at a place in the picture.
QPainterPath scope() {
    QPainterPath cross;
    for (const auto& [from, to] : {std::pair{QPointF(12, 2.5), QPointF(12, 8.5)},
                                   {QPointF(12, 15.5), QPointF(12, 21.5)},
                                   {QPointF(2.5, 12), QPointF(8.5, 12)},
                                   {QPointF(15.5, 12), QPointF(21.5, 12)}}) {
        cross.moveTo(from);
        cross.lineTo(to);
    }
    QPainterPath ringPath;
    ringPath.addEllipse(QPointF(12, 12), 7.5, 7.5);
    return stroked(ringPath, 1.6).united(stroked(cross, 1.6)).united(circle(QPointF(12, 12), 1.4));
}

// The four layouts of a name material.

// A speech bubble with two lines of text: a name above a player.
QPainterPath textBubble() {
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(2.5, 3.5, 19, 13), 3.5, 3.5);
    QPainterPath tail;
    tail.moveTo(7, 16);
    tail.lineTo(7, 21);
    tail.lineTo(12, 16);
    tail.closeSubpath();
    QPainterPath lines;
    lines.moveTo(6.5, 8);
    lines.lineTo(17.5, 8);
    lines.moveTo(6.5, 12);
    lines.lineTo(14, 12);
    return bubble.united(tail).subtracted(stroked(lines, 1.6));
}

// A point at the top left led by a curve down to a point at the bottom right: the callout's leader.
QPainterPath leaderCurve() {
    QPainterPath curve;
    curve.moveTo(5, 5);
    curve.cubicTo(5, 14, 19, 10, 19, 19);
    return stroked(curve, 1.6).united(circle({5, 5}, 2.6)).united(circle({19, 19}, 2.6));
}

// Head and shoulders.
QPainterPath bust(QPointF head, double size) {
    QPainterPath shoulders;
    shoulders.moveTo(head.x() - size, head.y() + 2.4 * size);
    shoulders.cubicTo(head.x() - size, head.y() + 1.2 * size, head.x() - 0.5 * size, head.y() + 0.9 * size,
                      head.x(), head.y() + 0.9 * size);
    shoulders.cubicTo(head.x() + 0.5 * size, head.y() + 0.9 * size, head.x() + size, head.y() + 1.2 * size,
                      head.x() + size, head.y() + 2.4 * size);
    shoulders.closeSubpath();
    return circle(head, 0.6 * size).united(shoulders);
}

// A portrait in a round frame.
QPainterPath personCropCircle() {
    const QPainterPath inside = circle({12, 12}, 8.6);
    return stroked(circle({12, 12}, 9.5), 1.6).united(bust({12, 9.5}, 5.5).intersected(inside));
}

// A player card: portrait on the left, lines of text on the right.
QPainterPath personTextRectangle() {
    QPainterPath card;
    card.addRoundedRect(QRectF(2.5, 5, 19, 14), 2.5, 2.5);
    QPainterPath lines;
    lines.moveTo(13.5, 10);
    lines.lineTo(18, 10);
    lines.moveTo(13.5, 14);
    lines.lineTo(17, 14);
    return stroked(card, 1.5).united(bust({8.2, 10}, 3.2)).united(stroked(lines, 1.5));
}

// A portrait card in front of another: the player images of the library.
QPainterPath personCropRectangleStack() {
    const QRectF front(2.5, 7.5, 15, 13.5);
    QPainterPath card;
    card.addRoundedRect(front, 2.5, 2.5);
    QPainterPath back;
    back.addRoundedRect(front.translated(4, -4.5), 2.5, 2.5);
    // The card behind shows only beyond a gap around the front one.
    QPainterPath clearance;
    clearance.addRoundedRect(front.adjusted(-1.8, -1.8, 1.8, 1.8), 4, 4);
    QPainterPath inside;
    inside.addRoundedRect(front.adjusted(0.75, 0.75, -0.75, -0.75), 1.8, 1.8);
    return stroked(back, 1.5)
        .subtracted(clearance)
        .united(stroked(card, 1.5))
        .united(bust({10, 12.6}, 3.6).intersected(inside));
}

// The same with a plus badge: adding player images.
QPainterPath personCropRectangleStackBadgePlus() {
    return withBadge(personCropRectangleStack(), true);
}

// The symbol's filled outline on the grid; empty for an unknown name.
QPainterPath symbolPath(std::string_view name) {
    static const std::pair<std::string_view, std::function<QPainterPath()>> table[] = {
        {"folder", folder},
        {"arrow.right", arrowRight},
        {"circle", ring},
        {"checkmark.circle.fill", checkmarkCircleFill},
        {"globe", globe},
        {"figure.walk.motion", walkingFigure},
        {"person.badge.minus", personBadgeMinus},
        {"scope", scope},
        {"text.bubble", textBubble},
        {"point.topleft.down.to.point.bottomright.curvepath", leaderCurve},
        {"person.crop.circle", personCropCircle},
        {"person.text.rectangle", personTextRectangle},
        {"person.crop.rectangle.stack", personCropRectangleStack},
        {"person.crop.rectangle.stack.badge.plus", personCropRectangleStackBadgePlus},
    };
    for (const auto& [key, make] : table)
        if (key == name) return make();
    return {};
}

class SymbolEngine : public QIconEngine {
  public:
    explicit SymbolEngine(std::string name) : name_(std::move(name)) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor ink(Qt::black);
        if (mode == QIcon::Disabled) ink.setAlphaF(0.4f);
        drawSymbol(*painter, name_, rect, ink);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        paint(&p, QRect(QPoint(), size), mode, state);
        return pixmap;
    }
    QIconEngine* clone() const override { return new SymbolEngine(name_); }
    QString key() const override { return QStringLiteral("zb.studio.symbol"); }

  private:
    std::string name_;
};

} // namespace

QIcon symbol(std::string_view name) {
    return QIcon(new SymbolEngine(std::string(name)));
}

void drawSymbol(QPainter& painter, std::string_view name, const QRectF& rect, const QColor& color) {
    const QPainterPath path = symbolPath(name);
    if (path.isEmpty() || rect.isEmpty()) return;
    PainterState state(painter);
    const double scale = std::min(rect.width(), rect.height()) / grid;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.center());
    painter.scale(scale, scale);
    painter.translate(-grid / 2, -grid / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(path);
}

} // namespace zb::Studio
