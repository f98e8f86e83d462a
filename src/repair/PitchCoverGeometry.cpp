// The cover's geometry lives apart from the store commands so that the viewer's drawing and the
// drag share one definition of where the corners are.

#include "repair/PitchCoverGeometry.h"

#include "model/Localization.h"
#include "model/QtText.h"
#include "store/EditorStore.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace zb::PitchCoverGeometry {

namespace {

// The smallest side a resized cover keeps: two pixels of the 1280 × 720 reference canvas.
constexpr double minimumCoverWidth = 2.0 / 1280;
constexpr double minimumCoverHeight = 2.0 / 720;
// A cover may be at most twice the frame on each side, and laid at most three frames away.
constexpr double maximumCoverSide = 2;
constexpr double centreLimit = 3;

// One axis of a corner drag: the fixed corner `o`, the dragged corner's new place `t`.
void resizedAxis(double o, double t, double minimum, double& centre, double& side) {
    t = std::clamp(t, o - maximumCoverSide, o + maximumCoverSide);
    side = std::max(std::abs(t - o), minimum);
    centre = o <= t ? o + side / 2 : o - side / 2;
}

std::optional<QRectF> shownRectangle(const EditorStore& store, std::optional<Point> pointer) {
    if (store.pitchCoverCropping) {
        if (store.pitchCoverCropPoints.empty()) return std::nullopt;
        const Point a = store.pitchCoverCropPoints.front();
        const Point b = pointer.value_or(a);
        return QRectF(QPointF(std::min(a.x, b.x), std::min(a.y, b.y)),
                      QPointF(std::max(a.x, b.x), std::max(a.y, b.y)));
    }
    if (!store.pitchCoverAdjusting) return std::nullopt;
    const auto g = store.graphic();
    if (!g || !g->pitchCover) return std::nullopt;
    const PlayerPitchCover& c = *g->pitchCover;
    return QRectF(c.center.x - c.size.x / 2, c.center.y - c.size.y / 2, c.size.x, c.size.y);
}

} // namespace

std::array<Point, 4> corners(const PlayerPitchCover& cover) {
    const double minX = cover.center.x - cover.size.x / 2;
    const double minY = cover.center.y - cover.size.y / 2;
    const double maxX = minX + cover.size.x;
    const double maxY = minY + cover.size.y;
    return {Point{minX, minY}, Point{maxX, minY}, Point{maxX, maxY}, Point{minX, maxY}};
}

PlayerPitchCover moved(const PlayerPitchCover& cover, Point anchor, Point point, std::optional<int> handle) {
    if (point.x == anchor.x && point.y == anchor.y) return cover;
    PlayerPitchCover result = cover;
    const double dx = point.x - anchor.x;
    const double dy = point.y - anchor.y;
    if (!handle || *handle < 0 || *handle > 3) {
        result.center = {cover.center.x + dx, cover.center.y + dy};
    } else {
        const auto c = corners(cover);
        const Point fixed = c[std::size_t(*handle ^ 2)];
        const Point dragged = c[std::size_t(*handle)];
        resizedAxis(fixed.x, dragged.x + dx, minimumCoverWidth, result.center.x, result.size.x);
        resizedAxis(fixed.y, dragged.y + dy, minimumCoverHeight, result.center.y, result.size.y);
    }
    result.center.x = std::clamp(result.center.x, -centreLimit, centreLimit);
    result.center.y = std::clamp(result.center.y, -centreLimit, centreLimit);
    return result;
}

void draw(QPainter& painter, const EditorStore& store, QSizeF size, double scale,
          std::optional<Point> pointer) {
    if (store.hiddenGraphics) return;
    const auto shown = shownRectangle(store, pointer);
    if (!shown) return;
    const QRectF r(shown->x() * size.width(), shown->y() * size.height(), shown->width() * size.width(),
                   shown->height() * size.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    QPen outline(colour, 1.5 * scale, Qt::SolidLine, Qt::FlatCap);
    // Qt counts a dash pattern in line widths; on 6, off 3 in points.
    outline.setDashPattern({6 / 1.5, 3 / 1.5});
    outline.setDashOffset(0);
    painter.setPen(outline);
    painter.drawRect(r);
    painter.setPen(QPen(Qt::black, 1.5 * scale));
    painter.setBrush(colour);
    const double side = 8 * scale;
    for (const QPointF& corner : {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()})
        painter.drawRect(QRectF(corner - QPointF(side / 2, side / 2), QSizeF(side, side)));
    // The label is laid out at its on-screen size and scaled into the painter's units, so that
    // its size does not depend on the fonts a fractional size would round to.
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(colour);
    painter.translate(r.left(), r.top() - 7 * scale);
    painter.scale(scale, scale);
    painter.drawText(QPointF(0, 0), toQString(L10n::choose("ピッチカバー", "Pitch cover")));
    painter.restore();
}

} // namespace zb::PitchCoverGeometry
