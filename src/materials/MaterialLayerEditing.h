#pragma once

// Whether the materials of the selected clip may be edited now.

namespace zb {

class EditorStore;

// A clip is selected, and no project operation, export, relink, cut-out or protection editing
// or analysis runs.
bool canEditMaterialLayers(const EditorStore& store);

} // namespace zb
