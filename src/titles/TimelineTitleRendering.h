#pragma once

// Titles in project time: where one title shows on the whole timeline, and which titles that
// run on across clips show at one project time and how far into each that time is. The viewer,
// the export, the transition mix and the story thumbnails draw the latter over the frame.

#include "model/Model.h"
#include "titles/OpeningTitleRenderer.h"
#include "titles/TitleTiming.h"

#include <optional>
#include <vector>

namespace zb {

// The project seconds over which the opening title `graphicID` of clip `segmentID` shows,
// spanning or not; none when the clip, the title or its range is not there.
std::optional<TimeRange> titleTimelineRange(const Project& project, const Uuid& segmentID, const Uuid& graphicID);

// The spanning titles showing at project time `time`, in span order, each with its time on its
// own clock. `spans` may be given by a caller that asks for many times of one project; without
// it the project's spans are worked out for the call. Empty outside 0 ..< the project's length.
std::vector<RenderedTimelineTitle> renderedTimelineTitles(const Project& project, double time,
                                                          const std::vector<TimelineTitleSpan>* spans = nullptr);

} // namespace zb
