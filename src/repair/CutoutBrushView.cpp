/*
 * Shows a cut-out over a plain or checkered background and lets the user paint erase or restore
 * strokes on it, zoomed and panned. The owner hands in the whole state through setCanvas; the
 * widget itself keeps just the pan offset, the stroke being drawn, the pointer position and a
 * cached composite. Painting and hit testing both go through imageRect, so stroke points are
 * stored as fractions of the picture and do not depend on zoom or pan. A finished stroke goes out
 * through onStroke and is not added to the canvas here.
 */
#include "repair/CutoutBrushView.h"

#include "render/RendererGeometry.h"
#include "repair/CutoutRepair.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace zb {

namespace {

constexpr double kInset = 12;
constexpr double kMaxZoom = 8;
constexpr double kChecker = 16;
// Qt reports a wheel notch as 120 eighths of a degree; a notch pans about as far as a short
// two-finger scroll.
constexpr double kPixelsPerNotch = 40;

// Zoom below 1, NaN and infinity all become 1; finite values above 8 become 8.
double effectiveZoom(double zoom) {
    return std::isfinite(zoom) && zoom >= 1 ? std::min(zoom, kMaxZoom) : 1;
}

QColor brushGrey(double white) {
    const int v = int(std::lround(white * 255));
    return QColor(v, v, v);
}

} // namespace

CutoutBrushView::CutoutBrushView(QWidget* parent) : QWidget(parent) {
    setObjectName("cutoutBrushView");
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

void CutoutBrushView::setCanvas(const CutoutBrushCanvas& canvas) {
    // Must compare with the old canvas before it is overwritten. A changed reset value or a zoom
    // of 1 recentres the picture; otherwise the pan survives, clamped below to the new picture
    // size.
    if (canvas.reset != canvas_.reset || canvas.zoom == 1) offset_ = {};
    canvas_ = canvas;
    clampOffset();
    update();
}

QRectF CutoutBrushView::imageRect() const {
    const QRectF bounds = rect();
    const QRectF base =
        canvas_.source.isNull()
            ? bounds
            : Renderer::fit(canvas_.source, bounds.adjusted(kInset, kInset, -kInset, -kInset));
    // Scaling is about the centre of the fitted picture, and the pan is added afterwards in widget
    // pixels, so it is not multiplied by the zoom.
    const double z = effectiveZoom(canvas_.zoom);
    const double w = base.width() * z, h = base.height() * z;
    return QRectF(base.center().x() - w / 2 + offset_.x(), base.center().y() - h / 2 + offset_.y(), w, h);
}

std::optional<Point> CutoutBrushView::imagePoint(QPointF position) const {
    const QRectF r = imageRect();
    // The negated comparisons also turn away NaN sizes, so the divisions below are always by a
    // positive number. For a picture at left 100 and 400 wide, x = 300 gives 0.5.
    if (!(r.width() > 0) || !(r.height() > 0) || !r.contains(position)) return std::nullopt;
    return Point{(position.x() - r.left()) / r.width(), (position.y() - r.top()) / r.height()};
}

void CutoutBrushView::clampOffset() {
    // The offset moves the rectangle but never changes its size, so imageRect can be used here
    // while the offset is still out of range.
    offset_ = RepairViewport::clampedOffset(offset_, imageRect().size(), QRectF(rect()));
}

const QImage& CutoutBrushView::composite(const std::vector<ProtectionStroke>& strokes) {
    // Repainting for a pan or a moving pointer reuses the image; a new source, automatic cut-out
    // or stroke list, including one more draft point, rebuilds it. The returned reference shows
    // the new image after the next rebuild.
    if (cachedImage_.isNull() || cachedSource_ != canvas_.source.cacheKey() ||
        cachedAutomatic_ != canvas_.automatic.cacheKey() || cachedStrokes_ != strokes) {
        cachedImage_ = CutoutRepair::apply(canvas_.automatic, canvas_.source, strokes);
        cachedSource_ = canvas_.source.cacheKey();
        cachedAutomatic_ = canvas_.automatic.cacheKey();
        cachedStrokes_ = strokes;
    }
    return cachedImage_;
}

void CutoutBrushView::paintEvent(QPaintEvent*) {
    if (canvas_.source.isNull() || canvas_.automatic.isNull()) return;
    QPainter p(this);
    p.fillRect(rect(), brushGrey(0.09));
    const QRectF picture = imageRect();
    p.save();
    p.setClipRect(picture);
    switch (canvas_.background) {
    case RepairBackground::black:
        p.fillRect(picture, Qt::black);
        break;
    case RepairBackground::white:
        p.fillRect(picture, Qt::white);
        break;
    case RepairBackground::checker: {
        // Squares tied to the picture, drawn only over its visible part.
        const QRectF visible = picture.intersected(QRectF(rect()));
        // Columns count from the picture's left edge, so the pattern moves with a pan. With the
        // picture at -100 and the view starting at 0, the first column is floor(100 / 16) = 6,
        // drawn from -4.
        const int firstColumn = int(std::floor((visible.left() - picture.left()) / kChecker));
        const int lastColumn = int(std::ceil((visible.right() - picture.left()) / kChecker));
        const int firstRow = int(std::floor((visible.top() - picture.top()) / kChecker));
        const int lastRow = int(std::ceil((visible.bottom() - picture.top()) / kChecker));
        for (int i = firstRow; i < lastRow; ++i)
            for (int j = firstColumn; j < lastColumn; ++j)
                p.fillRect(
                    QRectF(picture.left() + kChecker * j, picture.top() + kChecker * i, kChecker, kChecker),
                    brushGrey((i + j) % 2 == 0 ? 0.21 : 0.31));
        break;
    }
    }
    std::vector<ProtectionStroke> strokes = canvas_.strokes;
    // The unfinished stroke joins a copy, so its effect shows live while the committed strokes
    // stay untouched.
    if (!draft_.empty()) strokes.push_back({draft_, canvas_.width, canvas_.mode});
    const QImage& refined = composite(strokes);
    // Without smoothing, enlarged pixels keep hard edges, so single pixels can be told apart.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(picture, canvas_.original ? canvas_.source : refined);
    p.restore();

    if (cursor_ && picture.contains(*cursor_) && !canvas_.original && !canvas_.readOnly && !spaceHeld_ &&
        !panOrigin_) {
        // Brush width is in 1/320 of the picture's width, so the ring grows with the zoom: width
        // 16 on a picture 640 pixels wide gives a diameter of 32.
        const double d = canvas_.width / 320 * picture.width();
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(
            canvas_.mode == ProtectionStroke::Mode::erase ? QColor(255, 59, 48) : QColor(52, 199, 89), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(*cursor_, d / 2, d / 2);
    }
}

void CutoutBrushView::setSpaceHeld(bool held) {
    spaceHeld_ = held;
    showPanCursor();
}

void CutoutBrushView::showPanCursor() {
    // A running pan wins over the held space bar, so letting go of space in mid-drag keeps the
    // closed hand until the button is released.
    if (panOrigin_)
        setCursor(Qt::ClosedHandCursor);
    else if (spaceHeld_)
        setCursor(Qt::OpenHandCursor);
    else
        unsetCursor();
}

void CutoutBrushView::mousePressEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    const bool pans =
        event->button() == Qt::MiddleButton ||
        (event->button() == Qt::LeftButton && (spaceHeld_ || event->modifiers() & Qt::AltModifier));
    // A pan cannot start during a stroke or another pan. It is tested before the original and
    // read-only checks below, so those views can still be panned.
    if (pans && !panOrigin_ && draft_.empty()) {
        panOrigin_ = at;
        panButton_ = event->button();
        panOffset_ = offset_;
        showPanCursor();
        return;
    }
    if (event->button() != Qt::LeftButton || panOrigin_) return;
    if (canvas_.original || canvas_.readOnly) return;
    const auto point = imagePoint(at);
    if (!point) return;
    setFocus(Qt::MouseFocusReason);
    // The press already sets the first point, so a click without movement commits a stroke of one
    // point.
    draft_ = {*point};
    cursor_ = at;
    update();
}

void CutoutBrushView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    if (panOrigin_) {
        // Measured from the press rather than added up move by move, so after clamping at an edge
        // the picture lines up with the pointer again once it comes back.
        offset_ = panOffset_ + (at - *panOrigin_);
        clampOffset();
        update();
        return;
    }
    // Mouse tracking delivers moves without a button too; they only move the brush ring.
    if (!(event->buttons() & Qt::LeftButton) || draft_.empty()) {
        cursor_ = at;
        update();
        return;
    }
    // At the limit further points are dropped, but the stroke stays open and is committed on
    // release.
    if (int(draft_.size()) >= maxStrokePoints) return;
    // Off the picture the stroke waits; it goes on with a straight jump where the pointer returns.
    const auto point = imagePoint(at);
    if (!point) return;
    draft_.push_back(*point);
    cursor_ = at;
    update();
}

