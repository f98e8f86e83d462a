#pragma once

// Edits of a track around one source frame: corrections baked into samples, the body box
// nearest a frame, the live form of a dragged position, and the splices of a re-tracked tail.
// All functions are pure and may run on any thread.

#include "model/Model.h"
#include "store/AnalysisJob.h" // TrackingRunRequest
#include "tracking/RingTrack.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zb {

namespace TrackingForwardEdit {

// The track's samples with its corrections baked in, frames ascending: straight lines between
// them follow the corrected (and clamped) path, including where it runs into the frame's edge.
// Without corrections, the samples themselves.
std::vector<RingTrackSample> bakedSamples(const RingTrack& track);

// The body box of the stored sample nearest `frame` (a tie goes to the later sample); none
// without samples, or when that sample has no box.
std::optional<NormalizedRect> bodyBox(const RingTrack& track, double frame);

// The track as shown while its position at `frame` is dragged to `point`: the frames before
// stay where they were, the dragged frame sits on the point. Unchanged where the track has no
// position at `frame`.
RingTrack preview(const RingTrack& track, std::int64_t frame, Point point);

// `original` up to `frame`, followed by the part of `replacement` from `frame` on, shifted so
// that it starts at `anchor`. With nothing of the replacement from `frame` on, the preview of
// the anchor at `frame`.
RingTrack merging(const RingTrack& original, std::int64_t frame, const RingTrack& replacement, Point anchor);

// `original` continued by `replacement` from `frame` on, unshifted. Where the original ends more
// than a frame before `frame`, a break is put at `frame` so that nothing is drawn across the
// gap. Unchanged with an empty replacement.
RingTrack repairing(const RingTrack& original, std::int64_t frame, const RingTrack& replacement);

// The default re-tracking engine (not pure: it reads the movie on the calling analysis thread):
// tracks from `request.start` to `request.end` from the known foot position, with a body box of
// the request's dimensions standing on it when the target is a player. Throws RenderError,
// AnalysisCancelled, or what reading frames and the vision layer throw.
RingTrack run(const TrackingRunRequest& request, RingTrackingJob& job,
              const std::function<void(double)>& progress);

} // namespace TrackingForwardEdit

} // namespace zb
