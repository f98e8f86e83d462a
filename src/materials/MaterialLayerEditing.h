#pragma once

// The store's commands for the front-to-back order of the current clip's materials: whether
// layer editing is open now, the list the layer panels show, the one-step moves of the selected
// material and the commit of a drag made in the layer list. Each change is one undo step; an
// order that would not change takes none and says nothing.

#include "materials/MaterialLayerOrder.h"

#include <optional>
#include <vector>

namespace zb {

class EditorStore;

// A clip is current and no save, share, import, export, relinking, cut-out or protection
// editing or analysis job runs. Other panels enable their material editing by the same test.
bool canEditMaterialLayers(const EditorStore& store);

// Front first: the current clip's materials from the last stored to the first, then the titles
// that span into it from other clips at the playhead (the latest span first).
std::vector<Graphic> materialLayersFrontToBack(const EditorStore& store);

// Whether the selected material, owned by the current clip, would move.
bool canMoveMaterialLayer(const EditorStore& store, MaterialLayerAction action);
// Moves the selected material one step; the selection and the tool stay.
void moveMaterialLayer(EditorStore& store, MaterialLayerAction action);
// Commits a drag of the layer list: `id` directly in front of `relativeTo` (`before`) or behind
// it, when the clip `segmentID` is still current. Selects the dragged material and disarms the
// placement tool.
void moveMaterialLayer(EditorStore& store, const Uuid& id, const Uuid& relativeTo, bool before,
                       const Uuid& segmentID);

// For the commands above: commits a whole new material array of the current clip, selecting
// `selecting`.
void applyMaterialLayerOrder(EditorStore& store, std::vector<Graphic> graphics, const Uuid& selecting);

} // namespace zb
