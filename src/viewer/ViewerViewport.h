#pragma once

// The viewer's zoom and pan, and the conversions between view points and normalised video
// points.
//
// Spaces (y down everywhere):
// - view points: the widget's own coordinates;
// - the content rectangle: the 16:9 video rectangle fitted in the widget, where the frame is
//   shown at zoom 1;
// - content-local points: view points at zoom 1 measured from the content rectangle's origin;
//   what the viewport maps and what the frame is drawn into;
// - normalised: 0…1 of the video frame (material points may lie outside).
//
// A content-local point c is shown at contentRect.origin + offset + scale × c.

#include "clips/ClipTransform.h"
#include "model/Primitives.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace zb {

struct ViewerViewport {
    double scale = 1;
    QPointF offset; // view points, added after scaling

    // The zoom of the margins view: the frame at 75 % with a border to place materials in.
    static constexpr double marginScale = 0.75;
    static constexpr double minimumScale = 0.4;
    static constexpr double maximumScale = 8;

    bool isIdentity() const { return scale == 1 && offset == QPointF(); }
    void reset() { *this = ViewerViewport{}; }

    // Margins on (scale 0.75, the frame centred) or, when already on, off (identity).
    void toggleMargins(const QSizeF& size);
    // Keeps the frame point under the old centre under the new one.
    void resize(const QSizeF& from, const QSizeF& to);
    // Zooms by 1 + magnification about a content-local point, within 0.4…8.
    void magnify(double magnification, const QPointF& around, const QSizeF& size);
    // Zoomed in: the frame always covers the content rectangle. Zoomed out: centred.
    void constrain(const QSizeF& size);

    bool operator==(const ViewerViewport&) const = default;
};

// The user viewport combined with a clip's zoom and position, so a normalised source point maps
// straight to its place on screen. No transform: the user viewport itself.
ViewerViewport editingViewport(const ViewerViewport& viewport, const QSizeF& contentSize,
                               const std::optional<ClipTransform>& transform);

class ViewerCanvasGeometry {
  public:
    explicit ViewerCanvasGeometry(const QRectF& bounds);

    // The 16:9 rectangle fitted and centred in `bounds`.
    static QRectF fittedContentRect(const QRectF& bounds);

    const QRectF& bounds() const { return bounds_; }
    const QRectF& videoRect() const { return video_; }

    QPointF viewPoint(Point normalized, const ViewerViewport& viewport) const;
    // (0, 0) for a degenerate video rectangle. `clamped` keeps each coordinate within 0…1.
    Point normalizedPoint(const QPointF& view, const ViewerViewport& viewport, bool clamped) const;
    // The part of the normalised frame visible in the bounds inset by `inset` view points (less
    // in a tiny view); parts of the view outside the frame give values beyond 0…1.
    QRectF visibleNormalizedRect(const ViewerViewport& viewport, double inset) const;

    // Both coordinates finite and within 0…1 inclusive.
    static bool isInsideVideo(Point point);

  private:
    QRectF bounds_;
    QRectF video_;
};

} // namespace zb
