#pragma once

// The space being dragged out on the viewer: the two corners the store keeps while the mouse is
// down, and the provisional material the viewer draws from them.

#include "model/Graphic.h"
#include "model/Primitives.h"

#include <optional>

namespace zb {

class EditorStore;

// Keeps `from` and `to` (normalised canvas points) as the pending corners of an ellipse or
// rectangle space, as pitch-plane points on a clip with perspective, each coordinate within
// −3…3. Does nothing for another tool, the polygon shape, no selected clip or a non-finite point.
void previewSpaceDrag(EditorStore& store, Point from, Point to);

// The space the pending corners would place, with a pending preset's look and no entrance; none
// unless the space tool with an ellipse or rectangle shape has exactly two corners pending.
std::optional<Graphic> spaceDragPreview(EditorStore& store);

} // namespace zb
