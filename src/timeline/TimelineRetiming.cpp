// Re-timing a pasted tracked material: its tracks, pitch polygons and size keys count source
// frames of the clip it was copied from; on the destination clip they are rebuilt in that clip's
// frames so that the material plays at the same pace on the timeline and stays inside the clip.

#include "timeline/TimelineClipboardPayload.h"

#include "tracking/TrackingEvaluation.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace zb {

namespace {

using ClipboardError = TimelineClipboardPayload::ClipboardError;
using Retiming = TimelineClipboardPayload::Retiming;

// Does not return; the exception ends the whole paste, so no partly retimed track gets out.
[[noreturn]] void refuse(ClipboardError::Case c) {
    throw ClipboardError(c);
}

// In frames. Window ends come from a division and can miss a whole frame by a rounding error;
// within this distance they count as that frame.
constexpr double sameFrameTolerance = 0.0000001;

// Source frames ↔ destination frames of one paste.
struct FrameMap {
    // Held by reference, so the map must not outlive the timing it was made from. It is declared
    // before `ratio`, whose initializer reads it.
    const Retiming& timing;
    // Destination frames per source frame: rates of 50 and 25 give 0.5, so every second source
    // frame falls on a whole step.
    double ratio = timing.targetRate / timing.sourceRate;

    // The source anchor lands exactly on the destination anchor and distances from it are scaled:
    // with anchors 100 and 200 and ratio 0.5, frame 110 becomes 205. The result may be fractional.
    double destination(double s) const {
        return timing.destinationAnchor + (s - static_cast<double>(timing.sourceAnchor)) * ratio;
    }
    // The inverse of destination(), used to carry the limits of the destination clip back into
    // source frames.
    double source(double d) const {
        return static_cast<double>(timing.sourceAnchor) + (d - timing.destinationAnchor) / ratio;
    }
    // The whole destination frame of source frame `s`, when it lies inside the destination clip.
    std::optional<std::int64_t> landing(double s) const {
        const double n = nearestFrame(destination(s));
        // The range is tested on the double, before the cast, so a huge or NaN value never reaches
        // the integer conversion.
        if (!std::isfinite(n) || n < static_cast<double>(timing.targetSegment.startFrame) ||
            n > static_cast<double>(timing.targetSegment.endFrame - 1))
            return std::nullopt;
        return static_cast<std::int64_t>(n);
    }
    // The destination end frame of a track whose source end is `requestedEnd`, within the
    // destination clip and never before `lastFrame`.
    std::int64_t requestedEnd(std::int64_t requestedEnd, std::int64_t lastFrame) const {
        // The source end is first limited to the last frame of the source clip, as a track may ask
        // for more than the copied clip shows.
        const double q =
            destination(static_cast<double>(std::min(timing.sourceSegment.endFrame - 1, requestedEnd)));
        if (!std::isfinite(q)) refuse(ClipboardError::Case::invalid);
        const double n = std::clamp(nearestFrame(q), static_cast<double>(timing.targetSegment.startFrame),
                                    static_cast<double>(timing.targetSegment.endFrame - 1));
        // Rounding or the clamp can put the end before the last sample that was kept. With n = 228
        // and lastFrame = 230 the result is 230, so the track does not end before its own samples.
        return std::max(static_cast<std::int64_t>(n), lastFrame);
    }
};

// Both ends are inclusive, in source frames and possibly fractional.
struct Window {
    double lo = 0;
    double hi = 0;
};

// The source frames of a track that may be pasted: inside its samples, inside the source clip,
// and mapping into the destination clip.
Window window(const FrameMap& map, std::int64_t firstSample, std::int64_t lastSample) {
    // Written in negated form so that a NaN ratio is refused too. It comes first because the
    // bounds below divide by the ratio.
    if (!(std::isfinite(map.ratio) && map.ratio > 0)) refuse(ClipboardError::Case::invalid);
    const Segment& s = map.timing.sourceSegment;
    const Segment& d = map.timing.targetSegment;
    // The latest of the starts and the earliest of the ends. With a source clip of 100 to 199,
    // samples from 120 to 180 and a destination clip that maps back to 90 to 150, the window is
    // 120 to 150.
    const Window w{
        std::max({static_cast<double>(s.startFrame), static_cast<double>(firstSample),
                  map.source(static_cast<double>(d.startFrame))}),
        std::min({static_cast<double>(s.endFrame - 1), static_cast<double>(lastSample),
                  map.source(static_cast<double>(d.endFrame - 1))}),
    };
    // A window of a single frame is allowed; only an empty one is refused.
    if (!std::isfinite(w.lo) || !std::isfinite(w.hi) || w.hi < w.lo)
        refuse(ClipboardError::Case::outsideClip);
    return w;
}

// Sample frames within the window, the window's ends, and any extra frames, ascending.
template <class Samples>
std::vector<double> evaluationFrames(const Samples& samples, const Window& w,
                                     const std::vector<double>& extra = {}) {
    // The window's ends are always included, so a track cut between two samples still begins and
    // ends at the cut.
    std::vector<double> frames{w.lo, w.hi};
    for (const auto& s : samples)
        if (double f = static_cast<double>(s.frame); f >= w.lo && f <= w.hi) frames.push_back(f);
    for (double f : extra)
        if (f >= w.lo && f <= w.hi) frames.push_back(f);
    // unique drops only equal neighbours, hence the sort. Frames that differ by a tiny amount both
    // remain, and callers merge them when they land on the same destination frame.
    std::ranges::sort(frames);
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return frames;
}

// The index of the first element whose frame is at least x, never past the last.
template <class Samples> std::size_t firstAtOrAfter(const Samples& samples, double x) {
    // A binary search, so the samples must be in ascending frame order. They must also not be
    // empty, or the size minus one below would wrap around.
    const auto it =
        std::ranges::lower_bound(samples, x, {}, [](const auto& s) { return static_cast<double>(s.frame); });
    return std::min(static_cast<std::size_t>(it - samples.begin()), samples.size() - 1);
}

// Appends a sample at `frame`, or replaces the last one when it has that frame already.
template <class Sample> Sample& put(std::vector<Sample>& samples, std::int64_t frame) {
    // Only the last sample is compared, so callers must add frames in ascending order. The caller
    // fills in the rest of the sample through the returned reference.
    if (samples.empty() || samples.back().frame != frame) samples.push_back(Sample{});
    samples.back().frame = frame;
    return samples.back();
}

double unitCoordinate(double v) {
    // NaN would pass through clamp, so it becomes 0; other values are limited to 0 to 1.
    return std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0);
}

