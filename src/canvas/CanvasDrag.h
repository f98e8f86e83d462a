#pragma once

// Dragging on the viewer: what a press grabs (in one fixed order), moving it, and what the
// release starts. A drag takes its one undo checkpoint at its first real change; a drag that
// changes nothing leaves no undo step.

#include "model/Primitives.h"

#include <QRectF>
#include <QSizeF>

#include <optional>

namespace zb {

class EditorStore;

// A press at a normalised point; `canvasSize` in view points, `visibleRect` the normalised part
// of the frame the zoomed viewer shows (none: all of it), `duplicate` the duplication modifier.
void beginGraphicDrag(EditorStore& store, Point point, QSizeF canvasSize, std::optional<QRectF> visibleRect,
                      bool duplicate);
void updateGraphicDrag(EditorStore& store, Point point);
void endGraphicDrag(EditorStore& store);

// The size handle of a manually keyed tracked material on a video clip: true when a size drag
// started.
bool beginTrackingResize(EditorStore& store);
void updateTrackingResize(EditorStore& store, double size);

} // namespace zb
