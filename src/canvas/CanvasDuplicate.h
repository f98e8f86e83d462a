#pragma once

// Duplicating a material by dragging it on the viewer with the duplication modifier: the copy
// follows the pointer, written into the clip live without a checkpoint; the release makes it one
// undo step and re-tracks a tracked copy from its new place. Escape, undo or redo while it runs
// take the copy away (`EditorStore::cancelCanvasDuplicateDrag`).

#include "model/Model.h"

#include <QRectF>
#include <QSizeF>

#include <optional>

namespace zb {

class EditorStore;

void beginCanvasDuplicateDrag(EditorStore& store, Point point, QSizeF canvasSize,
                              std::optional<QRectF> visibleRect);
void updateCanvasDuplicateDrag(EditorStore& store, Point point);
void finishCanvasDuplicateDrag(EditorStore& store);

// Re-tracks every track of the committed copy from the playhead in the background; the result
// joins the duplication's undo step when nothing it depends on changed meanwhile.
void reanalyseCanvasDuplicate(EditorStore& store, const Uuid& copyID, const Uuid& ownerID,
                              const Graphic& original);

} // namespace zb
