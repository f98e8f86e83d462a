#pragma once

// Drawing of timeline texts: captions with keyframed motion that ride on the title machinery.

#include "model/Graphic.h"

class QPainter;

namespace zb::TimelineTextRenderer {

// Draws a timeline text `time` seconds into it (its keys applied) at `alpha`, on the 1280 × 720
// canvas; nothing outside 0 ..< its title duration (5 s without title settings) or for a motion
// that is not valid.
void draw(QPainter& c, const Graphic& graphic, double time, double alpha);

} // namespace zb::TimelineTextRenderer
