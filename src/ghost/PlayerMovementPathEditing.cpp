/*
 * Applies the four route commands to the selected player movement. Each command first passes one
 * shared gate, which either refuses or ends the other canvas modes, then writes the route fields
 * through the store's editGraphic and sets the status text. The points themselves are computed by
 * the PlayerMovementPath functions, so the code here only decides which fields change.
 */
#include "ghost/PlayerMovementPathEditing.h"

#include "canvas/CanvasDrag.h"
#include "ghost/PlayerMovementRoute.h"
#include "model/Localization.h"
#include "repair/PlayerPitchCoverEditing.h"
#include "repair/PlayerRepairSourceEditing.h"
#include "store/EditorStore.h"

namespace zb {

namespace {

// Whether a route command may run now; when it may, every other canvas activity is ended first
// so that no drag, pick or brush writes over the shaped route.
bool prepareMovementPathEditing(EditorStore& store) {
    // Every check comes before the first change, so a refused command leaves the store as it was.
    if (store.exporting || store.projectBusy()) return false;
    const Segment* clip = store.segment();
    if (!clip || clip->kind != Segment::Kind::freeze) return false;
    const auto g = store.graphic();
    if (!g || g->kind != GraphicKind::playerMove) return false;

    store.setRate(0);
    store.movementPreviewID.reset();
    endGraphicDrag(store);
    cancelPitchCoverEditing(store);
    cancelChoosingPlayerRepairSource(store);
    store.setTool(std::nullopt);
    store.pendingPoints.clear();
    store.hiddenGraphics = false;
    store.setCutoutEditing(false);
    store.setPickingGround(false);
    store.protectionEditing = false;
    store.setProtecting(false);
    store.setCalibration(false);
    store.markChanged();
    return true;
}

} // namespace

void setPlayerMovementPathStyle(EditorStore& store, PlayerMovePathStyle style) {
    if (!prepareMovementPathEditing(store)) return;
    store.editGraphic([&](Graphic& g) {
        g.movePathStyle = style;
        // Only a missing or empty list is filled, so points kept through a spell as straight come
        // back unchanged.
        if (style != PlayerMovePathStyle::straight && (!g.moveWaypoints || g.moveWaypoints->empty()))
            g.moveWaypoints = PlayerMovementPath::defaultWaypoints(g, style);
    });
    store.status = L10n::choose("移動ルートを変更しました • 番号の点をドラッグして調整",
                                "Movement path updated • Drag numbered points to adjust");
    store.markChanged();
}

void addPlayerMovementWaypoint(EditorStore& store) {
    if (!prepareMovementPathEditing(store)) return;
    const Graphic g = *store.graphic();
    const Graphic added = PlayerMovementPath::addingWaypoint(g);
    // Nothing was added when the list is full or the graphic has no destination point; leaving
    // here avoids an edit without effect.
    if (added == g) return;
    store.editGraphic([&](Graphic& edited) {
        edited.movePathStyle = added.movePathStyle;
        edited.moveWaypoints = added.moveWaypoints;
    });
    store.status = L10n::choose("通過点を追加しました • 映像上の番号の点をドラッグ",
                                "Waypoint added • Drag its numbered point in the viewer");
    store.markChanged();
}

void removePlayerMovementWaypoint(EditorStore& store, std::size_t index) {
    if (!prepareMovementPathEditing(store)) return;
    // A straight route has no waypoints in use, so its stored ones cannot be removed here.
    if (index >= PlayerMovementPath::waypoints(*store.graphic()).size()) return;
    store.editGraphic([&](Graphic& g) {
        if (g.moveWaypoints && index < g.moveWaypoints->size())
            g.moveWaypoints->erase(g.moveWaypoints->begin() + std::ptrdiff_t(index));
    });
    store.status = L10n::choose("通過点を削除しました", "Waypoint removed");
    store.markChanged();
}

void makePlayerMovementRightAngle(EditorStore& store) {
    if (!prepareMovementPathEditing(store)) return;
    store.editGraphic([&](Graphic& g) {
        g.movePathStyle = PlayerMovePathStyle::polyline;
        // The list is replaced even when it holds points: one corner remains, at the destination's
        // x and the start's y.
        g.moveWaypoints = PlayerMovementPath::defaultWaypoints(g, PlayerMovePathStyle::polyline);
    });
    store.status = L10n::choose("直角のルートにしました • 点を動かして角度を調整",
                                "Right-angle route created • Drag points to adjust the angle");
    store.markChanged();
}

} // namespace zb
