#pragma once

// The export range marked on the timeline with I and O, and the timecodes the status line and
// the transport print.

#include "model/Uuid.h"

#include <optional>
#include <set>
#include <string>

namespace zb {

struct FrameRate;
struct Project;

// A range of timeline seconds. A usable one has 0 ≤ start < end ≤ the timeline's duration.
struct TimelineExportRange {
    double start = 0;
    double end = 0;

    // The usable range between the two ends, in either order, clamped to a timeline of
    // `duration` seconds; none for a non-finite value, a timeline without length or an empty
    // range.
    std::optional<TimelineExportRange> normalized(double duration) const;
    // The range marked by optional IN and OUT times: none without marks; a missing IN counts as
    // 0, a missing OUT as the duration; then as normalized().
    static std::optional<TimelineExportRange> selection(std::optional<double> in, std::optional<double> out,
                                                        double duration);
    // "MM:SS:FF" at 30 frames per second, rounded to the nearest frame (halves up); negative
    // times show 0. Minutes are not wrapped into hours.
    static std::string timecode(double seconds);
    // "MM:SS:FF" at a project frame rate: the frame showing at that time (an exact frame time
    // is not shown one frame short), its second and its place within that second (0 … rate − 1).
    static std::string timecode(double seconds, const FrameRate& rate);

    bool operator==(const TimelineExportRange&) const = default;
};

// The media an export of `range` needs: with no range, every medium a clip uses; otherwise the
// media of the clips that overlap the usable range (touching it at a cut is not enough); none
// when the range is not usable.
std::set<Uuid> exportMediaIDs(const Project& project, const std::optional<TimelineExportRange>& range);

} // namespace zb
