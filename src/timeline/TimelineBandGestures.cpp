/*
 * Works out moves and trims of material bands as plain values, without changing the project or
 * drawing. A gesture starts with the band's range in timeline seconds; each update clamps and
 * snaps it within the clip, rounds it to source frames and asks TrackingTimelineEditing what span
 * results. The commit turns the final range back into a mode and a frame count. The caller carries
 * the gesture between these steps and must store each updated range in it, since the commit reads
 * only that.
 */
#include "timeline/TimelineBandGestures.h"

#include "titles/TitleTiming.h"

#include <algorithm>
#include <cmath>

namespace zb {

namespace {

// Halves away from zero.
std::int64_t wholeFrames(double frames) {
    return static_cast<std::int64_t>(std::llround(frames));
}

TrackingTimelineEdit modeOf(int edge) {
    return edge == 0 ? TrackingTimelineEdit::move
                     : (edge < 0 ? TrackingTimelineEdit::trimStart : TrackingTimelineEdit::trimEnd);
}

// The clip and material a gesture names, with the source frames per timeline second of the clip.
struct Owner {
    // Both pointers reach into the project they were looked up in and must not outlive it or a
    // change to it.
    const Segment* clip = nullptr;
    const Graphic* graphic = nullptr;
    double fps = 0;
    // The medium's fps times the clip's speed: 30 fps at speed 2 passes 60 source frames in one
    // timeline second.
    double rate = 0;
};

// Looks the clip and graphic up by id on each call, so a gesture survives reordering and ends
// quietly when either is gone.
std::optional<Owner> ownerOf(const Project& project, const TimelineBandGesture& gesture) {
    const auto clip = std::ranges::find(project.segments, gesture.segmentID, &Segment::id);
    if (clip == project.segments.end()) return std::nullopt;
    const auto graphic = std::ranges::find(clip->graphics, gesture.graphicID, &Graphic::id);
    if (graphic == clip->graphics.end()) return std::nullopt;
    const Media* media = project.mediaFor(*clip);
    const double fps = media ? media->fps : 0;
    const double rate = fps * clip->speed;
    // Callers divide by the rate, so a clip without a medium, whose rate is 0, yields nothing
    // here.
    if (!std::isfinite(rate) || !(rate > 0)) return std::nullopt;
    return Owner{&*clip, &*graphic, fps, rate};
}

} // namespace

// Applies a drag of delta seconds to a range inside 0 … duration, then lets the result snap. The
// range, the duration and the points must share one time origin; scale is in points per second and
// serves only to measure snapping distance on screen.
std::optional<TimelineBandEdit> timelineBandEdit(TimeRange original, double delta, int edge, double duration,
                                                 const std::vector<TimelineSnapPoint>& points, double scale,
                                                 double minimumDuration) {
    const double lower = original.lower;
    const double upper = original.upper;
    if (!std::isfinite(lower) || !std::isfinite(upper) || !std::isfinite(delta)) return std::nullopt;
    if (!std::isfinite(minimumDuration) || !(minimumDuration > 0) || lower < 0) return std::nullopt;
    if (!std::isfinite(duration) || duration < minimumDuration || !(upper > lower)) return std::nullopt;

    // An unusable scale only turns snapping off; the edit itself goes on.
    const bool snapping = std::isfinite(scale) && scale > 0;
    // The point an edge proposed at `t` catches among those lying in low … high.
    const auto catchAt = [&](double t, double low, double high) -> std::optional<TimelineSnapPoint> {
        if (!snapping || !std::isfinite(t)) return std::nullopt;
        std::optional<TimelineSnapPoint> best;
        double bestDistance = 0;
        for (const TimelineSnapPoint& p : points) {
            // Points beyond the limits are ignored, so a catch cannot undo the clamping done
            // before it.
            if (!std::isfinite(p.time) || p.time < low || p.time > high) continue;
            const double d = std::abs(p.time - t);
            // The reach is 8 points on screen at any zoom: 0.2 s at a scale of 40, 0.08 s at 100.
            // The tiny excess lets in a point at exactly 8 despite rounding.
            if (d * scale > 8.000001) continue;
            // The nearest point wins. Distances within 1e-7 s count as equal, and then the kind
            // with the higher enum value is taken.
            const bool better = !best || (std::abs(d - bestDistance) < 1e-7 ? int(p.kind) > int(best->kind)
                                                                            : d < bestDistance);
            if (better) {
                best = p;
                bestDistance = d;
            }
        }
        return best;
    };

    if (edge < 0) {
        const double end = std::min(upper, duration);
        // The start stops one minimum length before the end and never goes below 0. Range 2 … 5
        // with a delta of 4 and a minimum of 0.04 gives 4.96, not 6.
        double start = std::max(std::min(lower + delta, end - minimumDuration), 0.0);
        const auto snap = catchAt(start, 0, std::max(0.0, end - minimumDuration));
        if (snap) start = snap->time;
        return TimelineBandEdit{{start, end}, snap};
    }
    if (edge > 0) {
        // A start too close to the clip's end is pulled back so that the minimum length still fits
        // before the duration.
        const double start = std::min(lower, duration - minimumDuration);
        // Range 2 … 5 with a delta of 3 in a clip of 6 s proposes 8 and is held at 6.
        double end = std::min(std::max(upper + delta, start + minimumDuration), duration);
        const auto snap = catchAt(end, std::min(start + minimumDuration, duration), duration);
        if (snap) end = snap->time;
        return TimelineBandEdit{{start, end}, snap};
    }
    // A move keeps the length and clamps only the start. Range 2 … 5 moved by 2 in a clip of 6 s
    // becomes 3 … 6.
    const double length = std::min(upper - lower, duration);
    const double start = std::max(std::min(lower + delta, duration - length), 0.0);
    const double end = start + length;
    const auto startSnap = catchAt(start, 0, std::max(0.0, duration - length));
    // An end no earlier than the length keeps the start from going below 0 once the band is set
    // back from the caught point.
    const auto endSnap = catchAt(end, length, duration);
    // Either end may catch a point, and the closer catch decides. On a tie the start wins, as the
    // end must be nearer by more than 1e-7 s.
    if (endSnap && (!startSnap || std::abs(endSnap->time - end) < std::abs(startSnap->time - start) - 1e-7))
        return TimelineBandEdit{{endSnap->time - length, endSnap->time}, endSnap};
    if (startSnap) return TimelineBandEdit{{startSnap->time, startSnap->time + length}, startSnap};
    return TimelineBandEdit{{start, end}, std::nullopt};
}

int timelineBandEdge(const QRectF& band, double x) {
    // Each edge takes a quarter of the band, at most 7 points: 5 on a band of 20, 7 on one of 100.
    // At least half of the band is thus left for moving it.
    const double zone = std::min(band.width() * 0.25, 7.0);
    if (x - band.left() < zone) return -1;
    if (band.right() - x < zone) return 1;
    return 0;
}

std::optional<TimelineBandGesture> beginMaterialBandGesture(const Project& project, double scale,
                                                            std::size_t clipIndex, const Graphic& graphic,
                                                            int edge) {
    if (!graphic.ringTrack && !graphic.pitchTrack) return std::nullopt;
    const TimelineLayout layout(project, scale);
    if (clipIndex >= layout.clips().size()) return std::nullopt;
    const TimelineLayout::Clip& clip = layout.clips()[clipIndex];
    const auto local = materialTimeRange(graphic, *clip.segment, clip.fps);
    if (!local) return std::nullopt;
    // The material's range is relative to its clip; adding the clip's start puts it on the
    // timeline. Both ranges of the gesture begin equal, which is how the commit recognises a band
    // that never moved.
    const TimeRange range{clip.start + local->lower, clip.start + local->upper};
    return TimelineBandGesture{.segmentID = clip.segment->id,
                               .graphicID = graphic.id,
                               .originalRange = range,
                               .ownerOffset = clip.start,
                               .duration = clip.duration,
                               .edge = edge,
                               .range = range};
}

std::optional<MaterialBandUpdate>
updateMaterialBandGesture(const Project& project, const TimelineBandGesture& gesture, double dx, double scale,
                          const std::vector<TimelineSnapPoint>& points, bool duplicate) {
    const auto owner = ownerOf(project, gesture);
    if (!owner || !std::isfinite(scale) || !(scale > 0)) return std::nullopt;
    const double offset = gesture.ownerOffset;
    // The edit runs in clip time, where 0 and the clip's duration are the limits, so the range and
    // the snap points are both shifted back by the offset.
    const TimeRange local{gesture.originalRange.lower - offset, gesture.originalRange.upper - offset};
    std::vector<TimelineSnapPoint> shifted = points;
    for (TimelineSnapPoint& p : shifted)
        p.time -= offset;
    // The pointer's distance becomes seconds through the scale, and one source frame is the
    // shortest length a trim may leave.
    const auto edit =
        timelineBandEdit(local, dx / scale, gesture.edge, gesture.duration, shifted, scale, 1 / owner->rate);
    if (!edit) return std::nullopt;

    // Only the edge being dragged tells how far the gesture went; for a move both ends give the
    // same.
    const double moved = gesture.edge > 0 ? edit->range.upper - local.upper : edit->range.lower - local.lower;
    const std::int64_t frames = wholeFrames(moved * owner->rate);
    // This stays the result if the plan below is refused, so the band is then shown where it
    // started.
    TimeRange range = gesture.originalRange;
    if (duplicate) {
        // A copy has no span to plan: both ends shift by the same whole number of frames and the
        // length is kept.
        range = {range.lower + double(frames) / owner->rate, range.upper + double(frames) / owner->rate};
    } else if (const auto plan = TrackingTimelineEditing::plan(*owner->graphic, *owner->clip,
                                                               modeOf(gesture.edge), frames)) {
        // The last frame belongs to the span, hence the + 1. With an offset of 10, a clip starting
        // at frame 100 and a rate of 30, the span 130 … 159 becomes 11 … 12 s.
        const double s0 = double(owner->clip->startFrame);
        range = {offset + (double(plan->span.startFrame) - s0) / owner->rate,
                 offset + (double(plan->span.endFrame) - s0 + 1) / owner->rate};
    }
    std::optional<TimelineSnapPoint> snap = edit->snapPoint;
    if (snap) {
        snap->time += offset;
        // Whole frames can move the edge off the point it caught.
        const double reach = 0.51 / owner->rate;
        // Rounding moves an edge by half a frame at most, and 0.51 adds a little slack. If neither
        // edge is still that close, as when the plan limited the edit, the snap is dropped so no
        // marker shows beside the band.
        if (std::abs(range.lower - snap->time) > reach && std::abs(range.upper - snap->time) > reach)
            snap.reset();
    }
    return MaterialBandUpdate{range, snap};
}

std::optional<MaterialBandCommit> materialBandCommit(const Project& project,
                                                     const TimelineBandGesture& gesture) {
    if (gesture.range == gesture.originalRange) return std::nullopt;
    const auto clip = std::ranges::find(project.segments, gesture.segmentID, &Segment::id);
    if (clip == project.segments.end()) return std::nullopt;
    const Media* media = project.mediaFor(*clip);
    const double rate = (media ? media->fps : 0) * clip->speed;
    if (!std::isfinite(rate)) return std::nullopt;
    // The same edge as in the update is measured, and rounding removes the small error of the way
    // through seconds: 0.5 s at a rate of 60 gives 30 frames.
    const double moved = gesture.edge > 0 ? gesture.range.upper - gesture.originalRange.upper
                                          : gesture.range.lower - gesture.originalRange.lower;
    return MaterialBandCommit{modeOf(gesture.edge), wholeFrames(moved * rate)};
}

} // namespace zb
