#pragma once

// Choosing the ground that the automatic repair copies over an erased or moved player, and the
// one-line status that says how the selected material is repaired. The choice is a canvas mode
// of its own: it ends the other canvas modes and is ended by them (see EditorStore).

#include "model/Primitives.h"

#include <optional>
#include <string>

namespace zb {

class EditorStore;

// Starts the choice for the selected erasing move or erase material of a freeze clip, after
// ending playback, a movement preview, a canvas drag, the placement tool and every other canvas
// mode. Silently refused while an export or a project operation runs, off a freeze clip, or
// without such a material. Takes no undo step.
void beginChoosingPlayerRepairSource(EditorStore& store);

// The user's click while choosing, in normalised video coordinates. A point off the picture
// (the bars beside a picture of another shape count as off) keeps the choice on with a status
// line; a valid one ends it and stores the point as the material's repair ground (one undo step).
// A click that finds the selection, the clip or the erasing changed ends the choice silently.
void pickPlayerRepairSource(EditorStore& store, Point point);

// Ends the choice; says so in the status line even when no choice ran.
void cancelChoosingPlayerRepairSource(EditorStore& store);

// How the selected material is repaired now, in the display language; none unless an erasing
// move or erase material is selected. Computed on demand, stores nothing.
std::optional<std::string> playerRepairMessage(const EditorStore& store);

} // namespace zb
