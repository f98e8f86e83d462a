#include "materials/MaterialLayerEditing.h"

#include "store/EditorStore.h"

namespace zb {

bool canEditMaterialLayers(const EditorStore& store) {
    return store.segment() && !store.projectBusy() && !store.exporting && !store.reconnecting &&
           !store.cutoutEditing() && !store.protectionEditing && !store.trackingJob;
}

} // namespace zb
