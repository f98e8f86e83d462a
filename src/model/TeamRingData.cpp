/*
 * Keeps the per-member data of ring graphics in step: positions, tracks, colours, fixed sizes and
 * size keys all use the same member index, with `ringTrack` as member 0 and `teamTracks` following
 * it. Editing methods check their input first, pad shorter lists to the member count, then change
 * every list together. Rendering methods leave the graphic alone and return a copy whose lists
 * hold the values for one frame. Stored lists may be shorter than the member count or absent, so
 * readers fall back to defaults.
 */
#include "model/Graphic.h"

#include "rings/RingPalette.h"
#include "tracking/TrackingEvaluation.h"

#include <algorithm>
#include <cmath>

namespace zb {

namespace {

// Limit on the keys of one member; `setTeamRingScale` drops an edit that would exceed it.
constexpr std::size_t kMaxSizeKeys = 100'000;

// Presence alone decides; what the keys hold is not looked at.
bool isManual(const RingTrack& track) {
    return track.manualKeys.has_value();
}

// `Graphic::tracks` without copying the samples.
std::vector<const RingTrack*> trackRefs(const Graphic& g) {
    // The pointers lead into `g`, so they hold only until its tracks are changed. The position in
    // the list is the member index.
    std::vector<const RingTrack*> tracks;
    if (g.ringTrack) tracks.push_back(&*g.ringTrack);
    if (g.teamTracks)
        for (const auto& track : *g.teamTracks)
            tracks.push_back(&track);
    return tracks;
}

// An engaged but empty `teamTracks` counts as no tracks; `setTracks` leaves one behind when a
// single track remains.
bool hasTracks(const Graphic& g) {
    return g.ringTrack || (g.teamTracks && !g.teamTracks->empty());
}

bool isMemberKind(GraphicKind kind) {
    return kind == GraphicKind::teamRing || kind == GraphicKind::manToMan;
}

// The colour of a member that has none of its own.
RGB defaultMemberColor(const Graphic& g, std::int64_t member) {
    // The tint wins over the kind's own colours. Without it, member 0 of a man-to-man pair is
    // white and any other member red.
    if (g.ringTintRGB) return *g.ringTintRGB;
    if (g.kind == GraphicKind::manToMan) return member == 0 ? RGB{1, 1, 1} : RGB{1, 0.12, 0.08};
    return RingPalette::sourceRGB(g.ringStyle, g.movie);
}

// Only ever lengthens: a list already at or beyond `count` stays as it is. `fill` receives the
// index being filled, so a default can depend on the member.
template <class T, class Fill> void padTo(std::vector<T>& values, std::int64_t count, Fill fill) {
    for (auto k = static_cast<std::int64_t>(values.size()); k < count; ++k)
        values.push_back(fill(k));
}

std::vector<RGB> paddedColors(const Graphic& g, std::int64_t count) {
    auto colors = g.memberRingColors.value_or(std::vector<RGB>{});
    padTo(colors, count, [&](std::int64_t k) { return defaultMemberColor(g, k); });
    return colors;
}

std::vector<double> paddedSizes(const Graphic& g, std::int64_t count) {
    auto sizes = g.teamRingSizes.value_or(std::vector<double>{});
    padTo(sizes, count, [](std::int64_t) { return 1.0; });
    return sizes;
}

std::vector<std::vector<TrackingSizeKey>> paddedSizeKeys(const Graphic& g, std::int64_t count) {
    auto keys = g.teamRingSizeKeys.value_or(std::vector<std::vector<TrackingSizeKey>>{});
    padTo(keys, count, [](std::int64_t) { return std::vector<TrackingSizeKey>{}; });
    return keys;
}

// Member size keys are stored only while some member has keys.
std::optional<std::vector<std::vector<TrackingSizeKey>>>
storedSizeKeys(std::vector<std::vector<TrackingSizeKey>> keys) {
    const bool any = std::any_of(keys.begin(), keys.end(), [](const auto& list) { return !list.empty(); });
    if (!any) return std::nullopt;
    return keys;
}

// Where a tracked member is drawn when its track is not evaluated: the stored point, else the
// start of its track, else `fallback`.
Point storedPosition(const Graphic& g, std::size_t member, const RingTrack& track, Point fallback) {
    // Stored points may be fewer than tracks: with one point and two tracks, member 1 takes the
    // foot of its first sample.
    if (member < g.points.size()) return g.points[member];
    if (!track.samples.empty()) return track.samples.front().foot;
    return fallback;
}

// `tracks` must not be empty. The first is copied out before the others are moved, and the order
// keeps member indices unchanged.
void setTracks(Graphic& g, std::vector<RingTrack> tracks) {
    g.ringTrack = tracks.front();
    g.teamTracks = std::vector<RingTrack>(std::make_move_iterator(tracks.begin() + 1),
                                          std::make_move_iterator(tracks.end()));
}

// The material's size keys limited to the frames its remaining tracks cover, with keys added at
// both ends so that the size there stays what it was.
std::vector<TrackingSizeKey> clippedSizeKeys(const Graphic& before, const std::vector<RingTrack>& remaining) {
    // Needs `before.trackingSizeKeys` to be set. Example: keys at 0, 40 and 90 with remaining
    // tracks covering 10 to 50 keep only 40, then gain keys at 10 and 50 with the sizes `before`
    // had there.
    const auto& keys = *before.trackingSizeKeys;
    std::optional<std::int64_t> first;
    std::optional<std::int64_t> last;
    for (const auto& track : remaining) {
        if (!track.samples.empty())
            first = std::min(first.value_or(track.samples.front().frame), track.samples.front().frame);
        last = std::max(last.value_or(track.requestedEnd), track.requestedEnd);
    }
    // Without a start or an end there is no range to clip to, so the keys stay whole.
    if (!first || !last) return keys;
    std::vector<TrackingSizeKey> kept;
    for (const auto& key : keys)
        if (key.frame >= *first && key.frame <= *last) kept.push_back(key);
    // Also guarantees that `kept` has an entry, which the `back()` below relies on. When first and
    // last are the same frame, one key serves both ends.
    if (kept.empty() || kept.front().frame != *first)
        kept.insert(kept.begin(), {*first, trackingSize(before, static_cast<double>(*first))});
    if (kept.back().frame != *last) kept.push_back({*last, trackingSize(before, static_cast<double>(*last))});
    return kept;
}

} // namespace

bool Graphic::isManualTracking() const {
    // The first track speaks for all, because `appendTeamRing` refuses to mix manual and automatic
    // tracks.
    return ringTrack && isManual(*ringTrack);
}

std::int64_t Graphic::teamRingCount() const {
    if (!isMemberKind(kind)) return 0;
    // Tracks take precedence: the number of points matters only while there are no tracks at all.
    const std::size_t trackCount = (ringTrack ? 1 : 0) + (teamTracks ? teamTracks->size() : 0);
    return static_cast<std::int64_t>(trackCount > 0 ? trackCount : points.size());
}

RGB Graphic::memberRingColor(std::int64_t member) const {
    if (memberRingColors && member >= 0 && member < static_cast<std::int64_t>(memberRingColors->size()))
        return (*memberRingColors)[static_cast<std::size_t>(member)];
    return defaultMemberColor(*this, member);
}

// Size keys win over the fixed size, but only when a frame is given; without one the fixed size,
// or 1 if none is stored, is returned. The keys must be sorted by frame.
double Graphic::teamRingScale(std::int64_t member, std::optional<double> sourceFrame) const {
    // A negative member would wrap to a huge index in the cast below, so `index` is used only
    // after this check.
    const bool inside = member >= 0;
    const auto index = static_cast<std::size_t>(member);
    const double fixed =
        inside && teamRingSizes && index < teamRingSizes->size() ? (*teamRingSizes)[index] : 1.0;
    if (!sourceFrame || !inside || !teamRingSizeKeys || index >= teamRingSizeKeys->size()) return fixed;
    const auto& keys = (*teamRingSizeKeys)[index];
    if (keys.empty()) return fixed;
    const double t = *sourceFrame;
    // Written so that a frame that is not a number takes the first key.
    if (!(t > static_cast<double>(keys.front().frame))) return keys.front().size;
    if (t >= static_cast<double>(keys.back().frame)) return keys.back().size;
    // Here `t` lies after the first key and before the last, so the search finds neither the
    // beginning nor the end and `end - 1` is valid.
    const auto end =
        std::lower_bound(keys.begin(), keys.end(), t, [](const TrackingSizeKey& key, double frame) {
            return static_cast<double>(key.frame) < frame;
        });
    const auto& next = *end;
    const auto& previous = *(end - 1);
    if (next.frame == previous.frame) return previous.size;
    // Linear between neighbours: keys of size 1 at frame 10 and size 2 at frame 20 give 1.5 at
    // frame 15.
    return previous.size + (next.size - previous.size) * (t - static_cast<double>(previous.frame)) /
                               static_cast<double>(next.frame - previous.frame);
}

// Members without a position at this frame are left out and the rest close up. If member 1 of
// three is missing, members 0 and 2 become entries 0 and 1 of points, sizes and colours alike.
Graphic Graphic::renderedTeamRing(std::int64_t frame) const {
    Graphic copy = evaluatedTrackingGraphic(*this, frame);
    if (!isMemberKind(kind) || !hasTracks(*this)) return copy;
    const auto tracks = trackRefs(*this);
    std::vector<Point> positions;
    std::vector<double> sizes;
    std::vector<RGB> colors;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const auto position = tracks[i]->position(frame);
        if (!position) continue;
        const auto member = static_cast<std::int64_t>(i);
        positions.push_back(*position);
        sizes.push_back(teamRingScale(member, static_cast<double>(frame)));
        colors.push_back(memberRingColor(member));
    }
    // Colours follow the visible members; without stored colours a team ring keeps drawing its
    // default, while a man-to-man pair always needs its two distinct colours.
    if (kind == GraphicKind::manToMan || memberRingColors) copy.memberRingColors = colors;
    const bool someMissing = positions.size() < tracks.size();
    copy.points = std::move(positions);
    copy.teamRingSizes = std::move(sizes);
    // The keys are already worked into `sizes`, and their indices would no longer match the
    // closed-up members.
    copy.teamRingSizeKeys.reset();
    if (someMissing) {
        copy.teamLine = false;
        copy.teamFill = false;
    }
    return copy;
}

