#pragma once

// A slider bound to a field of the selected material: every value it delivers is written with
// `EditorStore::editGraphic`. Inside the inspector column the slider is hooked to the column's
// control gesture, so a drag is one undo step; a key step is one of its own.

#include "model/Model.h"

#include <functional>

class QSlider;

namespace zb {

class EditorStore;

// `edit` writes the slider's value into the material.
void bindMaterialSlider(EditorStore& store, QSlider* slider, std::function<void(Graphic&, int)> edit);

} // namespace zb
