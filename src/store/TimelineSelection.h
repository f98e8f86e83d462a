#pragma once

// What the timeline can select, and the export range marked on it with I and O.

#include "model/Uuid.h"

#include <compare>
#include <optional>
#include <string>

namespace zb {

// One selectable timeline item: a clip, or one material of a clip.
struct TimelineSelectionID {
    enum class Kind { segment, graphic };
    Kind kind = Kind::segment;
    Uuid segmentID;
    std::optional<Uuid> graphicID; // set exactly for `graphic`

    static TimelineSelectionID segment(const Uuid& segmentID) {
        return {Kind::segment, segmentID, std::nullopt};
    }
    static TimelineSelectionID graphic(const Uuid& segmentID, const Uuid& graphicID) {
        return {Kind::graphic, segmentID, graphicID};
    }
    auto operator<=>(const TimelineSelectionID&) const = default;
};

// The export range in timeline seconds, start < end.
struct TimelineExportRange {
    double start = 0;
    double end = 0;

    // The range marked by optional IN and OUT times on a timeline of `duration` seconds: none
    // without marks; a missing IN counts as 0, a missing OUT as the duration; both ends are
    // clamped into the timeline and put in order; none for a non-finite value, a timeline
    // without length or an empty range.
    static std::optional<TimelineExportRange> selection(std::optional<double> in, std::optional<double> out,
                                                        double duration);
    // "MM:SS:FF" at 30 frames per second, rounded to the nearest frame; negative times show 0.
    static std::string timecode(double seconds);

    bool operator==(const TimelineExportRange&) const = default;
};

} // namespace zb
