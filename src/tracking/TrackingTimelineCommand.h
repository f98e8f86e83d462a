#pragma once

// The store command behind a move or trim of a tracked material's band on the timeline. Edits
// that only cut frames away apply at once; edits that cover new frames re-track them on one
// background job (one task per extension, backward before forward, members in order) and apply
// its result as one undo step when nothing changed meanwhile. Ghost replays are always rebuilt
// on a job, and pitch-anchored spaces go to their own edit.

#include "model/Model.h"
#include "tracking/TrackingTimelineEditing.h"

#include <cstdint>

namespace zb {

class EditorStore;

// Main thread. True when the edit was applied or its job started; false when nothing happened
// (refused silently, refused with a status line, or an edit that changes nothing).
bool editTrackingTimeline(EditorStore& store, const Uuid& graphicID, const Uuid& segmentID,
                          TrackingTimelineEdit mode, std::int64_t deltaFrames);

// The re-tracking runs an edit needs for one automatic track to cover `window`: backward from its
// first sample when the window starts earlier, then forward from its last sample when the window
// ends later. None for a track without samples.
std::vector<TrackingRunRequest> trackingTimelineRequests(const RingTrack& track, FrameWindow window,
                                                         const Media& media, TrackingTarget target);

} // namespace zb
