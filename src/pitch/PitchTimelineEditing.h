#pragma once

// Re-timing the band of a pitch-anchored space: frames already recorded are reused at once;
// frames beyond them are analysed from the nearest recorded polygon as a background job.

#include "pitch/PitchSpaceTracking.h"
#include "store/EditorStore.h"
#include "tracking/TrackingTimelineEditing.h"

#include <functional>
#include <optional>

namespace zb {

namespace PitchTimelineEditing {

// The clamped edit of a pitch band: it never leaves its clip and keeps at least one frame; its
// one window is the new band. None for a freeze clip, a graphic without a usable track, or a
// shift that clamps to 0.
std::optional<TrackingTimelineEditing::Plan> plan(const Graphic& graphic, const Segment& segment,
                                                  TrackingTimelineEdit mode, std::int64_t deltaFrames);

// The track cut to `window`, its ends interpolated; `requestedEnd` becomes the window's end and
// `lost` false. Throws ModelError when an end lies outside the recorded frames.
PitchSpaceTrack cropped(const PitchSpaceTrack& track, FrameWindow window);

using Runner = std::function<PitchSpaceTrack(const Media&, std::int64_t start, std::int64_t end,
                                             const std::vector<Point>&, RingTrackingJob&,
                                             const EditorStore::AnalysisProgress&)>;

// The track over `window`: the frames before its first sample are analysed backwards from it,
// those after its last forwards, then the whole is cut to the window. Progress runs 0 → 1 across
// the pieces. Throws AnalysisCancelled, the runner's errors, RenderError when a piece does not
// reach its end, or ModelError.
PitchSpaceTrack resolved(const PitchSpaceTrack& track, FrameWindow window, const Media& media,
                         RingTrackingJob& job, const Runner& runner,
                         const std::function<void(double)>& progress);

} // namespace PitchTimelineEditing

// Moves or trims the band of the pitch-anchored `graphicID` on the selected clip `segmentID`:
// applied at once within the recorded frames, else started as an analysis. False when refused
// (nothing changes, nothing is said).
bool editPitchTimeline(EditorStore& store, const Uuid& graphicID, const Uuid& segmentID,
                       TrackingTimelineEdit mode, std::int64_t deltaFrames);

} // namespace zb
