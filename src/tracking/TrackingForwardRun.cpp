/*
 * Prepares one automatic re-tracking run: it reads the start frame, turns the request's foot
 * position into a body box or a bare seed point, and hands both to the ring tracker.
 */
#include "model/Localization.h"
#include "render/RenderError.h"
#include "render/RendererGeometry.h"
#include "tracking/RingTracker.h"
#include "tracking/TrackingForwardEdit.h"

#include <algorithm>

namespace zb::TrackingForwardEdit {

RingTrack run(const TrackingRunRequest& request, RingTrackingJob& job,
              const std::function<void(double)>& progress) {
    const RingTrackerServices& services = RingTrackerServices::standard();
    const auto frames = services.openFrames(request.media, QSize(1280, 720));
    const std::optional<QImage> image = frames(request.start);
    if (!image)
        throw RenderError(L10n::text("自動追跡には動画を読み込んでください。修正した位置は保存されています"));
    job.throwIfStopped();
    std::optional<NormalizedRect> initialBox;
    if (request.target == TrackingTarget::player && request.dimensions) {
        // The anchor is a fraction of the canvas, so the fitted picture's offset and size are
        // taken out first. The box counts y from the bottom: with nx 0.5, ny 0.8 and a size of 0.1
        // by 0.3 it is {0.45, 0.2, 0.1, 0.3}, its lower edge on the feet.
        const QRectF fit = Renderer::fit(*image, Renderer::canvasRect);
        const double nx = (request.anchor.x * Renderer::canvasWidth - fit.left()) / fit.width();
        const double ny = (request.anchor.y * Renderer::canvasHeight - fit.top()) / fit.height();
        const double w = request.dimensions->width, h = request.dimensions->height;
        const auto box = RingTracker::insideUnitSquare({nx - 0.5 * w, 1 - ny, w, h});
        if (box && box->width > 0.001 && box->height > 0.001) initialBox = box;
    }
    // Without a box, a player's seed is lifted from the feet by 0.03 of the height, stopping at
    // the top edge: 0.02 becomes 0.
    const Point seed = initialBox || request.target == TrackingTarget::ball
                           ? request.anchor
                           : Point{request.anchor.x, std::max(request.anchor.y - 0.03, 0.0)};
    return RingTracker::run(request.media, request.start, request.end, seed, job, initialBox, request.target,
                            progress, services);
}

} // namespace zb::TrackingForwardEdit
