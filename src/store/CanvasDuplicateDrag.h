#pragma once

#include "model/Model.h"

#include <QSizeF>

namespace zb {

// An Alt-drag on the viewer that duplicates a material, while it runs.
struct CanvasDuplicateDrag {
    Project projectBefore;   // the document when the drag began
    Project expectedProject; // the document as the drag last left it
    Uuid ownerSegmentID;     // clip that owns the duplicated material
    Uuid displayedSegmentID; // clip shown while dragging
    Graphic original;        // the material that was duplicated
    Uuid copyID;             // id of the copy the drag added
    Point anchor;
    QSizeF canvasSize;
    int revision = 0;
    Uuid dragID;
    bool started = false;
};

} // namespace zb
