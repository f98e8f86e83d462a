/*
 * Holds the frame arithmetic of band edits, working on values without touching the store. A plan
 * limits the drag so that every track stays inside the clip and keeps at least one frame, and
 * gives each track its window. Tracks are then brought to their windows: automatic ones are joined
 * with newly tracked runs where needed and cropped, manual ones are re-keyed. Applying puts the
 * finished tracks back into a copy of the graphic and fits the size keys to the same windows,
 * relying on tracks and windows having the same order.
 */
#include "tracking/TrackingTimelineEditing.h"

#include "model/Localization.h"
#include "pitch/PitchTimelineEditing.h"
#include "render/RenderError.h"
#include "tracking/TrackingEvaluation.h"

#include <algorithm>
#include <iterator>
#include <set>

namespace zb {

namespace {

bool hasFrame(const std::vector<RingTrackSample>& samples, std::int64_t frame) {
    return std::ranges::any_of(samples, [&](const RingTrackSample& s) { return s.frame == frame; });
}

void sortByFrame(std::vector<RingTrackSample>& samples) {
    std::stable_sort(samples.begin(), samples.end(),
                     [](const RingTrackSample& a, const RingTrackSample& b) { return a.frame < b.frame; });
}

// Each rebuilt track passes through here before it is returned, so an invalid one surfaces as an
// error instead of reaching the graphic.
RingTrack checked(RingTrack track) {
    if (!track.valid()) throw ModelError();
    return track;
}

// A size key list moved by `shift` and cut to `window`, with keys at both window edges holding
// the size the material had at the matching frame before the edit.
std::vector<TrackingSizeKey> rebased(const std::vector<TrackingSizeKey>& keys, double baseline,
                                     FrameWindow window, std::int64_t shift) {
    // An empty list stays empty; adding edge keys would turn a constant size into a keyed one.
    if (keys.empty()) return keys;
    Graphic before;
    before.size = baseline;
    before.trackingSizeKeys = keys;
    // Takes a frame after the edit and looks up the old size at the frame it came from. With a
    // shift of 5, the new frame 40 asks for the size at 35.
    const auto sizeBefore = [&](std::int64_t frame) {
        return trackingSize(before, static_cast<double>(frame - shift));
    };

    std::vector<TrackingSizeKey> out;
    for (TrackingSizeKey key : keys) {
        key.frame += shift;
        if (key.frame >= window.lower && key.frame <= window.upper) out.push_back(key);
    }
    const auto keyedAt = [&](std::int64_t frame) {
        return std::ranges::any_of(out, [&](const TrackingSizeKey& k) { return k.frame == frame; });
    };
    // The old keys beyond an edge are gone, so without a key there the size near the edge could
    // change. The lookup reads the growing list, so a window of one frame gets one key, not two.
    if (!keyedAt(window.lower)) out.push_back({window.lower, sizeBefore(window.lower)});
    if (!keyedAt(window.upper)) out.push_back({window.upper, sizeBefore(window.upper)});
    std::stable_sort(out.begin(), out.end(),
                     [](const TrackingSizeKey& a, const TrackingSizeKey& b) { return a.frame < b.frame; });
    return out;
}

} // namespace

// The band starts with the main ring but ends with whichever track lasts longest, both cut to the
// clip. The clip's end frame is exclusive, hence the minus one. A main ring from 100 to 200 with a
// member from 90 to 250 in a clip of 0 to 240 gives 100 to 239.
std::optional<TrackingTimelineSpan> TrackingTimelineSpan::of(const Graphic& graphic, const Segment& segment) {
    if (segment.kind != Segment::Kind::video || !graphic.ringTrack || graphic.ringTrack->samples.empty())
        return std::nullopt;
    std::optional<std::int64_t> lastSample;
    const auto consider = [&](const RingTrack& t) {
        if (!t.samples.empty())
            lastSample = std::max(lastSample.value_or(t.samples.back().frame), t.samples.back().frame);
    };
    consider(*graphic.ringTrack);
    if (graphic.teamTracks)
        for (const RingTrack& t : *graphic.teamTracks)
            consider(t);
    const std::int64_t start = std::max(segment.startFrame, graphic.ringTrack->samples.front().frame);
    const std::int64_t end = std::min(*lastSample, segment.endFrame - 1);
    if (end < start) return std::nullopt;
    return TrackingTimelineSpan{start, end};
}

namespace TrackingTimelineEditing {

std::optional<Plan> plan(const Graphic& graphic, const Segment& segment, TrackingTimelineEdit mode,
                         std::int64_t deltaFrames) {
    // The pitch editing owns the bands of pitch-anchored materials; their ring fields, if
    // any, do not describe the band. The band gesture reads its live range from this plan too.
    if (graphic.pitchTrack) return PitchTimelineEditing::plan(graphic, segment, mode, deltaFrames);
    const auto span = TrackingTimelineSpan::of(graphic, segment);
    if (!span) return std::nullopt;
    const std::vector<RingTrack> tracks = graphic.tracks();
    if (tracks.empty() || !std::ranges::all_of(tracks, &RingTrack::valid)) return std::nullopt;

    const std::int64_t first = segment.startFrame, last = segment.endFrame - 1;
    std::vector<FrameWindow> inside;
    for (const RingTrack& t : tracks) {
        const FrameWindow w{std::max(first, t.samples.front().frame), std::min(t.samples.back().frame, last)};
        if (w.upper < w.lower) return std::nullopt; // every track must overlap the clip
        inside.push_back(w);
    }
    // The band's span alone is not enough to limit a drag: a team member may begin before the main
    // ring or end before the others. These three values hold the tightest room over all windows:
    // mostBefore is zero or negative, the other two zero or positive.
    std::int64_t earliestEndRoom = last - inside.front().upper;
    std::int64_t shortest = inside.front().upper - inside.front().lower;
    std::int64_t mostBefore = first - inside.front().lower;
    for (const FrameWindow& w : inside) {
        mostBefore = std::max(mostBefore, first - w.lower);
        earliestEndRoom = std::min(earliestEndRoom, last - w.upper);
        shortest = std::min(shortest, w.upper - w.lower);
    }

    const std::int64_t a = span->startFrame, b = span->endFrame;
    // Raised to the low bound first, then lowered to the high one.
    const auto clamp = [](std::int64_t x, std::int64_t low, std::int64_t high) {
        return std::min(std::max(x, low), high);
    };
    std::int64_t d = deltaFrames;
    switch (mode) {
    case TrackingTimelineEdit::move:
        // With a clip from 0 to 299 and windows of 100 to 200 and 120 to 250, a move by 80 is cut
        // to 49, which puts the later end on the last frame.
        d = clamp(d, first - a, last - b);
        d = std::max(d, mostBefore);
        d = std::min(d, earliestEndRoom);
        break;
    case TrackingTimelineEdit::trimStart:
        d = clamp(d, first - a, b - a);
        d = std::max(d, mostBefore);
        // With windows of 100 to 200 and 120 to 150, trimming the start by 50 is cut to 30: the
        // short track keeps the single frame 150 instead of turning inside out.
        d = std::min(d, shortest);
        break;
    case TrackingTimelineEdit::trimEnd:
        d = clamp(d, a - b, last - b);
        d = std::min(d, earliestEndRoom);
        // The same rule for the end, with the sign reversed: shortening stops when the shortest
        // track is down to one frame.
        d = std::max(d, -shortest);
        break;
    }
    // The limits can reduce a real drag to zero, for example at the clip's edge, and that counts
    // as no edit.
    if (d == 0) return std::nullopt;

    Plan out{mode, d, {}, {}};
    for (const FrameWindow& w : inside) {
        switch (mode) {
        case TrackingTimelineEdit::move:
            out.windows.push_back({w.lower + d, w.upper + d});
            break;
        case TrackingTimelineEdit::trimStart:
            out.windows.push_back({w.lower + d, w.upper});
            break;
        case TrackingTimelineEdit::trimEnd:
            out.windows.push_back({w.lower, w.upper + d});
            break;
        }
    }
    // Follows the same convention as the span above: start of the first track, latest end of all.
    out.span.startFrame = out.windows.front().lower;
    out.span.endFrame = std::ranges::max(out.windows, {}, &FrameWindow::upper).upper;
    return out;
}

Graphic applying(const std::vector<RingTrack>& tracks, const Graphic& graphic, const Plan& plan) {
    Graphic out = graphic;
    // The first track is the main ring and the rest are the team members, so callers must pass the
    // tracks in that order.
    out.ringTrack = tracks.empty() ? std::nullopt : std::optional<RingTrack>(tracks.front());
    if (graphic.teamTracks)
        out.teamTracks = tracks.empty() ? std::vector<RingTrack>{}
                                        : std::vector<RingTrack>(tracks.begin() + 1, tracks.end());

    const std::int64_t shift = plan.mode == TrackingTimelineEdit::move ? plan.deltaFrames : 0;
    if (graphic.trackingSizeKeys && !plan.windows.empty()) {
        // The shared size keys cover the union of the windows, since one list serves tracks that
        // may start and end at different frames.
        const FrameWindow whole{std::ranges::min(plan.windows, {}, &FrameWindow::lower).lower,
                                std::ranges::max(plan.windows, {}, &FrameWindow::upper).upper};
        out.trackingSizeKeys = rebased(*graphic.trackingSizeKeys, graphic.size, whole, shift);
    }
    if (graphic.teamRingSizeKeys) {
        auto& lists = *out.teamRingSizeKeys;
        for (std::size_t i = 0; i < lists.size() && i < plan.windows.size(); ++i) {
            // Size lists are indexed like the windows, with the main ring at 0. A list without a
            // matching base size uses 1.
            const double baseline =
                graphic.teamRingSizes && i < graphic.teamRingSizes->size() ? (*graphic.teamRingSizes)[i] : 1;
            lists[i] = rebased((*graphic.teamRingSizeKeys)[i], baseline, plan.windows[i], shift);
        }
    }
    return out;
}

// Both edges must have a position before anything is cut. Samples are then added on the edge
// frames where none exist, so the result covers exactly the window even if the edges fell between
// samples.
RingTrack cropped(const RingTrack& track, FrameWindow window) {
    const auto atLower = track.position(window.lower);
    const auto atUpper = track.position(window.upper);
    if (!atLower || !atUpper)
        throw RenderError(L10n::text(
            "指定した開始・終了位置では追跡対象を確認できません。位置を修正してから再試行してください。"));

    std::vector<RingTrackSample> samples;
    for (const RingTrackSample& s : TrackingForwardEdit::bakedSamples(track))
        if (s.frame >= window.lower && s.frame <= window.upper) samples.push_back(s);
    if (!hasFrame(samples, window.lower))
        samples.push_back(
            {window.lower, *atLower, TrackingForwardEdit::bodyBox(track, static_cast<double>(window.lower))});
    if (!hasFrame(samples, window.upper))
        samples.push_back(
            {window.upper, *atUpper, TrackingForwardEdit::bodyBox(track, static_cast<double>(window.upper))});
    sortByFrame(samples);

    RingTrack out;
    out.samples = std::move(samples);
    // The new track reaches its end by construction, so it is marked as not lost even if the
    // longer original was.
    out.requestedEnd = window.upper;
    out.lost = false;
    if (track.breaks) {
        out.breaks.emplace();
        std::ranges::copy_if(*track.breaks, std::back_inserter(*out.breaks),
                             [&](std::int64_t b) { return b >= window.lower && b <= window.upper; });
    }
    out.lastBox = TrackingForwardEdit::bodyBox(track, static_cast<double>(window.upper));
    // The track's closing box belongs to its last sample, so it may stand in only when that sample
    // lies on the new end.
    if (!out.lastBox && !track.samples.empty() && track.samples.back().frame == window.upper)
        out.lastBox = track.lastBox;
    out.manualKeys = track.manualKeys;
    return checked(std::move(out));
}

// Re-keys a hand-placed track without analysing video. Keys move by the shift and those outside
// the window go; an edge key then takes over the position the material had there before.
RingTrack manual(const RingTrack& track, FrameWindow window, std::int64_t shift) {
    if (!track.manualKeys || track.manualKeys->empty()) throw ModelError();
    const std::int64_t firstFrame = track.manualKeys->front().frame;
    const Point firstFoot = track.manualKeys->front().foot;
    const Point lastFoot = track.manualKeys->back().foot;

    std::vector<RingTrackSample> keys;
    for (const RingTrackSample& key : *track.manualKeys) {
        const std::int64_t frame = key.frame + shift;
        if (frame >= window.lower && frame <= window.upper) keys.push_back({frame, key.foot, std::nullopt});
    }
    // Where the material stood at a frame before the edit; before its first key it waited at
    // that key, after its end it stayed at the last.
    const auto fallback = [&](std::int64_t frame) {
        if (auto p = track.position(frame)) return *p;
        return frame < firstFrame ? firstFoot : lastFoot;
    };
    // Guarantees a key on the first frame, so the list is not empty and the back() and front()
    // calls below are valid.
    if (keys.empty() || keys.front().frame != window.lower)
        keys.insert(keys.begin(),
                    RingTrackSample{window.lower, fallback(window.lower - shift), std::nullopt});
    // Needed when the end is cut short. With keys at 0 and 100 and a trim to 60, the key at 100 is
    // lost; a key at 60 with the old position there keeps the motion, where otherwise the material
    // would stay at key 0. An extended end gets no new key.
    if (window.upper < track.requestedEnd + shift && keys.back().frame != window.upper)
        keys.push_back({window.upper, fallback(window.upper - shift), std::nullopt});

    RingTrack out = RingTrack::manual(window.lower, window.upper, keys.front().foot);
    out.manualKeys = keys;
    out.samples = keys;
    // Holds the last position up to the window's end. The hold goes into the samples alone, so it
    // does not become a key.
    if (keys.back().frame < window.upper)
        out.samples.push_back({window.upper, keys.back().foot, std::nullopt});
    return checked(std::move(out));
}

RingTrack joining(const RingTrack& base, const RingTrack& extra, const TrackingRunRequest& request) {
    // A valid run may still have stopped early; the position at the requested end is what proves
    // that it got there.
    if (!extra.valid() || !extra.position(request.end))
        throw RenderError(L10n::text(
            "変更先まで追跡できなかったため、元の区間を保持しました。対象を確認して再試行してください。"));
    const bool forward = request.end >= request.start;

    // The sample at the request's start is the base track's own; the run only starts there.
    std::vector<RingTrackSample> extension;
    for (const RingTrackSample& s : extra.samples)
        if (forward ? s.frame > request.start : s.frame < request.start) extension.push_back(s);

    // The parts are put together without sorting, so a backward run must also deliver its samples
    // in ascending frame order. For a base of 100 to 200 and a run from 200 to 220, the run's
    // sample at 200 is skipped and the later ones are appended.
    std::vector<RingTrackSample> samples = TrackingForwardEdit::bakedSamples(base);
    if (forward)
        samples.insert(samples.end(), extension.begin(), extension.end());
    else
        samples.insert(samples.begin(), extension.begin(), extension.end());

    // The set merges both lists in ascending order and keeps a break named by both just once.
    std::set<std::int64_t> breaks;
    if (base.breaks) breaks.insert(base.breaks->begin(), base.breaks->end());
    if (extra.breaks) breaks.insert(extra.breaks->begin(), extra.breaks->end());

    RingTrack out;
    out.samples = std::move(samples);
    out.requestedEnd = std::max(base.requestedEnd, extra.requestedEnd);
    out.breaks = std::vector<std::int64_t>(breaks.begin(), breaks.end());
    // These two describe the end of the track, which a backward run does not change, so they come
    // from the run only when it went forward.
    out.lost = forward ? extra.lost : base.lost;
    out.lastBox = forward ? extra.lastBox : base.lastBox;
    out.manualKeys = base.manualKeys;
    return checked(std::move(out));
}

} // namespace TrackingTimelineEditing

} // namespace zb
