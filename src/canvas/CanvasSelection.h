#pragma once

// Whether the selected material is on screen now, its entrance preview, the laser wall's top
// edge, and the small mode switches and edit commands of the canvas.

#include "model/GraphicKind.h"

#include <optional>

namespace zb {

class EditorStore;

// The selected material belongs to the clip under the playhead (a spanning title: the playhead
// lies in its range on the timeline).
bool selectedGraphicIsVisible(const EditorStore& store);
bool canPreviewEntrance(const EditorStore& store);
// Plays the selected material's entrance: the freeze's movement preview, or playback from the
// first tracked frame on a video clip.
void previewEntrance(EditorStore& store);
// Raises the selected laser wall's two top points above the frame (one undo step).
void extendSelectedWallToTop(EditorStore& store);
// Returns the selected laser wall's top to its height.
void resetSelectedWallTop(EditorStore& store);

// The kind the material panels show.
std::optional<GraphicKind> selectedMaterialKind(const EditorStore& store);
// The next canvas click samples the grass colour.
void beginPitchKeying(EditorStore& store);
// The next four clicks on a freeze clip are the manual perspective corners.
void calibrate(EditorStore& store);
// Moves the selected clip `offset` places along the timeline.
void move(EditorStore& store, int offset);

} // namespace zb
