#pragma once

// Where a material lies in time on its clip and on the timeline: the source frames and the
// clip-local seconds a title, a tracked material or a pitch-locked space covers, whether it gets
// a band of its own on the timeline, and the titles that run on across clip cuts.

#include "model/Model.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zb {

// Half-open lower ..< upper.
struct FrameRange {
    std::int64_t lower = 0;
    std::int64_t upper = 0;
    bool operator==(const FrameRange&) const = default;
};
struct TimeRange {
    double lower = 0;
    double upper = 0;
    bool contains(double t) const { return lower <= t && t < upper; }
    bool operator==(const TimeRange&) const = default;
};

// Seconds into the title at clip-local time `localTime`: the local time less the title's start
// (a source frame on a video clip, `localStartTime` on a freeze). The local time itself for a
// graphic without title settings, and on a video clip whose rate is unusable.
double openingTitleTime(const Graphic& graphic, const Segment& segment, double localTime, double fps);

// Whether an opening title shows at the clip-local time: from its start for its duration, or
// for the whole hold of a black title clip when it has no start of its own.
bool isOpeningTitleVisible(const Graphic& graphic, const Segment& segment, double localTime, double fps);

// The source frames of the clip's medium (at `fps`) that the material covers, cut to the clip:
// a valid title from its start frame for its duration (at least one frame), a pitch-locked
// space or a tracked material over its samples. None on freezes, for an invalid rate, for
// static materials and when nothing of it lies inside the clip.
std::optional<FrameRange> materialSourceRange(const Graphic& graphic, const Segment& segment, double fps);

// The clip-local seconds the material covers. A title runs from its start (never before 0) for
// its duration, cut at the clip's end unless it spans clips; none on a black title clip whose
// title has no local start (the card itself stands for it). Other materials convert their
// source range; static materials and materials on freezes have none.
std::optional<TimeRange> materialTimeRange(const Graphic& graphic, const Segment& segment, double fps);

// A tracked material, a pitch-locked space or an opening title.
bool hasTimelineBand(const Graphic& graphic);

// The label of a material's band on the timeline, in the display language: "タイトル · " and its
// text for a title ("テキスト · " for a timeline text, "画像 · " for an image), the pitch-locked
// space, or the tracked material's name.
std::string timelineMaterialName(const Graphic& graphic);

// A title that runs on across the clips after its owner.
struct TimelineTitleSpan {
    std::size_t ownerIndex = 0; // the clip that holds the title
    Graphic graphic;
    TimeRange range; // timeline seconds
};

// Every spanning title of the project, by owner clip and within a clip in its graphics order.
// Clips whose medium is missing or has no usable rate contribute none.
std::vector<TimelineTitleSpan> timelineTitleSpans(const Project& project);

} // namespace zb