// For tracks with keys set by hand. The caller has checked that there are samples and that
// manualKeys is set.
RingTrack retimeManual(const RingTrack& track, const FrameMap& map) {
    const Window w = window(map, track.samples.front().frame, track.samples.back().frame);
    // Positions at the cuts are interpolated with no breaks given, so every gap between samples is
    // bridged.
    const auto start = TimelineClipboardPayload::rawPoint(track, w.lo, {});
    const auto end = TimelineClipboardPayload::rawPoint(track, w.hi, {});
    if (!start || !end) refuse(ClipboardError::Case::invalid);
    const Segment& d = map.timing.targetSegment;
    // Both ends are finite here; clamping them into the clip keeps the conversions exact.
    const double first = std::max(nearestFrame(map.destination(w.lo)), static_cast<double>(d.startFrame));
    const double last = std::min(nearestFrame(map.destination(w.hi)), static_cast<double>(d.endFrame - 1));
    if (last < first) refuse(ClipboardError::Case::outsideClip);
    const auto firstFrame = static_cast<std::int64_t>(first);
    const auto lastFrame = static_cast<std::int64_t>(last);

    // The track needs a key at its first frame even if none was set there, so the interpolated
    // start serves as one. A real key landing on the same frame replaces its position.
    std::vector<RingTrackSample> keys{{firstFrame, *start, std::nullopt}};
    for (const RingTrackSample& key : *track.manualKeys) {
        const auto f = static_cast<double>(key.frame);
        if (f < w.lo || f > w.hi) continue;
        const double n = nearestFrame(map.destination(f));
        // When slower rates squeeze keys together, the later one wins: with ratio 0.25 and both
        // anchors at 0, keys at 12 and 13 both land on 3.
        if (n >= first && n <= last) put(keys, static_cast<std::int64_t>(n)).foot = key.foot;
    }
    // The track was still moving towards a key beyond the cut, so the position reached at the cut
    // becomes the last key. If no key follows, the last one simply holds.
    if (!track.manualKeys->empty() && static_cast<double>(track.manualKeys->back().frame) > w.hi)
        put(keys, lastFrame).foot = *end;

    RingTrack out;
    out.samples = keys;
    // The samples must reach lastFrame, so the last position is repeated there. This extra sample
    // is not a key and stays out of manualKeys.
    if (keys.back().frame < lastFrame) out.samples.push_back({lastFrame, keys.back().foot, std::nullopt});
    out.requestedEnd = lastFrame;
    out.manualKeys = std::move(keys);
    if (!out.valid()) refuse(ClipboardError::Case::invalid);
    return out;
}

} // namespace

