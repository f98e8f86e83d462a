/*
 * Decides whether a player's ground patch shows at a given time and how strongly, then paints the
 * patches that do. The first step pairs a patch with its final opacity; the painting step lays
 * such pairs down in list order, as pictures or as masks. The cleaned base joins the two, drawing
 * the frame and then the patches into a new canvas-shaped image.
 */
#include "repair/PlayerRepairComposition.h"

#include "model/Graphic.h"
#include "render/RendererGeometry.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zb::PlayerRepairComposition {

namespace {

// The length of a move's route in canvas units: from the centre of the player's box through the
// waypoints to the destination. Only whether it exceeds one unit matters here, and a smooth
// curve through the same points is never shorter than this polyline by enough to change that.
double routeLength(const Graphic& graphic) {
    const auto& p = graphic.points;
    if (p.size() < 3) return 0;
    std::vector<QPointF> anchors;
    anchors.emplace_back((p[0].x + p[1].x) / 2 * 1280, (p[0].y + p[1].y) / 2 * 720);
    // Without a path style the route counts as straight and its waypoints are ignored.
    const bool withWaypoints =
        graphic.movePathStyle && *graphic.movePathStyle != PlayerMovePathStyle::straight;
    if (withWaypoints && graphic.moveWaypoints) {
        const auto& w = *graphic.moveWaypoints;
        for (std::size_t i = 0; i < std::min<std::size_t>(w.size(), 12); ++i)
            anchors.emplace_back(w[i].x * 1280, w[i].y * 720);
    }
    anchors.emplace_back(p[2].x * 1280, p[2].y * 720);
    // Summed leg by leg, so a route that returns to its start still counts: out 100 units and back
    // gives 200.
    double length = 0;
    std::optional<QPointF> last;
    for (const QPointF& a : anchors) {
        // A point that is not finite is skipped and its neighbours are joined directly, as one NaN
        // would spoil the whole sum.
        if (!std::isfinite(a.x()) || !std::isfinite(a.y())) continue;
        if (last) length += std::hypot(a.x() - last->x(), a.y() - last->y());
        last = a;
    }
    return length;
}

void drawPatches(std::span<const Active> repairs, QPainter& c, bool mask) {
    c.save();
    c.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const Active& repair : repairs) {
        const QImage& image = mask ? repair.patch.mask : repair.patch.image;
        if (image.isNull() || !repair.patch.rect.isValid()) continue;
        // This replaces the painter's opacity rather than multiplying it, so any fade must already
        // be in `repair.opacity`. The save and restore around the loop give the caller's value
        // back.
        c.setOpacity(repair.opacity);
        c.drawImage(repair.patch.rect, image);
    }
    c.restore();
}

} // namespace

std::optional<Active> active(const Graphic& graphic, const PlayerGroundRepair::Patch* patch, double time,
                             double alpha) {
    const bool playerKind =
        graphic.kind == GraphicKind::playerMove || graphic.kind == GraphicKind::playerErase;
    if (!playerKind || graphic.eraseOriginal != true || graphic.points.size() < 3 || !patch)
        return std::nullopt;
    if (graphic.kind == GraphicKind::playerMove) {
        const bool moves = routeLength(graphic) > 1;
        const bool rescales = graphic.moveScale && std::abs(*graphic.moveScale - 1) > 0.001;
        // A move that neither travels over one canvas unit nor changes the player's size gets no
        // patch.
        if (!moves && !rescales) return std::nullopt;
        const double delay = graphic.moveDelay.value_or(0);
        // The floor of 0.3 also keeps the divisor below above zero.
        const double duration = graphic.moveDuration ? std::max(*graphic.moveDuration, 0.3) : 2.5;
        double p = (time - delay) / duration;
        p = std::isnan(p) ? 0 : std::clamp(p, 0.0, 1.0);
        const double s = p * p * (3 - 2 * p);
        // Progress only switches the patch on and does not fade it in. With delay 1 and duration
        // 2.5, time 1 gives none, while time 1.5 gives s = 0.104 and the patch at full opacity.
        if (!(s > 0)) return std::nullopt;
    }
    double opacity = alpha * graphic.opacity.value_or(1);
    opacity = std::isnan(opacity) ? 0 : std::clamp(opacity, 0.0, 1.0);
    if (!(opacity > 0)) return std::nullopt;
    return Active{*patch, opacity};
}

void draw(std::span<const Active> repairs, QPainter& c, bool mask) {
    drawPatches(repairs, c, mask);
}

std::optional<QImage> cleanedBase(const QImage* base, std::int64_t frame, std::span<const Active> repairs) {
    // With nothing to repair the frame goes back at its own size, not redrawn to the canvas shape.
    if (repairs.empty()) return base ? std::optional<QImage>(*base) : std::nullopt;
    // Examples: a 640-pixel frame gives 1280 × 720, 1920 gives 1920 × 1080, and 5000 is held to
    // 3840 × 2160.
    const int width = std::clamp(base && !base->isNull() ? base->width() : 1280, 1280, 3840);
    const int height = static_cast<int>(static_cast<std::int64_t>(width) * 720 / 1280);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return base ? std::optional<QImage>(*base) : std::nullopt;
    // A new QImage holds undefined pixels, and a fitted frame may leave borders that nothing
    // paints.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // From here on drawing is in canvas units, which the fitted frame and the patch rectangles
    // both use.
    painter.scale(width / Renderer::canvasWidth, height / Renderer::canvasHeight);
    if (base && !base->isNull())
        painter.drawImage(Renderer::fit(*base, Renderer::canvasRect), *base);
    else
        Renderer::pitch(painter, frame, true);
    drawPatches(repairs, painter, false);
    // Ended before the image is handed over, since the painter still refers to it.
    painter.end();
    return image;
}

} // namespace zb::PlayerRepairComposition
