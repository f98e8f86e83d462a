#pragma once

#include "model/GraphicKind.h"

#include <string>

namespace zb {

// The one-sentence how-to of placing a material of this kind, in the current display language.
// The library row and the canvas material menu show it as a tooltip, the workspace while the
// tool is armed.
std::string pointerPlacementHint(GraphicKind kind);
// The same sentence, shown by the inspector under the selected material's header.
std::string placementHint(GraphicKind kind);

} // namespace zb
