#pragma once

#include "model/Model.h"

#include <QSizeF>

#include <cstdint>

namespace zb {

// An Alt-drag on the viewer that duplicates a material, while it runs. The copy is written into
// the owner clip live; the one undo step is taken at the release.
struct CanvasDuplicateDrag {
    Project expected;          // the document as this drag last left it
    Uuid ownerID;              // clip whose materials hold the source (and the copy)
    Uuid displayedSegmentID;   // clip shown in the viewer when the drag began
    Graphic original;          // the duplicated material as it was at the press
    Uuid copyID;               // id of the copy
    Point anchor;              // the press, mapped into output coordinates for kinds placed there
    QSizeF canvasSize;         // turns normalised distances into view points
    std::int64_t revision = 0; // the store's tracking-edit revision at the press
    Uuid sessionID;            // the store's import epoch at the press
    bool started = false;      // the copy has been written at least once

    // The clip list (by id, in order) and the owner clip's materials are still what this drag
    // left; an owner clip missing from both counts as equal.
    bool matches(const Project& project) const;
};

} // namespace zb