std::optional<Point> TimelineClipboardPayload::rawPoint(const RingTrack& track, double frame,
                                                        const std::set<std::int64_t>& breaks) {
    const auto& s = track.samples;
    // The negated comparison also turns a NaN frame away.
    if (s.empty() || !(frame >= static_cast<double>(s.front().frame)) ||
        frame > static_cast<double>(s.back().frame))
        return std::nullopt;
    const std::size_t w = firstAtOrAfter(s, frame);
    // Checked before the breaks, so the sample that resumes the track after a gap still has a
    // position.
    if (std::abs(frame - static_cast<double>(s[w].frame)) < sameFrameTolerance) return s[w].foot;
    if (w == 0 || breaks.contains(s[w].frame)) return std::nullopt; // a gap is not bridged
    const double a = static_cast<double>(s[w - 1].frame);
    // Linear between the neighbours: for samples at 10 and 20, frame 12.5 lies at 0.25 of the way.
    return lerp(s[w - 1].foot, s[w].foot, (frame - a) / (static_cast<double>(s[w].frame) - a));
}

// The `foot` of these keys is an offset from the raw track, not a position. With offsets 0 at
// frame 10 and 0.1 at frame 20, a raw x of 0.4 at frame 15 becomes 0.45.
Point TimelineClipboardPayload::correctedPoint(const std::vector<RingTrackSample>& keys, double frame,
                                               Point raw) {
    const std::size_t w = firstAtOrAfter(keys, frame);
    const std::size_t p = w == 0 ? 0 : w - 1;
    const double fp = static_cast<double>(keys[p].frame);
    const double fw = static_cast<double>(keys[w].frame);
    // With both indexes on one key the division would be by zero, so that key's offset is used as
    // it is.
    const double m =
        keys[p].frame == keys[w].frame ? 0 : (frame - fp) / (fw - fp); // extrapolates past the last
    const Point offset = lerp(keys[p].foot, keys[w].foot, m);
    return {unitCoordinate(raw.x + offset.x), unitCoordinate(raw.y + offset.y)};
}

std::optional<std::vector<Point>> TimelineClipboardPayload::pitchPoints(const PitchSpaceTrack& track,
                                                                        double frame) {
    const auto& s = track.samples;
    if (s.empty() || !(frame >= static_cast<double>(s.front().frame)) ||
        frame > static_cast<double>(s.back().frame))
        return std::nullopt;
    const std::size_t w = firstAtOrAfter(s, frame);
    // The frame is that of the first sample, which has no predecessor to interpolate from.
    if (w == 0) return s[0].points;
    const double a = static_cast<double>(s[w - 1].frame);
    const double t = (frame - a) / (static_cast<double>(s[w].frame) - a);
    std::vector<Point> points;
    // Points are paired by index; if the two polygons differ in length, the surplus points of the
    // longer one are dropped.
    const std::size_t n = std::min(s[w - 1].points.size(), s[w].points.size());
    points.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        points.push_back(lerp(s[w - 1].points[i], s[w].points[i], t));
    return points;
}

