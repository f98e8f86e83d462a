#pragma once

// Drawing of title-like materials: opening titles, timeline texts and image materials.

#include "model/Graphic.h"
#include "model/Uuid.h"

#include <QRectF>

class QPainter;

namespace zb {

// A title that runs across clips, as the frame composition draws it at one frame.
struct RenderedTimelineTitle {
    Graphic graphic;
    Uuid ownerID;    // the clip that owns the title
    double time = 0; // seconds into the title at this frame
};

namespace OpeningTitleRenderer {

// One drawn text line of a title or text material.
struct TextRegion {
    QRectF rect; // canvas units of the 1280 × 720 canvas, output coordinates
    bool subtitle = false;
    double font = 0; // canvas-unit size
    RGB rgb{1, 1, 1};
};

// Draws a title-like material `time` seconds into it at `alpha` on the 1280×720 canvas.
void draw(QPainter& c, const Graphic& graphic, double time, double alpha);

} // namespace OpeningTitleRenderer
} // namespace zb
