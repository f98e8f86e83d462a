/*
 * Flattens a project's clips and their timed materials into one ordered list of selectable items.
 */
#include "store/TimelineSelection.h"

#include "model/Model.h"
#include "titles/TitleTiming.h"

namespace zb {

std::vector<TimelineSelectionID> timelineItems(const Project& project) {
    std::vector<TimelineSelectionID> items;
    items.reserve(project.segments.size());
    for (const Segment& s : project.segments) {
        items.push_back(TimelineSelectionID::segment(s.id));
        const Media* m = project.mediaFor(s);
        // A band's time range is worked out with the medium's frame rate, so without one the
        // materials are skipped.
        if (!m) continue;
        for (const Graphic& g : s.graphics)
            if (materialTimeRange(g, s, m->fps)) items.push_back(TimelineSelectionID::graphic(s.id, g.id));
    }
    return items;
}

} // namespace zb
