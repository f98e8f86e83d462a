/*
 * Turns a material's stored start and length into the frames and seconds it covers on its clip.
 * Frame ranges are built uncut first and then intersected with the clip; for tracks and
 * pitch-locked spaces they are converted to clip-local seconds. Titles skip the frame step there
 * and are computed in seconds, so they also work on freezes and are not rounded to whole frames.
 * The timeline spans shift those seconds by the length of the clips before. Source frames become
 * clip time by subtracting the clip's start frame and dividing by rate and speed.
 */
#include "titles/TitleTiming.h"
#include "model/FrameRate.h"
#include "model/Localization.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zb {

namespace {

// The pointer leads into the graphic's own settings, so it must not outlive the graphic.
const OpeningTitleSettings* validTitle(const Graphic& g) {
    if (g.kind != GraphicKind::openingTitle || !g.openingTitle || !g.openingTitle->valid()) return nullptr;
    return &*g.openingTitle;
}

// The first usable source wins: title, then pitch track, then ring track. A title of 2.5 s at 30
// fps and speed 0.5 takes 37.5 source frames, rounded up to 38.
std::optional<FrameRange> uncutSourceRange(const Graphic& g, const Segment& s, double fps) {
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    if (const OpeningTitleSettings* title = validTitle(g)) {
        double n = fps * title->duration * s.speed;
        // Checked before the cast: converting a double beyond the integer's range is undefined,
        // and the sum with the start frame must not overflow either.
        if (!std::isfinite(n) || n >= static_cast<double>(largest - title->startFrame)) return std::nullopt;
        n = std::max(std::ceil(n), 1.0); // a title covers at least one frame
        return FrameRange{title->startFrame, title->startFrame + static_cast<std::int64_t>(n)};
    }
    if (g.pitchTrack && !g.pitchTrack->samples.empty()) {
        const std::int64_t last = g.pitchTrack->samples.back().frame;
        // Sample frames are inclusive, so the half-open end is one past the last; the test keeps
        // that + 1 from overflowing.
        if (last < largest) return FrameRange{g.pitchTrack->samples.front().frame, last + 1};
    }
    if (g.ringTrack && !g.ringTrack->samples.empty()) {
        std::int64_t last = g.ringTrack->samples.back().frame;
        // Team tracks can only push the end later; the start stays at the ring track's first
        // sample.
        if (g.teamTracks)
            for (const RingTrack& t : *g.teamTracks)
                if (!t.samples.empty()) last = std::max(last, t.samples.back().frame);
        if (last < largest) return FrameRange{g.ringTrack->samples.front().frame, last + 1};
    }
    return std::nullopt;
}

} // namespace

double openingTitleTime(const Graphic& graphic, const Segment& segment, double localTime, double fps) {
    if (!graphic.openingTitle) return localTime;
    const OpeningTitleSettings& title = *graphic.openingTitle;
    // Comes before the rate check because a freeze needs no frame rate. A title without a local
    // start begins with the freeze.
    if (segment.kind == Segment::Kind::freeze) return localTime - title.localStartTime.value_or(0);
    if (!(std::isfinite(fps) && fps > 0)) return localTime;
    // With the title at frame 130, the clip at 100, 30 fps and speed 0.5, the title starts 2 s
    // into the clip, so local time 3 gives 1. Times before the start come out negative.
    return localTime - static_cast<double>(title.startFrame - segment.startFrame) / fps / segment.speed;
}

bool isOpeningTitleVisible(const Graphic& graphic, const Segment& segment, double localTime, double fps) {
    if (graphic.kind != GraphicKind::openingTitle) return false;
    const double t = openingTitleTime(graphic, segment, localTime, fps);
    const bool wholeCard =
        segment.titleCard == true && (!graphic.openingTitle || !graphic.openingTitle->localStartTime);
    // A title graphic without settings shows for 5 seconds from the clip's start, except on a
    // title card, where the hold decides.
    const double length = wholeCard ? segment.hold : graphic.openingTitle ? graphic.openingTitle->duration : 5.0;
    return std::isfinite(t) && t >= 0 && t < length;
}

