// Layer commands of the store. The order rules live in MaterialLayerOrder; this file adds the
// checks, the undo step, the selection and the status line. A title spanning in from another
// clip is listed with the current clip's materials but is never reordered here: its order
// belongs to the clip that holds it.

#include "materials/MaterialLayerEditing.h"

#include "model/Localization.h"
#include "store/EditorStore.h"
#include "timeline/TimelineEditing.h"
#include "titles/TitleTiming.h"

#include <algorithm>

namespace zb {

namespace {

bool sameIDs(const auto& a, const auto& b) {
    return std::ranges::equal(a, b, [](const Graphic& x, const Graphic& y) { return x.id == y.id; });
}

// The selected material's one-step move on its owning clip, when that clip is the current one.
std::optional<std::vector<Graphic>> movedSelection(const EditorStore& store, MaterialLayerAction action) {
    if (!canEditMaterialLayers(store)) return std::nullopt;
    const auto selected = store.graphic();
    const auto location = store.selectedGraphicLocation();
    if (!selected || !location) return std::nullopt;
    const Segment& owner = store.project.segments[location->segmentIndex];
    if (owner.id != store.segment()->id) return std::nullopt;
    auto result = MaterialLayerOrder::moved(owner.graphics.toVector(), selected->id, action);
    if (sameIDs(result, owner.graphics)) return std::nullopt;
    return result;
}

} // namespace

bool canEditMaterialLayers(const EditorStore& store) {
    return store.segment() && !store.projectBusy() && !store.exporting && !store.reconnecting &&
           !store.cutoutEditing() && !store.protectionEditing && !store.trackingJob;
}

std::vector<Graphic> materialLayersFrontToBack(const EditorStore& store) {
    std::vector<Graphic> list;
    const int selected = store.selected();
    const double t = store.project.offset(static_cast<std::size_t>(std::max(selected, 0))) + store.localTime;
    for (TimelineTitleSpan& span : timelineTitleSpans(store.project))
        if (static_cast<int>(span.ownerIndex) != selected && span.range.contains(t))
            list.push_back(std::move(span.graphic));
    if (const Segment* clip = store.segment())
        list.insert(list.end(), clip->graphics.begin(), clip->graphics.end());
    std::ranges::reverse(list);
    return list;
}

bool canMoveMaterialLayer(const EditorStore& store, MaterialLayerAction action) {
    return movedSelection(store, action).has_value();
}

void moveMaterialLayer(EditorStore& store, MaterialLayerAction action) {
    auto result = movedSelection(store, action);
    if (!result) return;
    const std::size_t owner = store.selectedGraphicLocation()->segmentIndex;
    store.setRate(0);
    store.movementPreviewID.reset();
    store.checkpoint();
    store.project.segments[owner].graphics = std::move(*result);
    store.status = L10n::text("素材の表示順を変更しました • ⌘Zで戻せます");
    store.markChanged();
    store.refresh();
}

void moveMaterialLayer(EditorStore& store, const Uuid& id, const Uuid& relativeTo, bool before,
                       const Uuid& segmentID) {
    const Segment* clip = store.segment();
    if (!canEditMaterialLayers(store) || !clip || clip->id != segmentID) return;
    applyMaterialLayerOrder(store,
                            MaterialLayerOrder::moved(clip->graphics.toVector(), id, relativeTo, before), id);
}

void applyMaterialLayerOrder(EditorStore& store, std::vector<Graphic> graphics, const Uuid& selecting) {
    const Segment* clip = store.segment();
    if (!clip || sameIDs(graphics, clip->graphics)) return;
    store.setRate(0);
    store.movementPreviewID.reset();
    store.checkpoint();
    store.mutableSegment()->graphics = std::move(graphics);
    selectGraphicForEditing(store, selecting);
    store.setTool(std::nullopt);
    store.pendingPoints.clear();
    store.status = L10n::text("素材の表示順を変更しました · 一番上が最前面 · ⌘Zで戻せます");
    store.markChanged();
    store.refresh();
}

} // namespace zb
