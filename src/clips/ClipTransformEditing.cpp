/*
 * Commands that change the selected clip's transform and switch the viewer's drag mode. Both stop
 * playback and the movement preview before the rest of their work, and end with markChanged.
 */
#include "clips/ClipTransformEditing.h"

#include "store/ControlGesture.h"
#include "store/EditorStore.h"
#include "timeline/TimelineEditing.h"

#include <algorithm>

namespace zb {

bool canTransformClip(const EditorStore& store) {
    return canEditTimeline(store) && store.segment() && !store.protectionEditing &&
           !store.pitchCoverCropping && !store.pitchCoverAdjusting && !store.playerRepairPicking;
}

void setClipTransform(EditorStore& store, const ClipTransform& transform) {
    if (!canTransformClip(store) || !transform.isValid()) return;
    // Comes before the checkpoint, so playback and preview stop even when the checkpoint then
    // refuses the edit.
    store.setRate(0);
    store.movementPreviewID.reset();
    Segment* clip = store.mutableSegment();
    if (!clip) return;
    // A slider drag takes one checkpoint for all of its values.
    if (!checkpointMaterialEdit(store)) return;
    // Fetched again so that the write does not go through a pointer obtained before the
    // checkpoint.
    clip = store.mutableSegment();
    if (transform == ClipTransform{})
        clip->clipTransform.reset();
    else
        clip->clipTransform = transform;
    // Keeps the playhead inside the clip before the refresh.
    store.localTime = std::min(store.localTime, store.duration());
    store.refresh();
    store.markChanged();
}

// Turning the mode off only clears the flag; the tool, the selection and playback stay as they
// are.
void setClipTransformEditing(EditorStore& store, bool on) {
    store.clipTransformEditing = on;
    if (on) {
        store.setRate(0);
        store.movementPreviewID.reset();
        store.setTool(std::nullopt);
        store.setSelectedGraphic(std::nullopt);
    }
    store.markChanged();
}

} // namespace zb
