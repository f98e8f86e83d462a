#pragma once

// The record of one canvas drag. The viewer defines it together with its drag results; until
// the viewer is part of the build, the store's drags use this plain record (the canvas
// services compute the results).

#if __has_include("viewer/GraphicDrag.h")
#include "viewer/GraphicDrag.h"
#else

#include "model/Graphic.h"

#include <optional>
#include <vector>

namespace zb {

// One canvas drag of a material: the material when the drag began, where the pointer grabbed
// it and which handle it holds. Every step of the drag is computed from `original`, so a drag
// accumulates no error.
struct GraphicDrag {
    Graphic original;
    Point anchor;
    std::optional<int> handle; // none moves the whole material (or the tracked point)
    // A laser wall on a clip with manual perspective: the clip's pitch corners.
    std::optional<std::vector<Point>> wallQuad;
    bool operator==(const GraphicDrag&) const = default;
};

} // namespace zb

#endif