// Every refusal comes before the first change, so a false result leaves the graphic untouched.
bool Graphic::appendTeamRing(Point point, std::optional<RingTrack> track) {
    const std::int64_t n = teamRingCount();
    if (kind != GraphicKind::teamRing || n >= maxTeamRingMembers) return false;
    const bool tracked = hasTracks(*this);
    // Tracked members must lie within 0 to 1; untracked ones may lie outside it, from -3 to 3.
    const ClosedRange bounds = track || tracked ? ClosedRange{0, 1} : ClosedRange{-3, 3};
    if (!GraphicCoordinates::contains(point, bounds)) return false;
    // Every member is tracked, or none is.
    if (tracked && !track) return false;
    // A track can start a graphic without members, but cannot join members that have only points.
    if (track && n > 0 && !tracked) return false;
    if (track) {
        if (!track->valid()) return false;
        // Manual and automatic tracks are edited differently; one material holds one sort.
        if (tracked && isManual(*track) != isManualTracking()) return false;
    }

    // Colours are extended only if some are stored; otherwise the new member simply takes its
    // default when read.
    if (memberRingColors) {
        auto colors = paddedColors(*this, n);
        colors.push_back(defaultMemberColor(*this, n));
        memberRingColors = std::move(colors);
    }
    auto sizes = paddedSizes(*this, n);
    sizes.push_back(1.0);
    teamRingSizes = std::move(sizes);
    auto sizeKeys = paddedSizeKeys(*this, n);
    sizeKeys.emplace_back();
    teamRingSizeKeys = storedSizeKeys(std::move(sizeKeys));

    if (track) {
        std::vector<RingTrack> all = tracks();
        std::vector<Point> positions;
        // Points are rebuilt for every track, so that the new point lands at the new member's
        // index even if earlier points were missing.
        for (std::size_t k = 0; k < all.size(); ++k)
            positions.push_back(storedPosition(*this, k, all[k], point));
        positions.push_back(point);
        points = std::move(positions);
        all.push_back(std::move(*track));
        setTracks(*this, std::move(all));
    } else {
        points.push_back(point);
    }
    return true;
}

