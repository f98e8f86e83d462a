/*
 * Wraps a change to the selected clip in one undoable edit; both setters below hand their change
 * over as a lambda.
 */
#include "clips/ClipSettingsEditing.h"

#include "store/EditorStore.h"

#include <algorithm>
#include <cmath>

namespace zb {

void editSelectedClip(EditorStore& store, const std::function<void(Segment&)>& change) {
    if (!store.mutableSegment()) return;
    store.checkpoint();
    change(*store.mutableSegment());
    // The change may shorten the clip: with a hold cut from 10 s to 4 s, a playhead at 7 s moves
    // to 4 s.
    store.localTime = std::min(store.localTime, store.duration());
    store.refresh();
    store.markChanged();
}

void setFreezeHold(EditorStore& store, double seconds) {
    const double hold =
        std::isfinite(seconds) ? std::clamp(seconds, freezeHoldMin, freezeHoldMax) : freezeHoldDefault;
    editSelectedClip(store, [hold](Segment& clip) { clip.hold = hold; });
}

void setClipPerspective(EditorStore& store, bool on) {
    editSelectedClip(store, [on](Segment& clip) { clip.perspective = on; });
}

} // namespace zb