std::optional<FrameRange> materialSourceRange(const Graphic& graphic, const Segment& segment, double fps) {
    if (segment.kind != Segment::Kind::video || !usableRate(fps)) return std::nullopt;
    const auto candidate = uncutSourceRange(graphic, segment, fps);
    if (!candidate) return std::nullopt;
    const FrameRange cut{std::max(candidate->lower, segment.startFrame),
                         std::min(candidate->upper, segment.endFrame)};
    // Ranges that merely touch share no frame, since the upper bound is excluded.
    if (!(cut.lower < cut.upper)) return std::nullopt;
    return cut;
}

std::optional<TimeRange> materialTimeRange(const Graphic& graphic, const Segment& segment, double fps) {
    if (!usableRate(fps)) return std::nullopt;
    const double d = segment.duration(fps);
    if (!std::isfinite(d) || !(d > 0)) return std::nullopt;
    const bool freeze = segment.kind == Segment::Kind::freeze;
    if (const OpeningTitleSettings* title = validTitle(graphic)) {
        if (segment.titleCard == true && !title->localStartTime) return std::nullopt;
        const double s =
            freeze ? title->localStartTime.value_or(0)
                   : static_cast<double>(title->startFrame - segment.startFrame) / fps / segment.speed;
        // The end is measured from the unclamped start, so a title that began before the clip
        // loses its early part: a start of -1 s and a duration of 3 s give 0 ..< 2.
        double e = s + title->duration;
        // A spanning title may end, or even start, after its clip's end; for others the cut leaves
        // nothing when they start there.
        if (title->spansClips != true) e = std::min(e, d);
        const double lower = std::max(s, 0.0);
        if (!(lower < e)) return std::nullopt;
        return TimeRange{lower, e};
    }
    const auto frames = materialSourceRange(graphic, segment, fps);
    if (!frames) return std::nullopt;
    const auto seconds = [&](std::int64_t f) {
        return static_cast<double>(f - segment.startFrame) / fps / segment.speed;
    };
    const TimeRange range{seconds(frames->lower), seconds(frames->upper)};
    if (!(range.upper > range.lower)) return std::nullopt;
    return range;
}

bool hasTimelineBand(const Graphic& graphic) {
    return graphic.ringTrack || graphic.pitchTrack || graphic.kind == GraphicKind::openingTitle;
}

std::string timelineMaterialName(const Graphic& graphic) {
    // The text and image flags are tested before the kind, so they decide the label whatever kind
    // the graphic has.
    if (graphic.timelineText) return L10n::choose("テキスト · ", "Text · ") + graphic.text;
    if (graphic.imageMaterial) return L10n::choose("画像 · ", "Image · ") + graphic.text;
    if (graphic.kind != GraphicKind::openingTitle) {
        if (graphic.pitchTrack) return L10n::choose("ピッチ固定スペース", "Pitch-locked space");
        return graphic.trackingName();
    }
    return L10n::choose("タイトル · ", "Title · ") + graphic.text;
}

std::vector<TimelineTitleSpan> timelineTitleSpans(const Project& project) {
    std::vector<TimelineTitleSpan> spans;
    double start = 0;
    for (std::size_t i = 0; i < project.segments.size(); ++i) {
        const Segment& s = project.segments[i];
        const Media* m = project.mediaFor(s);
        if (!m) { // only in a document that fails validation; timed as the project times it
            start = project.offset(i + 1);
            continue;
        }
        const double fps = m->fps;
        for (const Graphic& g : s.graphics) {
            if (g.kind != GraphicKind::openingTitle || !g.openingTitle ||
                g.openingTitle->spansClips != true || !usableRate(fps))
                continue;
            // Local seconds plus the clip's timeline start: 1 s into a clip that follows a 4 s
            // clip becomes 5 s.
            if (const auto range = materialTimeRange(g, s, fps))
                spans.push_back({i, g, TimeRange{range->lower + start, range->upper + start}});
        }
        start += s.duration(fps);
    }
    return spans;
}

} // namespace zb
