#pragma once

// Timing edits of a tracked material's band on the timeline: the clamped plan of a move or a
// trim, and the value operations that give the edited tracks and size keys. A move does not
// shift where the player was filmed: positions stay on their source frames, only the covered
// frames change (frames newly covered must be tracked again). Manual keys and size keys travel
// with a move. Pure functions on values, safe on any thread.

#include "model/Model.h"
#include "tracking/RingTrack.h"
#include "tracking/TrackingForwardEdit.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace zb {

// The gesture on a band: its body dragged, or its start or end edge.
enum class TrackingTimelineEdit { move, trimStart, trimEnd };

// Source frames, both ends included.
struct FrameWindow {
    std::int64_t lower = 0;
    std::int64_t upper = 0;
    bool operator==(const FrameWindow&) const = default;
};

// The band of a tracked material in source frames of its clip's medium, both ends included:
// from where the ring track starts to where the last of its tracks ends, within the clip.
struct TrackingTimelineSpan {
    std::int64_t startFrame = 0;
    std::int64_t endFrame = 0;
    bool operator==(const TrackingTimelineSpan&) const = default;

    // None for a freeze clip, a material without a ring track or samples, and a band wholly
    // outside the clip.
    static std::optional<TrackingTimelineSpan> of(const Graphic& graphic, const Segment& segment);
};

namespace TrackingTimelineEditing {

// The accepted form of a gesture.
struct Plan {
    TrackingTimelineEdit mode = TrackingTimelineEdit::move;
    std::int64_t deltaFrames = 0; // after every clamp; never 0
    TrackingTimelineSpan span;    // the band after the edit
    // One per track in `Graphic::tracks` order: the frames the track covers after the edit.
    std::vector<FrameWindow> windows;
    bool operator==(const Plan&) const = default;
};

// The gesture clamped so that every track stays inside the clip and keeps at least one frame;
// none when the material has no band, a track is invalid or outside the clip, or the delta
// clamps to 0. A trim moves the same edge of every track by the same amount. Materials
// anchored to the pitch are planned by the pitch editing, not here: none for them.
std::optional<Plan> plan(const Graphic& graphic, const Segment& segment, TrackingTimelineEdit mode,
                         std::int64_t deltaFrames);

// `graphic` with its new tracks (in `Graphic::tracks` order) and with its size keys and member
// size keys moved along with a move and cut to the new windows, keyed at each window edge with
// the size the material had there. Member size lists without a window (more lists than tracks,
// which a valid document never has) are left as they are.
Graphic applying(const std::vector<RingTrack>& tracks, const Graphic& graphic, const Plan& plan);

// An automatic track cut to `window`, its corrections baked in; both window ends get a sample.
// Throws RenderError when the track has no position at an end, ModelError when the result is
// not a valid track.
RingTrack cropped(const RingTrack& track, FrameWindow window);

// A manually keyed track with its keys moved by `shift` and cut to `window`, keyed at the
// window's start (and at its end when the window stops short of the moved track's end) with
// the position the material had there. Throws ModelError for a track without keys or an
// invalid result.
RingTrack manual(const RingTrack& track, FrameWindow window, std::int64_t shift);

// `base` extended by the part of `extra` beyond the request's start (after it for a forward
// run, before it for a backward one). Throws RenderError when the extra track is invalid or
// never reached the request's end, ModelError when the result is not a valid track.
RingTrack joining(const RingTrack& base, const RingTrack& extra, const TrackingRunRequest& request);

} // namespace TrackingTimelineEditing

} // namespace zb
