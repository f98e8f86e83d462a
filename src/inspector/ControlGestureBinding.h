#pragma once

// Makes every slider, stepper and colour well of an inspector section or panel report its
// gestures to the store (store/ControlGesture.h), so that one gesture is one undo step whichever
// section it is in: a slider or stepper held from press to release, the colours picked while a
// well's colour panel is open. A gesture ends when its control lets go, hides, is disabled or
// destroyed, and when the selection moves on under it; an open colour panel then closes.

class QWidget;

namespace zb {

class EditorStore;

// Binds the sliders, steppers and colour wells inside `section` as it stands now; binding a
// control again changes nothing.
void bindControlGestures(QWidget* section, EditorStore& store);

} // namespace zb
