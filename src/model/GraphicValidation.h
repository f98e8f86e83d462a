#pragma once

// The rules shared by the two halves of document validation: the project, media, clip and marker
// checks (Validation.cpp) and the per-material checks (GraphicValidation.cpp).

#include "model/Model.h"

#include <cmath>

namespace zb::validation {

// Every broken invariant of the document is the same error; which one broke is not reported.
[[noreturn]] inline void fail() {
    throw ModelError(ModelError::Case::invalid);
}
inline void require(bool holds) {
    if (!holds) fail();
}

// Finite and within low … high; NaN fails.
inline bool within(double value, double low, double high) {
    return std::isfinite(value) && value >= low && value <= high;
}
// Finite with an absolute value of at most `limit`.
inline bool withinMagnitude(double value, double limit) {
    return within(value, -limit, limit);
}
inline bool isRGB(const RGB& color) {
    return color.size() == 3 && within(color[0], 0, 1) && within(color[1], 0, 1) && within(color[2], 0, 1);
}
inline bool unitPoint(const Point& p) {
    return within(p.x, 0, 1) && within(p.y, 0, 1);
}

// The checks of one material of `segment`, whose medium is `medium`, in their fixed order.
// Throws ModelError, or the scoreboard's own error.
void validateGraphic(const Graphic& graphic, const Segment& segment, const Media& medium);

} // namespace zb::validation
