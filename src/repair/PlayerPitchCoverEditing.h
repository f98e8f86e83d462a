#pragma once

// Cutting a piece of clean pitch out of the frame and laying it over an erased or moved player,
// then moving and resizing it on the viewer. Cropping and adjusting are canvas modes: starting
// one ends every other canvas mode, and the store's property observers end them when another
// starts or the selection changes. Freeze clips only.

#include "model/Primitives.h"
#include "model/Uuid.h"

#include <QSizeF>

#include <optional>

namespace zb {

class EditorStore;

// One drag on the cover being adjusted. Every step is computed from `original` and `anchor`, so
// a drag never accumulates rounding; only `checkpointed` changes while it runs.
struct PitchCoverDrag {
    Uuid graphicID;
    Uuid segmentID;
    PlayerPitchCover original;
    Point anchor;
    std::optional<int> handle; // the corner dragged (0…3); none: the whole cover moves
    bool checkpointed = false;
};

// Cropping or adjusting runs.
bool pitchCoverEditing(const EditorStore& store);

// Whether the selected material's cover can be edited now (a freeze clip, an erasing move or
// erase material, no export or project operation); when it can, ends every other canvas mode
// and any cover editing, so that the caller starts afresh.
bool preparePitchCoverEditing(EditorStore& store);

// Stops playback and every other canvas mode (a tool, a drag, ground picking, protection, pitch
// calibration, hidden materials, cover editing) before a repair edit takes the viewer.
void leaveCanvasModesForRepair(EditorStore& store);

// Starts the crop when the cover can be edited; does nothing otherwise.
void beginPitchCoverCrop(EditorStore& store);

// One corner of the crop. The second corner lays a cover of the cut size, centred on the player,
// over the selected material (one undo step, replacing an earlier cover) and passes to adjusting.
// A corner off the picture or a crop under four canvas pixels keeps the crop with a status line.
void pickPitchCoverCorner(EditorStore& store, Point point);

// Lets the cover be moved and resized on the viewer; a move material's playhead goes to where its
// movement has ended, so the cover is judged where the player has left.
void beginPitchCoverAdjust(EditorStore& store);

// A press while adjusting: on a corner handle (within 12 points of `canvasSize`, the lower
// corner winning) it resizes, inside the cover it moves; elsewhere nothing starts.
void beginPitchCoverDrag(EditorStore& store, Point point, QSizeF canvasSize);
// Writes the dragged cover into the material; the first change takes the drag's one checkpoint.
void updatePitchCoverDrag(EditorStore& store, Point point);
// Ends the drag; false when none ran. The caller refreshes the preview.
bool endPitchCoverDrag(EditorStore& store);

// Ends cropping and adjusting. Never removes or restores a cover; takes no undo step.
void cancelPitchCoverEditing(EditorStore& store);

// The soft edge of the selected material's cover, written live: inside a control gesture (a
// slider drag) the gesture's first change takes its one checkpoint, outside one each change takes
// its own. Does nothing without a cover, while busy or when the gesture ended under an undo.
void setPitchCoverFeather(EditorStore& store, double feather);

} // namespace zb
