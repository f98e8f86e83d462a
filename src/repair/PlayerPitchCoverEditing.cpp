// The cover is made in two phases that share the viewer with the other canvas modes: the crop
// (two corners, by two clicks or one drag the viewer turns into two corners) and the adjustment
// (moving the cover or one of its corners). The cover is written into the material; the preview
// makes its picture from the frame (see PlayerPitchCoverRaster), so each change refreshes.

#include "repair/PlayerPitchCoverEditing.h"

#include "canvas/CanvasDrag.h"
#include "model/Localization.h"
#include "render/RendererGeometry.h"
#include "repair/PitchCoverGeometry.h"
#include "store/ControlGesture.h"
#include "store/EditorStore.h"
#include "store/LiveGestures.h"

#include <algorithm>
#include <cmath>

namespace zb {

namespace {

// The smallest crop: four pixels of the 1280 × 720 reference canvas on each side.
constexpr double minimumCropPixels = 4;
// A corner handle catches the pointer within this many view points.
constexpr double handleRadius = 12;
// Positions arrive as fractions of the canvas, so a length measured between two of them misses
// a whole number of pixels or points by a few units in the last place (4 pixels from x = 0.5
// come out as 3.999999999999986): limits are compared with this much slack.
constexpr double lengthTolerance = 1e-6;
// The playhead stays this far before a clip's end, where the clip still shows its frame.
constexpr double beforeClipEnd = 0.01;

bool selectedErasingOnFreeze(const EditorStore& store) {
    const Segment* clip = store.segment();
    const auto g = store.graphic();
    return clip && clip->kind == Segment::Kind::freeze && g && supportsGroundRepair(g->kind) &&
           g->eraseOriginal.value_or(false);
}

// In 0…1 and, with a preview frame, inside its fitted picture (left and top edges included).
bool cornerOnPicture(const EditorStore& store, Point p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || p.x < 0 || p.x > 1 || p.y < 0 || p.y > 1) return false;
    if (!store.base) return true;
    const QRectF fitted = Renderer::fit(*store.base, Renderer::canvasRect);
    const double x = p.x * Renderer::canvasWidth;
    const double y = p.y * Renderer::canvasHeight;
    return x >= fitted.left() && x < fitted.right() && y >= fitted.top() && y < fitted.bottom();
}

Point playerCentre(const Graphic& g) {
    if (g.points.size() < 2) return g.points.empty() ? Point{0.5, 0.5} : g.points.front();
    const Point a = g.points[0];
    const Point b = g.points[1];
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

bool inside(const PlayerPitchCover& cover, Point p) {
    const auto c = PitchCoverGeometry::corners(cover);
    return p.x >= c[0].x && p.x <= c[2].x && p.y >= c[0].y && p.y <= c[2].y;
}

Graphic* dragTarget(EditorStore& store, const PitchCoverDrag& drag) {
    Segment* clip = store.mutableSegment();
    if (!clip || clip->id != drag.segmentID) return nullptr;
    const auto it = std::ranges::find(clip->graphics, drag.graphicID, &Graphic::id);
    return it == clip->graphics.end() ? nullptr : &clip->graphics.edit(it);
}

} // namespace

bool pitchCoverEditing(const EditorStore& store) {
    return store.pitchCoverCropping || store.pitchCoverAdjusting;
}

bool preparePitchCoverEditing(EditorStore& store) {
    if (store.exporting || store.projectBusy() || !selectedErasingOnFreeze(store)) return false;
    store.playerRepairPicking.reset();
    leaveCanvasModesForRepair(store);
    return true;
}

void leaveCanvasModesForRepair(EditorStore& store) {
    store.setRate(0);
    store.movementPreviewID.reset();
    endGraphicDrag(store);
    store.setTool(std::nullopt);
    store.pendingPoints.clear();
    store.setPickingGround(false);
    store.protectionEditing = false;
    store.setProtecting(false);
    store.setCalibration(false);
    store.hiddenGraphics = false;
    cancelPitchCoverEditing(store);
}

void beginPitchCoverCrop(EditorStore& store) {
    if (!preparePitchCoverEditing(store)) return;
    store.pitchCoverCropping = true;
    store.status = L10n::choose("コピーしたい地面をドラッグ、または対角の2点をクリック",
                                "Drag across clear pitch or click two opposite corners");
    store.markChanged();
}

void pickPitchCoverCorner(EditorStore& store, Point point) {
    if (!store.pitchCoverCropping || !selectedErasingOnFreeze(store)) {
        cancelPitchCoverEditing(store);
        return;
    }
    if (!cornerOnPicture(store, point)) {
        store.status = L10n::choose("映像の中の地面を選んでください", "Choose ground inside the image");
        store.markChanged();
        return;
    }
    if (store.pitchCoverCropPoints.empty()) {
        store.pitchCoverCropPoints = {point};
        store.markChanged();
        return;
    }
    const Point first = store.pitchCoverCropPoints.front();
    const Point d{std::abs(point.x - first.x), std::abs(point.y - first.y)};
    if (d.x * Renderer::canvasWidth < minimumCropPixels - lengthTolerance ||
        d.y * Renderer::canvasHeight < minimumCropPixels - lengthTolerance) {
        store.status = L10n::choose("もう少し広い地面を囲んでください", "Choose a larger area of ground");
        store.markChanged();
        return;
    }
    const PlayerPitchCover cover{{first, point}, playerCentre(*store.graphic()), d, 12};
    store.editGraphic([&](Graphic& g) { g.pitchCover = cover; });
    store.pitchCoverCropping = false;
    store.pitchCoverCropPoints.clear();
    beginPitchCoverAdjust(store);
    store.refresh();
    store.markChanged();
}

void beginPitchCoverAdjust(EditorStore& store) {
    const auto g = store.graphic();
    if (!g || !g->pitchCover || !preparePitchCoverEditing(store)) return;
    store.pitchCoverAdjusting = true;
    if (g->kind == GraphicKind::playerMove) {
        const double end = g->moveDelay.value_or(0) + g->moveDuration.value_or(2.5);
        // A clip shorter than the margin must not put the playhead before its start.
        store.localTime =
            std::max(0.0, std::min(std::max(store.localTime, end), store.duration() - beforeClipEnd));
    }
    store.status = L10n::choose("カバーの内側で移動、四隅で大きさを調整 • 完了またはEscで終了",
                                "Drag inside to move or drag corners to resize • Done or Esc to finish");
    store.markChanged();
}

void beginPitchCoverDrag(EditorStore& store, Point point, QSizeF canvasSize) {
    const Segment* clip = store.segment();
    const auto g = store.graphic();
    if (!store.pitchCoverAdjusting || !clip || !g || !g->pitchCover || store.hiddenGraphics) return;
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return;
    const auto c = PitchCoverGeometry::corners(*g->pitchCover);
    std::optional<int> handle;
    for (int i = 0; i < 4 && !handle; ++i)
        if (std::hypot((c[std::size_t(i)].x - point.x) * canvasSize.width(),
                       (c[std::size_t(i)].y - point.y) * canvasSize.height()) <
            handleRadius - lengthTolerance)
            handle = i;
    if (!handle && !inside(*g->pitchCover, point)) return;
    store.pitchCoverDrag = std::make_shared<PitchCoverDrag>(
        PitchCoverDrag{g->id, clip->id, *g->pitchCover, point, handle, false});
    // An undo under the drag drops it, so its later steps change nothing.
    store.canvasGesture.begin(store, [&store] {
        store.pitchCoverDrag.reset();
        store.markChanged();
    });
    store.markChanged();
}

void updatePitchCoverDrag(EditorStore& store, Point point) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !store.pitchCoverAdjusting ||
        !store.pitchCoverDrag)
        return;
    PitchCoverDrag& drag = *store.pitchCoverDrag;
    Graphic* target = dragTarget(store, drag);
    if (!target) return;
    const PlayerPitchCover cover = PitchCoverGeometry::moved(drag.original, drag.anchor, point, drag.handle);
    if (!cover.valid() || target->pitchCover == cover) return;
    if (!drag.checkpointed) {
        if (!store.canvasGesture.checkpoint()) return;
        drag.checkpointed = true;
        target = dragTarget(store, drag); // the checkpoint copied the project, not moved it
        if (!target) return;
    }
    target->pitchCover = cover;
    store.refresh();
    store.markChanged();
}

bool endPitchCoverDrag(EditorStore& store) {
    if (!store.pitchCoverDrag) return false;
    store.pitchCoverDrag.reset();
    store.markChanged();
    return true;
}

void cancelPitchCoverEditing(EditorStore& store) {
    if (store.pitchCoverDrag) store.canvasGesture.finish();
    store.pitchCoverDrag.reset();
    store.refresh();
    store.pitchCoverCropping = false;
    store.pitchCoverAdjusting = false;
    store.pitchCoverCropPoints.clear();
    store.markChanged();
}

void setPitchCoverFeather(EditorStore& store, double feather) {
    const auto location = store.selectedGraphicLocation();
    if (!location || store.exporting || store.projectBusy() || !std::isfinite(feather)) return;
    const Graphic& stored = store.project.segments[location->segmentIndex].graphics[location->graphicIndex];
    if (!stored.pitchCover || stored.pitchCover->feather == feather) return;
    if (!checkpointMaterialEdit(store)) return;
    Graphic& g = store.project.segments[location->segmentIndex].graphics[location->graphicIndex];
    g.pitchCover->feather = std::clamp(feather, 0.0, 60.0);
    store.refresh();
    store.markChanged();
}

} // namespace zb
