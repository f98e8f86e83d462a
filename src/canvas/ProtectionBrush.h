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

} // namespace zb
