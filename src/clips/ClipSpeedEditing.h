#pragma once

// The store's clip speed commands. Main thread only.

#include "clips/ClipSpeed.h"

#include <optional>

namespace zb {

class EditorStore;
struct Project;

// Whether the speed of this clip can be changed now: the timeline may be edited, no tracking
// job, pick, asset processing or player detection runs, and the clip exists and is a video clip.
bool canSetClipSpeed(const EditorStore& store, const Uuid& segmentID);
// Sets a clip's speed to percent / 100 in one undo step, keeping the playhead on the same source
// frame of the selected clip. True when the clip has that speed now (or a ghost rebuild will set
// it); refusals are silent except a percent outside 10…800, which says so in the status line.
bool setClipSpeed(EditorStore& store, double percent, const Uuid& segmentID);
// The focus of the selected clip, none without one.
std::optional<ClipSpeed::Focus> clipSpeedFocus(const EditorStore& store);
// Puts selection, playhead, material and timeline selection back onto the focused picture after
// the project changed; nothing when the focused clip is gone.
void restoreClipSpeedFocus(EditorStore& store, const ClipSpeed::Focus& focus);
// The focus undo and redo keep when restoring `restoring` changes a clip's speed; none otherwise.
std::optional<ClipSpeed::Focus> clipSpeedHistoryFocus(const EditorStore& store, const Project& restoring);

} // namespace zb
