#pragma once

// Edits of the selected material that the store's `editGraphic` and the typing sessions of the
// inspector share. A typing session changes the material live at every keystroke, but the user
// undoes it as one step: the session takes the one checkpoint before its first change and the
// later changes are written under it (slider and colour-panel drags do the same through
// store/ControlGesture.h). Main thread only, as the store.

#include <functional>

namespace zb {

class EditorStore;
class LiveGesture;
struct Graphic;

// Applies `edit` to a copy of the selected material and writes it back when it changed, after
// `checkpoint` agreed (it takes the undo step, or refuses with false and nothing is written).
// True when the material was written.
bool editSelectedGraphic(EditorStore& store, const std::function<void(Graphic&)>& edit,
                         const std::function<bool()>& checkpoint);

// The same within a running gesture: its first change takes the gesture's one checkpoint; a
// gesture that is not running (ended under an undo) changes nothing.
bool editGraphic(EditorStore& store, LiveGesture& gesture, const std::function<void(Graphic&)>& edit);

} // namespace zb
