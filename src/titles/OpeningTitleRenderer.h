#pragma once

// Drawing of title-like materials: opening titles, timeline texts and image materials.

#include "model/Graphic.h"
#include "model/Uuid.h"

class QPainter;

namespace zb {

// A title that runs across clips, as the frame composition draws it at one frame.
struct RenderedTimelineTitle {
    Graphic graphic;
    Uuid ownerID;    // the clip that owns the title
    double time = 0; // seconds into the title at this frame
};

namespace OpeningTitleRenderer {

// Draws a title-like material `time` seconds into it at `alpha` on the 1280×720 canvas.
void draw(QPainter& c, const Graphic& graphic, double time, double alpha);

} // namespace OpeningTitleRenderer
} // namespace zb
