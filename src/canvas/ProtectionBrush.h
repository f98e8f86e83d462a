#pragma once

// Painting which parts of a freeze frame stay in front of the materials. A stroke is collected
// outside the document while the pointer moves and stored with one checkpoint at the release.

#include "model/Primitives.h"

namespace zb {

class EditorStore;

// Switches the brush on for the selected freeze clip.
void editProtection(EditorStore& store);
void beginProtectionStroke(EditorStore& store, Point point);
void extendProtectionStroke(EditorStore& store, Point point);
void endProtectionStroke(EditorStore& store);

// The brush panel's and the protection options' commands. The clip edits do nothing without a selected clip;
// each takes one checkpoint (also when the value does not change), keeps the playhead in the clip and
// refreshes the preview.
void setClipPlayerMask(EditorStore& store, bool on);
void undoLastProtectionStroke(EditorStore& store);
// Removes the clip's last protected player area (the areas are drawn in order).
void undoLastProtectionArea(EditorStore& store);
// Ends the brush; not undoable, as it changes no document data.
void finishProtectionEditing(EditorStore& store);

} // namespace zb
