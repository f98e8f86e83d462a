/*
 * Opens cut-out editing and writes its result back into the project. The edited material is a
 * copy, so it is matched again by clip and material id when applied, and editing mode ends whether
 * or not it was found.
 */
#include "repair/CutoutRepairEditing.h"

#include "model/Localization.h"
#include "store/EditorStore.h"

#include <algorithm>

namespace zb {

void applyCutoutRepair(EditorStore& store, const Graphic& graphic, const Uuid& segmentID) {
    Segment* clip = store.segment() && store.segment()->id == segmentID ? store.mutableSegment() : nullptr;
    // The default iterator is only a placeholder: without a clip, the test below stops before
    // comparing it.
    const auto found = clip ? std::ranges::find(clip->graphics, graphic.id, &Graphic::id)
                            : DocumentList<Graphic>::const_iterator{};
    if (!clip || found == clip->graphics.end()) {
        // Silently dropping the strokes would look like a lost edit.
        store.status = L10n::choose("クリップか素材がなくなったため、切り抜きの手直しは適用されませんでした",
                                    "The cutout corrections were not applied: the clip or material is gone");
        store.setCutoutEditing(false);
        return;
    }
    const std::size_t index = std::size_t(found - clip->graphics.begin());
    // An unchanged material makes no checkpoint; otherwise it comes before the write, so that it
    // holds the previous state.
    if (*found != graphic) {
        store.checkpoint();
        // The checkpoint copies the project; look the clip up again rather than trust a pointer.
        store.mutableSegment()->graphics[index] = graphic;
    }
    store.refresh();
    store.status = graphic.kind == GraphicKind::playerErase
                       ? L10n::choose("消す範囲を更新しました", "Updated the erased area")
                       : L10n::text("切り抜きの手直しを適用しました");
    store.setCutoutEditing(false);
}

void refineCutout(EditorStore& store) {
    store.setRate(0);
    store.movementPreviewID.reset();
    store.setCutoutEditing(true);
}

} // namespace zb
