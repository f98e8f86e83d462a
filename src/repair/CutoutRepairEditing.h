#pragma once

// The store command of the cut-out refinement sheet.

#include "model/Graphic.h"
#include "model/Uuid.h"

namespace zb {

class EditorStore;

// Writes the sheet's edited copy of a player material back into the clip `segmentID` as one undo
// step (none when the copy equals the stored material), refreshes the preview, says so in the
// status line and ends cut-out editing. When the clip is no longer selected or the material is
// gone from it (undone from the menu while the sheet was open), nothing is written and the
// status line says the corrections were not applied; editing ends all the same.
void applyCutoutRepair(EditorStore& store, const Graphic& graphic, const Uuid& segmentID);

// Opens the refinement sheet on the selected player material: pauses playback, ends a movement
// preview and starts cut-out editing. No undo step; the sheet's apply takes it.
void refineCutout(EditorStore& store);

} // namespace zb
