#pragma once

// Timeline text: a caption placed on a video clip at the playhead, timed like a title and moved
// by transform keys; and the keys of every overlay in project time, which the timeline shows as
// marks that snap the playhead and jump to their key when clicked.

#include "model/Model.h"

#include <vector>

namespace zb {

class EditorStore;

// Adds a timeline text at `position` (normalised, limited to −3 … 3) over the current video clip
// at the playhead, selected, as one undo step. Nothing on a freeze clip, during a live
// presentation or when no title may be added.
void addTimelineText(EditorStore& store, Point position);

// The project times of the graphic's transform keys that lie within its shown range on the
// timeline and before the project's end, in key order.
std::vector<double> overlayKeyTimes(const Project& project, const Graphic& g);

// Stops playback, moves the playhead onto the graphic's key at `time` (within a microsecond) and
// selects the graphic; nothing when there is no such key.
void jumpToOverlayKey(EditorStore& store, const Uuid& graphicID, double time);

// Installs the text tool's command and the timeline's key marks.
void installTimelineText(EditorStore& store);

} // namespace zb
