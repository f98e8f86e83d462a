#pragma once

// Click-to-cut-out: the player under a click is found in the background (on the preview
// worker, so it never blocks the preview on the main thread) and the finished material is
// added only when nothing it depends on changed meanwhile.

#include "model/Graphic.h"

namespace zb {

class EditorStore;

// Starts the detection of the player at `point` (clamped, normalised) for a cut-out kind.
void startPlayerDetection(EditorStore& store, Point point, GraphicKind kind);

// The click cut-out `g` (a player-move material) turned into the erase material the erase tool
// adds: it erases, does not move, and is picked again on its box's centre.
void makeErasing(Graphic& g);

// The material made without a frame image (generated media): a small box around the click.
Graphic fallbackPlayerMove(Point point);

} // namespace zb
