#pragma once

// Drawing of timeline texts: captions with keyframed motion that ride on the title machinery.

#include "model/Graphic.h"
#include "titles/OpeningTitleRenderer.h"

class QPainter;

namespace zb::TimelineTextRenderer {

// Draws a timeline text `time` seconds into it (its keys applied) at `alpha`, on the 1280 × 720
// canvas; nothing outside 0 ..< its title duration (5 s without title settings) or for a motion
// that is not valid.
void draw(QPainter& c, const Graphic& graphic, double time, double alpha);

// Tells `region` of the text's one line region at `time`: its box at its keys (mapped through the
// painter's transform), as the main text, with the font and colour it is set in. The viewer
// edits a double-clicked caption in place by it. Nothing for a motion that is not valid.
void reportTextRegion(QPainter& c, const Graphic& graphic, double time,
                      const OpeningTitleRenderer::TextRegionCallback& region);

} // namespace zb::TimelineTextRenderer
