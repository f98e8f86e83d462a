// The ground choice is a canvas mode like ground-colour picking or the pitch-cover crop: only
// one of them may own the viewer's clicks, so starting it ends the others, and the store's
// property observers end it when one of those starts or the selection changes. The choice
// itself is one field of the material (`repairSource`); the repair reads it on the next preview.

#include "repair/PlayerRepairSourceEditing.h"

#include "model/Localization.h"
#include "render/RendererGeometry.h"
#include "repair/PlayerPitchCoverEditing.h"
#include "store/EditorStore.h"
#include "store/PreviewSeams.h"

#include <cmath>

namespace zb {

namespace {

bool onFreeze(const EditorStore& store) {
    const Segment* clip = store.segment();
    return clip && clip->kind == Segment::Kind::freeze;
}

bool erasing(const Graphic& g) {
    return supportsGroundRepair(g.kind) && g.eraseOriginal.value_or(false);
}

// Inside the fitted picture of the preview frame, its left and top edges included; without a
// frame anywhere in 0…1.
bool onPicture(const EditorStore& store, Point p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || p.x < 0 || p.x > 1 || p.y < 0 || p.y > 1) return false;
    if (!store.base) return true;
    const QRectF fitted = Renderer::fit(*store.base, Renderer::canvasRect);
    const double x = p.x * Renderer::canvasWidth;
    const double y = p.y * Renderer::canvasHeight;
    return x >= fitted.left() && x < fitted.right() && y >= fitted.top() && y < fitted.bottom();
}

} // namespace

void beginChoosingPlayerRepairSource(EditorStore& store) {
    if (store.exporting || store.projectBusy() || !onFreeze(store)) return;
    const auto g = store.graphic();
    if (!g || !erasing(*g)) return;
    leaveCanvasModesForRepair(store);
    store.playerRepairPicking = g->id;
    store.status = L10n::choose("補完に使う地面の中心をクリック • Escでキャンセル",
                                "Click the center of the ground to copy • Esc to cancel");
    store.markChanged();
}

void pickPlayerRepairSource(EditorStore& store, Point point) {
    if (!store.playerRepairPicking) return;
    const auto g = store.graphic();
    if (!g || g->id != *store.playerRepairPicking || !onFreeze(store) || !erasing(*g)) {
        store.playerRepairPicking.reset();
        store.markChanged();
        return;
    }
    if (!onPicture(store, point)) {
        store.status = L10n::choose("映像の中の地面を選んでください", "Choose ground inside the image");
        store.markChanged();
        return;
    }
    store.playerRepairPicking.reset();
    store.editGraphic([&](Graphic& edited) { edited.repairSource = point; });
    store.refresh();
    store.status = L10n::choose("選んだ地面で背景を補完しています",
                                "Repairing the background with your selected ground");
    store.markChanged();
}

void cancelChoosingPlayerRepairSource(EditorStore& store) {
    store.playerRepairPicking.reset();
    store.status = L10n::choose("地面の選択を終了しました", "Finished choosing ground");
    store.markChanged();
}

std::optional<std::string> playerRepairMessage(const EditorStore& store) {
    const auto g = store.graphic();
    if (!g || !erasing(*g)) return std::nullopt;
    if (g->pitchCover)
        return L10n::choose("自分で切り抜いたピッチカバーを使用中", "Using your custom pitch cover");
    if (store.playerRepairPicking)
        return L10n::choose("選手の近くの、何もない地面をクリックしてください。",
                            "Click clear ground near the original player.");
    if (store.playerRepairPreparedKey != currentPlayerPreparationKey(store))
        return L10n::choose("背景を補完中…", "Repairing the background…");
    if (store.playerRepairs.contains(g->id))
        return g->repairSource ? L10n::choose("選んだ地面で補完済み", "Repaired using your selected ground")
                               : L10n::choose("周囲の地面で自動補完済み", "Repaired using nearby ground");
    return L10n::choose("補完できる地面が見つかりません。地面を選び直すか、切り抜きを手直ししてください。",
                        "No suitable ground found. Choose another ground area or refine the cutout.");
}

} // namespace zb
