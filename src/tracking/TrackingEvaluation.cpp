/*
 * Works out a tracked graphic's size at a frame, edits its size keys, and makes copies whose
 * values are fixed for one frame. evaluatedTrackingGraphic resolves the sizes through trackingSize
 * and leaves the tracks in place; frozenTrackingGraphic builds on it for most kinds, puts the
 * tracked positions into points and then strips what could move the copy again. Only
 * setTrackingSize changes the graphic it is given, and only after its checks have passed.
 */
#include "tracking/TrackingEvaluation.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <utility>

namespace zb {

double trackingSize(const Graphic& graphic, double sourceFrame) {
    if (!graphic.trackingSizeKeys || graphic.trackingSizeKeys->empty()) return graphic.size;
    const std::vector<TrackingSizeKey>& keys = *graphic.trackingSizeKeys;
    // A frame that is not a number has no place between keys; show the size the material starts with.
    if (std::isnan(sourceFrame) || sourceFrame <= static_cast<double>(keys.front().frame))
        return keys.front().size;
    if (sourceFrame >= static_cast<double>(keys.back().frame)) return keys.back().size;
    // The early returns leave a frame after the first key and before the last, so a key is found
    // and has one before it. Keys of 1.0 at 100 and 2.0 at 200 give 1.5 at frame 150. This needs
    // the keys sorted by frame.
    const auto upper =
        std::ranges::lower_bound(keys, sourceFrame, std::less<>{},
                                 [](const TrackingSizeKey& k) { return static_cast<double>(k.frame); });
    const TrackingSizeKey& b = *upper;
    const TrackingSizeKey& a = *std::prev(upper);
    if (a.frame == b.frame) return a.size;
    const double t = (sourceFrame - static_cast<double>(a.frame)) / static_cast<double>(b.frame - a.frame);
    return a.size + t * (b.size - a.size);
}

bool setTrackingSize(Graphic& graphic, std::int64_t frame, double size) {
    if (!graphic.isManualTracking() || !std::isfinite(size) || size < 0.2 || size > 4) return false;
    std::optional<std::int64_t> first, last;
    // The allowed range spans all tracks together: the earliest first sample to the latest
    // requested end. A track without samples can still extend the end, but if none has a sample
    // the edit is refused.
    for (const RingTrack& track : graphic.tracks()) {
        if (!track.samples.empty())
            first = std::min(first.value_or(track.samples.front().frame), track.samples.front().frame);
        last = std::max(last.value_or(track.requestedEnd), track.requestedEnd);
    }
    if (!first || frame < *first || frame > *last) return false;

    // Edited as a local list, so the refusal for too many keys leaves the graphic unchanged.
    std::vector<TrackingSizeKey> keys;
    if (graphic.trackingSizeKeys && !graphic.trackingSizeKeys->empty())
        keys = *graphic.trackingSizeKeys;
    else
        keys.push_back({*first, graphic.size});
    std::erase_if(keys, [&](const TrackingSizeKey& key) { return key.frame == frame; });
    keys.push_back({frame, size});
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.frame < b.frame; });
    if (keys.size() > maxTrackingSizeKeys) return false;
    graphic.trackingSizeKeys = std::move(keys);
    return true;
}

Graphic evaluatedTrackingGraphic(const Graphic& graphic, std::int64_t frame) {
    Graphic copy = graphic;
    copy.size = trackingSize(graphic, static_cast<double>(frame));
    if (isTeamRingMaterial(graphic.kind)) {
        std::vector<double> sizes;
        for (std::int64_t i = 0; i < graphic.teamRingCount(); ++i)
            sizes.push_back(graphic.teamRingScale(i, static_cast<double>(frame)));
        // The sizes were read from the original at this frame. The keys go, so the fixed values
        // are what the copy has left.
        copy.teamRingSizes = std::move(sizes);
        copy.teamRingSizeKeys.reset();
    }
    // The light grows and shrinks with the material. A stored size of 0 gives no usable ratio;
    // the light then keeps its stored dimensions.
    const double ratio = copy.size / graphic.size;
    // A size that goes from 1 to 1.5 widens a light of 0.2 to 0.3.
    if (std::isfinite(ratio)) {
        if (copy.lightWidth) *copy.lightWidth *= ratio;
        if (copy.lightHeight) *copy.lightHeight *= ratio;
    }
    return copy;
}

std::optional<Graphic> frozenTrackingGraphic(const Graphic& graphic, std::int64_t frame) {
    const std::vector<RingTrack> tracks = graphic.tracks();
    if (tracks.empty() || graphic.kind == GraphicKind::ghostReplay || graphic.kind == GraphicKind::trail)
        return std::nullopt;

    Graphic copy;
    if (isTeamRingMaterial(graphic.kind)) {
        copy = graphic.renderedTeamRing(frame);
    } else if (isTwoPointTracking(graphic.kind)) {
        copy = graphic.renderedTwoPointTracking(frame);
    } else {
        copy = evaluatedTrackingGraphic(graphic, frame);
        // Rebuilt from the tracks. One without a position at this frame adds no point, which the
        // count below then notices.
        copy.points.clear();
        for (const RingTrack& track : tracks)
            if (auto p = track.position(frame)) copy.points.push_back(*p);
    }
    // A material whose player is not on the pitch at this frame has nothing to show on the freeze.
    if (std::cmp_less(copy.points.size(), minimumPoints(graphic.kind))) return std::nullopt;

    if (graphic.kind == GraphicKind::spotlight) {
        // Moved into the points, because trackedLightOffset is cleared below.
        const Point offset = graphic.lightVisualOffset();
        for (Point& p : copy.points) {
            p.x += offset.x;
            p.y += offset.y;
        }
    }

    // Positions and sizes are already fixed in the copy; tracks or keys left here could change
    // them again at another frame.
    copy.ringTrack.reset();
    copy.teamTracks.reset();
    copy.trackingSizeKeys.reset();
    copy.teamRingSizeKeys.reset();
    copy.trackedLightOffset.reset();
    copy.trailEnabled = false;
    copy.entranceEnabled = false;
    return copy;
}

} // namespace zb
