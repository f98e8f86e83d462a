#pragma once

// The store commands that retime a title once it exists: its duration from the inspector, its
// range from a band dragged or stretched on the timeline (possibly into another clip), and a black
// title clip dropped onto footage, whose titles become overlays there.

#include "model/Uuid.h"

namespace zb {

class EditorStore;

// Sets the selected title's duration as one undo step. A black title clip's own title and the
// clip share one length (0.25–60 s); any other title goes through `setOpeningTitleRange`.
void setOpeningTitleDuration(EditorStore& store, double duration);

// Moves or resizes the title `graphicID` of clip `segmentID` to start `start` seconds after that
// clip's start on the timeline (negative or past the clip's end reaches other clips) for
// `duration` seconds. The clip the start lands in takes the title over; it then spans clips,
// starts on a source frame, at least 0.25 s before the timeline's end, and ends by that end.
// Copies of the title on other clips are absorbed or kept as titles of their own. True when the
// range is taken (or already was); refusals change nothing and say nothing.
bool setOpeningTitleRange(EditorStore& store, const Uuid& segmentID, const Uuid& graphicID, double start,
                          double duration);

// Turns the titles of the black title clip `sourceID` into overlays on clip `targetID` from
// `localTime` seconds and removes the black clip (its markers move along), as one undo step.
// False, changing nothing, when refused.
bool moveTitleCardToOverlay(EditorStore& store, Uuid sourceID, Uuid targetID, double localTime);

} // namespace zb