// Evaluates the source track at chosen frames, moves each result to its destination frame and
// rebuilds samples, corrections and breaks from those entries. Tracks with manual keys take their
// own path.
RingTrack TimelineClipboardPayload::retime(const RingTrack& track, const Retiming& timing, bool sameMedia) {
    const FrameMap map{timing};
    if (track.samples.empty()) refuse(ClipboardError::Case::invalid);
    if (track.manualKeys) return retimeManual(track, map);

    // Corrections may lie between samples. Adding their frames to the evaluation keeps the full
    // correction at its peak, which interpolation between the neighbouring samples could miss.
    std::vector<double> correctionFrames;
    if (track.corrections)
        for (const RingTrackSample& c : *track.corrections)
            correctionFrames.push_back(static_cast<double>(c.frame));
    const Window w = window(map, track.samples.front().frame, track.samples.back().frame);
    const std::vector<double> frames = evaluationFrames(track.samples, w, correctionFrames);
    const std::set<std::int64_t> breaks =
        track.breaks ? std::set<std::int64_t>(track.breaks->begin(), track.breaks->end())
                     : std::set<std::int64_t>{};

    // Corrections become offsets from the raw track, faded to nothing at the first and last
    // sample, so every pasted sample between them carries its share of the correction.
    std::map<std::int64_t, Point> offsets{{track.samples.front().frame, {}},
                                          {track.samples.back().frame, {}}};
    // A correction in a gap or outside the samples has no raw position to differ from and is
    // skipped. One on the first or last sample replaces the zero offset there.
    if (track.corrections)
        for (const RingTrackSample& c : *track.corrections)
            if (const auto raw = rawPoint(track, static_cast<double>(c.frame), breaks))
                offsets[c.frame] = {c.foot.x - raw->x, c.foot.y - raw->y};
    std::vector<RingTrackSample> keys;
    keys.reserve(offsets.size());
    // The map hands the offsets out in ascending frame order, which the search in correctedPoint
    // needs.
    for (const auto& [frame, offset] : offsets)
        keys.push_back({frame, offset, std::nullopt});

    // One kept frame. `source` keeps the fractional source frame, needed later to pick the body
    // box and to tell whether the track's end was reached.
    struct Entry {
        std::int64_t frame;
        Point raw;
        Point corrected;
        double source;
    };
    std::vector<Entry> entries;
    std::set<std::int64_t> newBreaks;
    // Breaks and frames both ascend, so one pass with this iterator meets each break at most once.
    auto nextBreak = breaks.begin();
    std::optional<double> previous;
    for (const double u : frames) {
        const auto raw = rawPoint(track, u, breaks);
        // A frame inside a gap, such as a window end that falls there, yields no sample.
        if (!raw) continue;
        const Point corrected = correctedPoint(keys, u, *raw);
        const auto n = map.landing(u);
        if (!n) continue;
        // A source break after the previous kept frame resumes the track at this frame; breaks
        // before the first kept frame have nothing to resume from.
        for (; nextBreak != breaks.end() && static_cast<double>(*nextBreak) <= u; ++nextBreak)
            if (previous && static_cast<double>(*nextBreak) > *previous) newBreaks.insert(*n);
        // Two source frames can round to one destination frame; the later one replaces the
        // earlier, so frames in the result stay strictly ascending.
        if (!entries.empty() && entries.back().frame == *n)
            entries.back() = {*n, *raw, corrected, u};
        else
            entries.push_back({*n, *raw, corrected, u});
        // Set only after a frame is kept, so a break next to skipped frames is still measured from
        // the last sample that exists.
        previous = u;
    }
    if (entries.empty()) refuse(ClipboardError::Case::outsideClip);

    const auto& samples = track.samples;
    const double lastSample = static_cast<double>(samples.back().frame);
    RingTrack out;
    out.samples.reserve(entries.size());
    std::vector<RingTrackSample> corrections;
    for (const Entry& e : entries) {
        // The sample stores the raw position; the corrected one goes into a separate list, and
        // only where it differs.
        RingTrackSample& sample = out.samples.emplace_back(RingTrackSample{e.frame, e.raw, std::nullopt});
        // Body boxes describe the picture at a source frame, so they are carried over only within
        // the same media file.
        if (sameMedia) {
            const std::size_t at = firstAtOrAfter(samples, e.source);
            const std::size_t before = at == 0 ? 0 : at - 1;
            // The nearer sample gives its box; at equal distance the later one does.
            const bool earlier = std::abs(static_cast<double>(samples[before].frame) - e.source) <
                                 std::abs(static_cast<double>(samples[at].frame) - e.source);
            sample.bodyBox = samples[earlier ? before : at].bodyBox;
        }
        if (e.corrected != e.raw) corrections.push_back({e.frame, e.corrected, std::nullopt});
    }
    const Entry& last = entries.back();
    out.requestedEnd = map.requestedEnd(track.requestedEnd, last.frame);
    // A track cut before its last sample did not get lost within the pasted part, so the flag is
    // dropped.
    out.lost = track.lost && last.source >= lastSample;
    // Merging can move a break onto the first kept frame, where no earlier sample is left to break
    // from.
    newBreaks.erase(entries.front().frame);
    if (!newBreaks.empty()) out.breaks = std::vector<std::int64_t>(newBreaks.begin(), newBreaks.end());
    if (!corrections.empty()) out.corrections = std::move(corrections);
    // Kept only if the paste ends on the same frame number of the same media and really reached
    // the source's last sample.
    if (sameMedia && last.frame == samples.back().frame && std::abs(last.source - lastSample) < 0.000001)
        out.lastBox = track.lastBox;
    if (!out.valid()) refuse(ClipboardError::Case::invalid);
    return out;
}

