#pragma once

// Moving and trimming the band of a timed material on the timeline. While the band is dragged
// nothing in the project changes: the band is drawn at the range the edit would give (frame
// exact, clamped the way the tracking edit will clamp it), its moving edge catches snap points,
// and the release hands the whole gesture to the store as one command.

#include "model/Model.h"
#include "timeline/TimelineLayout.h"
#include "tracking/TrackingTimelineEditing.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace zb {

// A band being moved (edge 0) or trimmed at its start (edge < 0) or end (edge > 0).
struct TimelineBandGesture {
    Uuid segmentID;
    Uuid graphicID;
    TimeRange originalRange; // timeline seconds, at the press
    double ownerOffset = 0;  // the owning clip's start on the timeline
    double duration = 0;     // the edit stays inside 0 … duration (clip-local for material bands)
    int edge = 0;
    TimeRange range; // the live range, timeline seconds
    // The snap points of the timeline without this band, and the document revision they were
    // read at: the document stays put while a band is dragged, and reading them on every pointer
    // update would cost a pass over every material of a long match.
    std::vector<TimelineSnapPoint> snapPoints;
    std::optional<std::uint64_t> snapRevision;
};

// A range moved by a time delta, or one of its edges, inside 0 … duration and at least
// `minimumDuration` long, the moving edge caught by the nearest snap point within 8 points on
// screen (a near tie within 1e-7 s goes to the later kind).
struct TimelineBandEdit {
    TimeRange range;
    std::optional<TimelineSnapPoint> snapPoint;
};
// None for unusable input: bounds or delta not finite, a negative start, an empty range, a
// minimum that is not positive, or a duration shorter than the minimum. A scale that is not
// positive computes the range without snapping.
std::optional<TimelineBandEdit> timelineBandEdit(TimeRange original, double delta, int edge, double duration,
                                                 const std::vector<TimelineSnapPoint>& points, double scale,
                                                 double minimumDuration);

// The edge a press at `x` takes on a band frame: within min(width × 0.25, 7) points of its left
// edge the start (−1), else of its right edge the end (1), else the body (0).
int timelineBandEdge(const QRectF& band, double x);

// The gesture a press on the band of material `graphic` of clip `clipIndex` starts: only for a
// material with a ring track or a pitch track that covers part of a video clip.
std::optional<TimelineBandGesture> beginMaterialBandGesture(const Project& project, double scale,
                                                            std::size_t clipIndex, const Graphic& graphic,
                                                            int edge);

// Where the band lands for a pointer `dx` points from the press: the edit in whole source frames,
// planned as the tracking edit will plan it (a refused plan leaves the band at its press range),
// or shifted by whole frames for a duplicate. None when its clip or material is gone or the
// edit is unusable.
struct MaterialBandUpdate {
    TimeRange range;
    std::optional<TimelineSnapPoint> snapPoint; // timeline seconds
};
std::optional<MaterialBandUpdate>
updateMaterialBandGesture(const Project& project, const TimelineBandGesture& gesture, double dx, double scale,
                          const std::vector<TimelineSnapPoint>& points, bool duplicate);

// The store command a released band asks for: its mode and the change of its moving edge in
// source frames. None when the range did not change or the clip is gone.
struct MaterialBandCommit {
    TrackingTimelineEdit mode = TrackingTimelineEdit::move;
    std::int64_t deltaFrames = 0;
};
std::optional<MaterialBandCommit> materialBandCommit(const Project& project,
                                                     const TimelineBandGesture& gesture);

} // namespace zb
