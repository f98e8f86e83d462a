#pragma once

// The store's clip transform commands; both act on the selected clip. Main thread only.

#include "clips/ClipTransform.h"

namespace zb {

class EditorStore;

// The timeline may be edited, a clip (video or freeze) is selected, and no protection brush,
// pitch-cover cut or adjustment or repair ground pick is active.
bool canTransformClip(const EditorStore& store);
// Stores a valid transform on the selected clip in one undo step, or within the step of the
// control gesture delivering it (store/ControlGesture.h); the identity removes it. Invalid values
// and calls while transforming is not possible change nothing.
void setClipTransform(EditorStore& store, const ClipTransform& transform);
// The viewer's drag-to-position mode. Turning it on stops playback and the movement preview,
// disarms the placement tool and deselects the material.
void setClipTransformEditing(EditorStore& store, bool on);

} // namespace zb