// The last remaining member cannot be removed, which also leaves `setTracks` at least one track.
bool Graphic::removeTeamRing(std::int64_t member) {
    const std::int64_t n = teamRingCount();
    if (kind != GraphicKind::teamRing || n <= 1 || member < 0 || member >= n) return false;
    // Later steps read the old state from here while `*this` is being changed.
    const Graphic before = *this;

    auto sizes = paddedSizes(before, n);
    auto sizeKeys = paddedSizeKeys(before, n);
    std::vector<RingTrack> all = before.tracks();
    std::vector<Point> positions;
    if (all.empty()) {
        positions = before.points;
    } else {
        for (std::size_t k = 0; k < all.size(); ++k)
            positions.push_back(storedPosition(before, k, all[k], {0.5, 0.5}));
    }
    if (before.memberRingColors) {
        auto colors = paddedColors(before, n);
        colors.erase(colors.begin() + member);
        memberRingColors = std::move(colors);
    }
    // Padding to `n` made these lists long enough for `member` to be a valid position, even if
    // little or nothing was stored.
    sizes.erase(sizes.begin() + member);
    sizeKeys.erase(sizeKeys.begin() + member);
    positions.erase(positions.begin() + member);

    if (!all.empty()) {
        all.erase(all.begin() + member);
        // Sizes at the new ends are evaluated on `before`, which still has the removed track and
        // all keys.
        if (before.trackingSizeKeys) trackingSizeKeys = clippedSizeKeys(before, all);
        setTracks(*this, std::move(all));
    }
    points = std::move(positions);
    teamRingSizes = std::move(sizes);
    teamRingSizeKeys = storedSizeKeys(std::move(sizeKeys));
    return true;
}

