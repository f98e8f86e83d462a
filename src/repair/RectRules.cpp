/*
 * Half-open rectangle tests and arithmetic for crops. The QRectF functions normalise their input
 * first, so rectangles with negative sizes behave like their positive counterparts.
 */
#include "repair/RectRules.h"

#include <algorithm>
#include <cmath>

namespace zb::RectRules {

bool contains(const QRectF& rect, QPointF point) {
    const QRectF r = rect.normalized();
    // Written as negated comparisons so that a NaN size is refused too.
    if (!(r.width() > 0) || !(r.height() > 0)) return false;
    return point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom();
}

QRectF integral(const QRectF& rect) {
    const QRectF r = rect.normalized();
    const double left = std::floor(r.left()), top = std::floor(r.top());
    // The far edge is rounded, not the size: 1.2 to 3.2 becomes 1 to 4, width 3, where a width of
    // 2 would cut it off.
    return QRectF(left, top, std::ceil(r.right()) - left, std::ceil(r.bottom()) - top);
}

std::optional<QRectF> intersection(const QRectF& a, const QRectF& b) {
    const QRectF p = a.normalized(), q = b.normalized();
    const double left = std::max(p.left(), q.left()), right = std::min(p.right(), q.right());
    const double top = std::max(p.top(), q.top()), bottom = std::min(p.bottom(), q.bottom());
    if (!(right > left) || !(bottom > top)) return std::nullopt;
    return QRectF(left, top, right - left, bottom - top);
}

std::optional<QRect> intersection(const QRect& a, const QRect& b) {
    const QRect r = a.intersected(b);
    if (r.isEmpty()) return std::nullopt;
    return r;
}

} // namespace zb::RectRules
