#pragma once

// Whether a value, or every coordinate of a point or rectangle, is a number (neither NaN nor
// infinite). Drawing and editing skip geometry that a damaged document or a degenerate drag would place
// nowhere.

#include "model/Primitives.h"

#include <QPointF>
#include <QRectF>

#include <cmath>

namespace zb {

inline bool finite(double v) {
    return std::isfinite(v);
}
inline bool finite(Point p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}
inline bool finite(QPointF p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}
inline bool finite(const QRectF& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) &&
           std::isfinite(r.height());
}

template <class Range> bool allFinite(const Range& items) {
    for (const auto& item : items)
        if (!finite(item)) return false;
    return true;
}

} // namespace zb