// Out-of-range input is ignored without a report. A frame matters only for manual tracking;
// otherwise the fixed size is set, even if a frame was passed.
void Graphic::setTeamRingScale(double size, std::int64_t member, std::optional<std::int64_t> frame) {
    const std::int64_t n = teamRingCount();
    if (!isMemberKind(kind) || member < 0 || member >= n) return;
    if (!std::isfinite(size) || size < 0.2 || size > 4) return;
    const auto index = static_cast<std::size_t>(member);

    if (frame && isManualTracking()) {
        const auto tracks = trackRefs(*this);
        if (index >= tracks.size()) return;
        const RingTrack& track = *tracks[index];
        // Keys are accepted from the track's first sample to its requested end, both included.
        if (track.samples.empty() || *frame < track.samples.front().frame || *frame > track.requestedEnd)
            return;
        auto all = paddedSizeKeys(*this, n);
        auto keys = all[index];
        // The first key holds the static size from the track's start, so that setting a size
        // later in the clip makes the ring grow towards it rather than jump.
        if (keys.empty()) keys.push_back({track.samples.front().frame, teamRingScale(member, std::nullopt)});
        // Replaces a key at the same frame, keeping one key per frame. With a fixed size of 1 and
        // a track from frame 10, setting 2 at frame 30 stores 1 at 10 and 2 at 30; setting it at
        // frame 10 replaces the starting key just added.
        std::erase_if(keys, [&](const TrackingSizeKey& key) { return key.frame == *frame; });
        keys.push_back({*frame, size});
        std::stable_sort(keys.begin(), keys.end(),
                         [](const auto& a, const auto& b) { return a.frame < b.frame; });
        // The edit was made on copies, so returning here keeps the stored keys as they were.
        if (keys.size() > kMaxSizeKeys) return;
        all[index] = std::move(keys);
        teamRingSizeKeys = std::move(all);
        return;
    }
    auto sizes = paddedSizes(*this, n);
    sizes[index] = size;
    teamRingSizes = std::move(sizes);
}

void Graphic::setMemberRingColor(const RGB& color, std::int64_t member) {
    const std::int64_t n = teamRingCount();
    if (!isMemberKind(kind) || member < 0 || member >= n) return;
    const auto unit = [](double c) { return std::isfinite(c) && c >= 0 && c <= 1; };
    if (color.size() != 3 || !std::all_of(color.begin(), color.end(), unit)) return;
    // Padding stores the current defaults of members that had no colour, so a later change of tint
    // or style no longer reaches them.
    auto colors = paddedColors(*this, n);
    colors[static_cast<std::size_t>(member)] = color;
    memberRingColors = std::move(colors);
}

// Gives both points or none: if either track has no position at this frame, or there are not
// exactly two tracks, the points stay empty.
Graphic Graphic::renderedTwoPointTracking(std::int64_t frame) const {
    Graphic copy = evaluatedTrackingGraphic(*this, frame);
    if (!isTwoPointTracking(kind) || !hasTracks(*this)) return copy;
    const auto tracks = trackRefs(*this);
    copy.points.clear();
    if (tracks.size() == 2) {
        const auto start = tracks[0]->position(frame);
        const auto end = tracks[1]->position(frame);
        if (start && end) copy.points = {*start, *end};
    }
    return copy;
}

Point Graphic::lightVisualOffset() const {
    // A stored offset counts only for a spotlight with a track; in other cases it is ignored.
    if (kind == GraphicKind::spotlight && ringTrack) return trackedLightOffset.value_or(Point{0, 0});
    return {0, 0};
}

} // namespace zb
