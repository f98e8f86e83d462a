#pragma once

// A gesture on a control that edits the selected material: a slider held down from press to
// release, a drag in a colour panel. While one runs, `EditorStore::editGraphic` takes one undo
// checkpoint before the gesture's first change instead of one per delivered value, so the
// material follows the control live and the whole gesture is one undo step; a slider drag
// delivering a hundred values would otherwise push the user's earlier work out of the history.
// A key step or a click outside a gesture stays one step each.
//
// The gesture is a live gesture of the store (LiveGestures): an undo or redo during it ends it,
// and the values the control still delivers until its release change nothing.
// Main thread only, as the store.

namespace zb {

class EditorStore;

void beginControlGesture(EditorStore& store);
void endControlGesture(EditorStore& store);
bool controlGestureRunning(const EditorStore& store);

// For an edit of the selected material about to be made: takes its undo checkpoint (the
// gesture's first, or one of the edit's own outside a gesture). False when the edit must not be
// made, because the gesture it belongs to ended under an undo or redo.
bool checkpointMaterialEdit(EditorStore& store);

} // namespace zb
