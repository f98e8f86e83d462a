#pragma once

// The store's commands that make a space follow the pitch: analysing a stretch of the selected
// video clip from the space's polygon (the clip's pitch recording comes from the first
// quadrilateral or from a reference space), re-analysing after the user dragged a tracked
// space's points, and taking the playhead to where tracking stopped so the polygon can be put
// right there. The analysis is the store's one background job (tracking/TrackingJob.h) and runs
// through `EditorStore::pitchTimelineRunner`.

#include "model/Model.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace zb {

class EditorStore;

// Analyses the space `graphicID` of the selected video clip from `startFrame` (the playhead
// when absent, never before the clip) to `endFrame` (when absent: where its track was meant to
// end, else `trackingSeconds` of output time), starting from `points` (when absent: its track at
// the start, else its outline). An empty stretch corrects the track at that frame at once.
// `recordUndo`: the applied change takes its own undo step; otherwise it joins the caller's.
void trackPitchSpace(EditorStore& store, const Uuid& graphicID, std::optional<std::int64_t> startFrame = {},
                     std::optional<std::vector<Point>> points = {}, std::optional<std::int64_t> endFrame = {},
                     bool recordUndo = true);

// Records the selected video clip's pitch from the playhead for `trackingSeconds` from the four
// corners clicked on the pitch: the result becomes the clip's recording in one undo step. No
// material is made of the corners, so a recording that ends without a result (cancelled,
// dropped because the edit changed, failed, or nothing to analyse on the clip's last frame)
// leaves the document as it was.
void recordPitch(EditorStore& store, const std::vector<Point>& corners);

// After a drag of the selected tracked space's points: analyses from the playhead with the
// dragged polygon to where the old track was meant to end, replacing the track from there. The
// drag's undo step covers the result.
void retrackPitchSpaceAfterEdit(EditorStore& store, const Uuid& graphicID, const std::vector<Point>& points);

// Takes the playhead to the last tracked frame of the selected space so its points can be
// corrected there. Changes nothing in the document.
void repairPitchSpace(EditorStore& store);

// Anchors the selected space to the selected clip's recorded pitch from the playhead on, as one
// undo step, and says in the status line whether it could.
void applyRecordedPitch(EditorStore& store);
// The same for a new space about to be placed on the selected clip, within its placement's step:
// true when it was anchored.
bool anchorToRecordedPitch(EditorStore& store, Graphic& space);

// The frames of output time `seconds` at the clip's rate and speed, truncated toward zero.
std::int64_t pitchTrackingFrames(double seconds, double fps, double speed);

// Installs the pitch analysis engine as the store's `pitchTimelineRunner` and the re-timing of
// pitch-anchored bands as its `editPitchTimeline`.
void installPitchSpaceTracking(EditorStore& store);

} // namespace zb
