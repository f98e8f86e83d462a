#pragma once

// The clip settings panel's commands on the selected clip. Each does nothing without a selected
// clip, takes one checkpoint (also when the value does not change), keeps the playhead inside
// the clip's new playing length and refreshes the preview.

#include <functional>

namespace zb {

class EditorStore;
struct Segment;

void editSelectedClip(EditorStore& store, const std::function<void(Segment&)>& change);

// A freeze's display time in seconds; a value that is not finite becomes 3 s, any other is
// kept within 0.25 … 60 s.
void setFreezeHold(EditorStore& store, double seconds);
inline constexpr double freezeHoldMin = 0.25;
inline constexpr double freezeHoldMax = 60;
inline constexpr double freezeHoldDefault = 3;

void setClipPerspective(EditorStore& store, bool on);

} // namespace zb
