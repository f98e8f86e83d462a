#pragma once

// What the timeline can select: whole clips and the bands of the materials that have a time
// range on their clip.

#include "model/Uuid.h"
#include "timeline/TimelineExportRange.h"

#include <compare>
#include <optional>
#include <vector>

namespace zb {

struct Project;

// One selectable timeline item: a clip, or the band of one material of a clip.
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

// Every selectable item in display order: each clip, followed by the bands of its materials
// that have a time range on it, in the clip's graphics order. A clip whose medium is missing
// lists only itself.
std::vector<TimelineSelectionID> timelineItems(const Project& project);

} // namespace zb
