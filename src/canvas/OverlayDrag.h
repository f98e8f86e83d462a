#pragma once

// Dragging an overlay (an image material or a timeline text) on the viewer: the whole overlay
// moves, a corner scales it about its centre, an image's fifth handle turns it. Every result goes
// through the overlay's transform edit at its own time, so with tracking mode on a drag records
// a key at the playhead.

#include "model/Model.h"
#include "viewer/GraphicDrag.h"

#include <QSizeF>

#include <optional>

namespace zb {

class EditorStore;

// The handle of the overlay (as shown at the playhead) within 14 view points of `at`: the first
// in handle order. None for a press on the body or for a graphic that is no overlay.
std::optional<int> overlayHandleAt(const EditorStore& store, const Graphic& g, const Segment& clip, Point at,
                                   QSizeF size);

// The dragged overlay with the pointer at `to`, from the overlay as it was when the drag began.
Graphic overlayDragged(const EditorStore& store, const GraphicDrag& drag, Point to);

} // namespace zb