void CutoutBrushView::mouseReleaseEvent(QMouseEvent* event) {
    if (panOrigin_) {
        // Only the button that began the pan ends it; other releases meanwhile are swallowed.
        if (event->button() == panButton_) {
            panOrigin_.reset();
            showPanCursor();
        }
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    if (draft_.empty()) return;
    const ProtectionStroke stroke{std::move(draft_), canvas_.width, canvas_.mode};
    // Cleared before the callback, so if that sets a canvas already holding the stroke, the draft
    // is not painted on top a second time.
    draft_.clear();
    // The sheet's own state follows, then redraws this view with the stroke committed.
    if (canvas_.onStroke) canvas_.onStroke(stroke);
    update();
}

void CutoutBrushView::wheelEvent(QWheelEvent* event) {
    event->accept();
    // The picture holds still during a stroke; otherwise it would slide under the pointer and bend
    // the line.
    if (!draft_.empty()) return;
    // The wheel pans; it never zooms.
    const QPointF delta = !event->pixelDelta().isNull()
                              ? QPointF(event->pixelDelta())
                              : QPointF(event->angleDelta()) / 120 * kPixelsPerNotch;
    offset_ += delta;
    clampOffset();
    update();
}

void CutoutBrushView::leaveEvent(QEvent*) {
    cursor_.reset();
    update();
}

void CutoutBrushView::resizeEvent(QResizeEvent*) {
    // The fitted picture and the room around it change with the widget, so the old offset may now
    // be out of range.
    clampOffset();
}

} // namespace zb
