#pragma once

#include "model/Primitives.h"

namespace zb {

class EditorStore;

// A plain click on the viewer at a point normalised to the video frame: samples the ground,
// adds a protection area or perspective corners, selects a material, adds timeline text or a
// team-ring member, starts a player detection, or collects a point of the armed tool and
// commits it when the kind has all its points.
void canvasClick(EditorStore& store, Point point);

} // namespace zb
