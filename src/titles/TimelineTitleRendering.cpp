/*
 * Turns the place of titles within their clips into project seconds and picks the titles that
 * cover one moment. Both functions read a const project and share no state, so calls can come in
 * whatever order suits the caller.
 */
#include "titles/TimelineTitleRendering.h"

#include <cmath>

namespace zb {

std::optional<TimeRange> titleTimelineRange(const Project& project, const Uuid& segmentID, const Uuid& graphicID) {
    for (std::size_t i = 0; i < project.segments.size(); ++i) {
        const Segment& s = project.segments[i];
        if (s.id != segmentID) continue;
        for (const Graphic& g : s.graphics) {
            if (g.id != graphicID || g.kind != GraphicKind::openingTitle) continue;
            const Media* media = project.mediaFor(s);
            if (!media) return std::nullopt;
            const auto range = materialTimeRange(g, s, media->fps);
            if (!range) return std::nullopt;
            // The range counts from the clip's start: on a clip at offset 12, a range of 1 to 4
            // becomes 13 to 16.
            const double start = project.offset(i);
            return TimeRange{range->lower + start, range->upper + start};
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::vector<RenderedTimelineTitle> renderedTimelineTitles(const Project& project, double time,
                                                          const std::vector<TimelineTitleSpan>* spans) {
    std::vector<RenderedTimelineTitle> titles;
    // The negated comparison also turns away a project whose duration is NaN.
    if (!std::isfinite(time) || time < 0 || !(time < project.duration())) return titles;
    std::vector<TimelineTitleSpan> own;
    if (!spans) {
        own = timelineTitleSpans(project);
        spans = &own;
    }
    for (const TimelineTitleSpan& span : *spans) {
        // The upper end is left out, so a title ending at 5 and one starting at 5 do not both show
        // there.
        if (!(span.range.lower <= time && span.range.upper > time)) continue;
        // A list made for an earlier state of the project may name a clip that is gone.
        if (span.ownerIndex >= project.segments.size()) continue;
        const Segment& owner = project.segments[span.ownerIndex];
        const Media* media = project.mediaFor(owner);
        const double fps = media ? media->fps : 0;
        // This can exceed the owner's own length, as the title runs on over later clips: with the
        // owner at offset 10, time 17 gives 7.
        const double local = time - project.offset(span.ownerIndex);
        titles.push_back({span.graphic, owner.id, openingTitleTime(span.graphic, owner, local, fps)});
    }
    return titles;
}

} // namespace zb
