#pragma once

// The edit of the selected material behind the store's `editGraphic`, with the checkpoint it
// takes given by the caller: the store's own, or one gesture's for all of its changes
// (store/ControlGesture.h). Main thread only, as the store.

#include <functional>

namespace zb {

class EditorStore;
struct Graphic;

// Applies `edit` to a copy of the selected material and writes it back when it changed, after
// `checkpoint` agreed (it takes the undo step, or refuses with false and nothing is written).
// True when the material was written.
bool editSelectedGraphic(EditorStore& store, const std::function<void(Graphic&)>& edit,
                         const std::function<bool()>& checkpoint);

} // namespace zb
