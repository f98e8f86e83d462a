/*
 * Finds the overlay handle under a press and turns a drag into an edited overlay. Both functions
 * first evaluate the overlay at its current time, so they work on what is shown, while the edit
 * itself is applied to the unevaluated graphic.
 */
#include "canvas/OverlayDrag.h"

#include "materials/ImageMaterialEditing.h"
#include "materials/ImageTransform.h"
#include "store/EditorStore.h"
#include "titles/OverlayAccess.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zb {

namespace {

// Reach of a handle, in view points.
constexpr double kOverlayHandleReach = 14;
// The image's rotation handle in the handle order: after the four corners.
constexpr int kOverlayRotationHandle = 4;

} // namespace

std::optional<int> overlayHandleAt(const EditorStore& store, const Graphic& g, const Segment& clip, Point at,
                                   QSizeF size) {
    const Graphic shown = evaluatedImage(g, imageTime(store, g));
    if (!hasTransformOverlay(shown) || !store.canvasServices.rawCanvasHandles) return std::nullopt;
    const std::vector<Point> handles = store.canvasServices.rawCanvasHandles(shown, clip);
    // Differences are scaled by the view size, so the reach stays the same on screen at any zoom.
    for (std::size_t i = 0; i < handles.size(); ++i)
        if (std::hypot((handles[i].x - at.x) * size.width(), (handles[i].y - at.y) * size.height()) <
            kOverlayHandleReach)
            return static_cast<int>(i);
    return std::nullopt;
}

Graphic overlayDragged(const EditorStore& store, const GraphicDrag& drag, Point to) {
    const Graphic& g = drag.original;
    const double t = imageTime(store, g);
    const Graphic shown = evaluatedImage(g, t);
    if (shown.points.empty()) return g;
    const Point c = shown.points.front();
    const Point a = drag.anchor;
    if (!drag.handle) {
        const Point moved{c.x + (to.x - a.x), c.y + (to.y - a.y)};
        return imageTransformEdited(g, moved, shown.size, t, std::nullopt);
    }
    // A graphic without an image material falls through to scaling, even for this handle number.
    if (*drag.handle == kOverlayRotationHandle && g.imageMaterial) {
        const double a0 = std::atan2((a.y - c.y) * 720, (a.x - c.x) * 1280);
        const double a1 = std::atan2((to.y - c.y) * 720, (to.x - c.x) * 1280);
        // Brings the turn into the range of half a circle either way: from 170 to -170 degrees the
        // plain difference is -340, and this gives 20.
        const double turn = std::atan2(std::sin(a1 - a0), std::cos(a1 - a0));
        return imageTransformEdited(g, c, shown.size, t,
                                    turn * 180 / std::numbers::pi + shown.rotation.value_or(0));
    }
    const double r0 = std::hypot((a.x - c.x) * 1280, (a.y - c.y) * 720);
    const double r1 = std::hypot((to.x - c.x) * 1280, (to.y - c.y) * 720);
    // Grabbed 100 units from the centre and pulled to 150, the overlay grows 1.5 times; the floor
    // of 1 prevents a division by zero for a grab on the centre.
    return imageTransformEdited(g, c, r1 * shown.size / std::max(r0, 1.0), t, std::nullopt);
}

} // namespace zb
