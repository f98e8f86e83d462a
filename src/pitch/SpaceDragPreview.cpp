/*
 * Turns a drag with the space tool into two pending corners in the store, and turns those corners
 * into a temporary graphic for display. The first function writes `pendingPoints` and announces
 * the change; the second only reads them, so nothing is added to the project here.
 */
#include "pitch/SpaceDragPreview.h"

#include "materials/MaterialPresetEditing.h"
#include "model/Localization.h"
#include "render/RendererGeometry.h"
#include "store/EditorStore.h"

#include <algorithm>
#include <cmath>

namespace zb {

namespace {

bool dragsSpace(const EditorStore& store) {
    return store.tool() == GraphicKind::space && store.spaceShape != SpaceShape::polygon;
}

} // namespace

void previewSpaceDrag(EditorStore& store, Point from, Point to) {
    const Segment* clip = store.segment();
    if (!dragsSpace(store) || !clip) return;
    if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(to.x) || !std::isfinite(to.y))
        return;
    const auto stored = [clip](Point p) {
        // Unprojecting comes before the clamp, so the −3…3 limit applies to the pitch-plane
        // coordinates that are kept, not to the canvas point.
        if (clip->perspective) p = Renderer::unproject(p, clip->pitch, false);
        return Point{std::clamp(p.x, -3.0, 3.0), std::clamp(p.y, -3.0, 3.0)};
    };
    store.pendingPoints = {stored(from), stored(to)};
    store.markChanged();
}

std::optional<Graphic> spaceDragPreview(EditorStore& store) {
    if (!dragsSpace(store) || store.pendingPoints.size() != 2) return std::nullopt;
    Graphic g;
    g.id = Uuid::random();
    g.kind = GraphicKind::space;
    g.points = store.pendingPoints;
    g.text = L10n::text("ここにスペースが生まれる");
    g.size = 0.6;
    g.spaceShape = store.spaceShape;
    g.entranceDefaultsVersion = 1;
    g.colorRGB = RGB{1, 0, 0};
    g.spaceFillRGB = RGB{1, 0, 0};
    g.spaceFillOpacity = 0.12;
    g.spaceStrokeOpacity = 0.45;
    g.spaceGlowEnabled = true;
    g.spaceGlowSpeed = 2.4;
    g.spaceGlowRGB = RGB{1, 1, 0};
    Graphic result = applyingPendingMaterialPreset(store, g);
    // Set after the preset is applied, so a preset that carries an entrance cannot make the
    // preview animate in.
    result.entranceEnabled = false;
    return result;
}

} // namespace zb
