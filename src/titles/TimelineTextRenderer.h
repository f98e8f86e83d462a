#pragma once

// Drawing of timeline texts: captions with keyframed motion that ride on the title machinery.

#include "model/Graphic.h"

class QPainter;

namespace zb::TimelineTextRenderer {

// Draws a timeline text `time` seconds into it at `alpha`. Draws nothing until timeline texts
// are built.
void draw(QPainter& c, const Graphic& graphic, double time, double alpha);

} // namespace zb::TimelineTextRenderer