// The counterpart of retime() for polygons, without breaks or corrections: each evaluated polygon
// is moved to its destination frame.
PitchSpaceTrack TimelineClipboardPayload::retimePitch(const PitchSpaceTrack& track, const Retiming& timing) {
    const FrameMap map{timing};
    if (track.samples.empty()) refuse(ClipboardError::Case::invalid);
    const Window w = window(map, track.samples.front().frame, track.samples.back().frame);
    PitchSpaceTrack out;
    for (const double x : evaluationFrames(track.samples, w)) {
        auto points = pitchPoints(track, x);
        if (!points) refuse(ClipboardError::Case::invalid);
        const auto n = map.landing(x);
        if (!n) continue;
        // If two evaluated frames land together, put() returns the existing sample and the later
        // polygon overwrites the earlier.
        put(out.samples.edit(), *n).points = std::move(*points);
    }
    if (out.samples.empty()) refuse(ClipboardError::Case::outsideClip);
    out.requestedEnd = map.requestedEnd(track.requestedEnd, out.samples.back().frame);
    // As with ring tracks, the flag survives only when the window reaches the last source sample.
    out.lost = track.lost && w.hi >= static_cast<double>(track.samples.back().frame);
    if (!out.valid()) refuse(ClipboardError::Case::invalid);
    return out;
}

// `graphic` still has its keys in source frames, while `tracks` must already be retimed; their
// extent in destination frames decides which keys are kept.
std::vector<TrackingSizeKey> TimelineClipboardPayload::retimeSizes(const Graphic& graphic,
                                                                   const std::vector<RingTrack>& tracks,
                                                                   const Retiming& timing) {
    const FrameMap map{timing};
    std::optional<std::int64_t> first;
    std::optional<std::int64_t> last;
    for (const RingTrack& t : tracks) {
        if (!t.samples.empty())
            first = std::min(first.value_or(t.samples.front().frame), t.samples.front().frame);
        // The end comes from requestedEnd, not from the last sample, so the sizes cover the whole
        // span the tracks ask for.
        last = std::max(last.value_or(t.requestedEnd), t.requestedEnd);
    }
    // `first` is tested before `last` is read, so an empty list of tracks is refused without
    // touching an unset value.
    if (!first || *last < *first) refuse(ClipboardError::Case::invalid);

    // The sizes at both ends are evaluated from the copied keys, so the curve stays continuous.
    std::map<std::int64_t, double> keys{
        {*first, trackingSize(graphic, map.source(static_cast<double>(*first)))},
        {*last, trackingSize(graphic, map.source(static_cast<double>(*last)))},
    };
    if (graphic.trackingSizeKeys)
        for (const TrackingSizeKey& key : *graphic.trackingSizeKeys) {
            const double at = map.destination(static_cast<double>(key.frame));
            if (!std::isfinite(at)) refuse(ClipboardError::Case::invalid);
            // A key must lie within half a frame of the range and round into it. With a range
            // starting at 200, a key at 199.6 is kept as 200 and one at 199.4 is dropped. A key on
            // an end frame replaces the evaluated size.
            const double n = nearestFrame(at);
            if (at >= static_cast<double>(*first) - 0.5 && at <= static_cast<double>(*last) + 0.5 &&
                n >= static_cast<double>(*first) && n <= static_cast<double>(*last))
                keys[static_cast<std::int64_t>(n)] = key.size;
        }
    // The map has already removed duplicates and sorted by frame, so the list comes out ascending
    // with one size per frame.
    std::vector<TrackingSizeKey> out;
    out.reserve(keys.size());
    for (const auto& [frame, size] : keys)
        out.push_back({frame, size});
    return out;
}

} // namespace zb
