#include "tracking/TrackingForwardEdit.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <set>

namespace zb::TrackingForwardEdit {

namespace {

double clampUnit(double v) {
    if (std::isnan(v) || v < 0) return 0;
    return v > 1 ? 1 : v;
}

void sortByFrame(std::vector<RingTrackSample>& samples) {
    std::stable_sort(samples.begin(), samples.end(),
                     [](const RingTrackSample& a, const RingTrackSample& b) { return a.frame < b.frame; });
}

bool hasFrame(const std::vector<RingTrackSample>& samples, std::int64_t frame) {
    return std::ranges::any_of(samples, [&](const RingTrackSample& s) { return s.frame == frame; });
}

// The frames just before and after the point where a straight run from p0 (frame a) to p1
// (frame b) crosses `edge`, when it does so strictly between a and b.
void addCrossing(std::set<std::int64_t>& frames, std::int64_t a, std::int64_t b, double p0, double p1,
                 double edge) {
    const double t = (edge - p0) / (p1 - p0);
    if (!(t > 0 && t < 1)) return;
    const double at = static_cast<double>(a) + t * static_cast<double>(b - a);
    frames.insert(static_cast<std::int64_t>(std::floor(at)));
    frames.insert(static_cast<std::int64_t>(std::ceil(at)));
}

// The sample pinning the frame before a dragged or spliced frame where it was, so that only
// frames from the edited one on move. None when the track has no position there or the
// samples already hold that frame.
std::optional<RingTrackSample> pinBefore(const RingTrack& track, std::int64_t frame,
                                         const std::vector<RingTrackSample>& kept) {
    if (frame == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
    const auto q = track.position(frame - 1);
    if (!q || hasFrame(kept, frame - 1)) return std::nullopt;
    return RingTrackSample{frame - 1, *q, bodyBox(track, static_cast<double>(frame - 1))};
}

} // namespace

std::vector<RingTrackSample> bakedSamples(const RingTrack& track) {
    if (!track.corrections || track.corrections->empty()) return track.samples;
    if (track.samples.empty()) return {};

    std::set<std::int64_t> frames;
    for (const auto& s : track.samples)
        frames.insert(s.frame);
    for (const auto& c : *track.corrections)
        frames.insert(c.frame);

    // Where the corrected path leaves the frame between two frames, straight lines between the
    // two would cut the corner the clamp makes; the frames either side of each crossing keep it.
    const std::vector<std::int64_t> pairs(frames.begin(), frames.end());
    for (std::size_t i = 0; i + 1 < pairs.size(); ++i) {
        const std::int64_t a = pairs[i], b = pairs[i + 1];
        if (b <= a + 1) continue;
        const auto pa = track.unclampedPosition(a);
        const auto pb = track.unclampedPosition(b);
        if (!pa || !pb || !track.rawPosition(a + 1)) continue;
        for (const auto& [p0, p1] : {std::pair{pa->x, pb->x}, std::pair{pa->y, pb->y}}) {
            if (p0 == p1) continue;
            addCrossing(frames, a, b, p0, p1, 0);
            addCrossing(frames, a, b, p0, p1, 1);
        }
    }

    std::vector<RingTrackSample> out;
    out.reserve(frames.size());
    for (const std::int64_t f : frames) {
        const auto p = track.unclampedPosition(f);
        if (!p) continue; // beyond the samples or inside a break gap
        out.push_back({f, {clampUnit(p->x), clampUnit(p->y)}, bodyBox(track, static_cast<double>(f))});
    }
    return out;
}

std::optional<NormalizedRect> bodyBox(const RingTrack& track, double frame) {
    const auto& samples = track.samples;
    if (samples.empty()) return std::nullopt;
    auto upper =
        std::lower_bound(samples.begin(), samples.end(), frame,
                         [](const RingTrackSample& s, double f) { return static_cast<double>(s.frame) < f; });
    if (upper == samples.end()) --upper;
    if (upper != samples.begin()) {
        const auto lower = std::prev(upper);
        const double toLower = std::abs(frame - static_cast<double>(lower->frame));
        const double toUpper = std::abs(static_cast<double>(upper->frame) - frame);
        if (toLower < toUpper) return lower->bodyBox;
    }
    return upper->bodyBox;
}

RingTrack preview(const RingTrack& track, std::int64_t frame, Point point) {
    if (!track.position(frame)) return track;
    std::vector<RingTrackSample> samples = bakedSamples(track);
    std::erase_if(samples, [&](const RingTrackSample& s) { return s.frame == frame; });
    if (auto pin = pinBefore(track, frame, samples)) samples.push_back(*pin);
    samples.push_back({frame, point, bodyBox(track, static_cast<double>(frame))});
    sortByFrame(samples);

    RingTrack out = track;
    out.samples = std::move(samples);
    // The correction sits on a sample at its own point, so it shifts nothing; it records where
    // the user put the player.
    out.corrections = std::vector<RingTrackSample>{{frame, point, std::nullopt}};
    out.lastBox.reset();
    return out;
}

RingTrack merging(const RingTrack& original, std::int64_t frame, const RingTrack& replacement, Point anchor) {
    std::vector<RingTrackSample> head = bakedSamples(original);
    std::erase_if(head, [&](const RingTrackSample& s) { return s.frame >= frame; });
    if (auto pin = pinBefore(original, frame, head)) {
        head.push_back(*pin);
        sortByFrame(head);
    }

    std::vector<RingTrackSample> tail;
    for (const auto& s : replacement.samples)
        if (s.frame >= frame) tail.push_back(s);
    if (tail.empty()) return preview(original, frame, anchor);

    const double dx = anchor.x - tail.front().foot.x;
    const double dy = anchor.y - tail.front().foot.y;
    for (auto& s : tail)
        s.foot = {clampUnit(s.foot.x + dx), clampUnit(s.foot.y + dy)};

    RingTrack out;
    out.samples = std::move(head);
    out.samples.insert(out.samples.end(), tail.begin(), tail.end());
    out.requestedEnd = replacement.requestedEnd;
    out.lost = replacement.lost;
    std::vector<std::int64_t> breaks;
    if (original.breaks)
        std::ranges::copy_if(*original.breaks, std::back_inserter(breaks),
                             [&](auto b) { return b <= frame; });
    if (replacement.breaks)
        std::ranges::copy_if(*replacement.breaks, std::back_inserter(breaks),
                             [&](auto b) { return b >= frame; });
    out.breaks = std::move(breaks);
    out.corrections = std::vector<RingTrackSample>{{frame, anchor, std::nullopt}};
    out.lastBox = replacement.lastBox;
    return out;
}

RingTrack repairing(const RingTrack& original, std::int64_t frame, const RingTrack& replacement) {
    if (replacement.samples.empty()) return original;
    RingTrack out = merging(original, frame, replacement, replacement.samples.front().foot);
    const auto beforeFrame = std::find_if(out.samples.rbegin(), out.samples.rend(),
                                          [&](const RingTrackSample& s) { return s.frame < frame; });
    if (beforeFrame != out.samples.rend() && beforeFrame->frame < frame - 1) {
        std::set<std::int64_t> breaks{frame};
        if (out.breaks) breaks.insert(out.breaks->begin(), out.breaks->end());
        out.breaks = std::vector<std::int64_t>(breaks.begin(), breaks.end());
    }
    out.corrections.reset();
    return out;
}

} // namespace zb::TrackingForwardEdit
