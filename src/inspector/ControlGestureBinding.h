#pragma once

// Makes every slider and colour well of an inspector section report its pointer gestures to the
// store (store/ControlGesture.h), so that one drag is one undo step whichever section it is in.

class QWidget;

namespace zb {

class EditorStore;

// Binds the sliders and colour wells inside `section` as it stands now.
void bindControlGestures(QWidget* section, EditorStore& store);

} // namespace zb
