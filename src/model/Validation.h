#pragma once

// The small predicates that document validation shares with the viewer's click handling and
// material dragging. The whole-document check itself is Project::validate (model/Model.h).

#include "model/Primitives.h"

namespace zb {

// A closed interval lower … upper of coordinates.
struct ClosedRange {
    double lower = 0;
    double upper = 0;
    // NaN lies in no range.
    bool contains(double value) const { return value >= lower && value <= upper; }
    bool operator==(const ClosedRange&) const = default;
};

namespace GraphicCoordinates {

// Both coordinates finite and within the range.
bool contains(Point point, ClosedRange range);

} // namespace GraphicCoordinates

} // namespace zb
