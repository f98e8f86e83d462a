#pragma once

// Straight arrows in the styles drawn on the CPU: passing (marching dashes or light bars),
// flowing (a train of small arrows) and draw pass (a dart drawn in). Animation is a pure function
// of the material time, so preview and export agree frame for frame.

#include "model/GraphicKind.h"

#include <QPointF>

#include <string>

class QPainter;

namespace zb {

struct Graphic;

namespace MovingArrowEffect {

// A straight `arrow` in the passing (also absent), flowing or draw-pass style.
bool handles(const Graphic& graphic);
// The dash pattern of the arrow's line: solid without a graphic; else its line pattern; else a
// short dash when it is dashed or a draw pass; else solid.
LinePattern pattern(const Graphic* graphic);
// The style's name in the display language, for the style picker.
std::string styleName(ArrowStyle style);
// Draws the arrow from `start` to `end` (canvas units) at material time `time`, revealed up to
// `progress` 0…1. Draws nothing for arrows it does not handle, non-finite input, a size outside
// 0.2…4, a length outside 0.01…100000 or a malformed colour.
void draw(QPainter& painter, const Graphic& graphic, QPointF start, QPointF end, double time,
          double progress);

} // namespace MovingArrowEffect
} // namespace zb
