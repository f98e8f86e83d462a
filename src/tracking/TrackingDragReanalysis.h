#pragma once

// Re-tracking after the user dragged a tracked player's ring on the viewer: the position at the
// dragged frame is already corrected; the rest of the track is analysed again from there on a
// background job and spliced on. The result joins the drag's own undo step, so one undo brings
// back the track from before the drag.

#include "model/Model.h"

#include <cstdint>

namespace zb {

class EditorStore;

// Main thread; called once at the end of a drag that changed a tracked member. `original` is
// the material as it was when the drag began, `member` indexes its tracks (ring track first,
// then the team tracks) and `frame` is the corrected source frame.
void reanalyseTrackingAfterDrag(EditorStore& store, const Graphic& original, std::int64_t member,
                                std::int64_t frame);

} // namespace zb
