#pragma once

// The painting surface of the cut-out refinement sheet: one player's cut-out enlarged over a
// chosen background, painted with a round brush and panned with the wheel, a middle-button drag,
// a drag with Space held or Alt-drag (most Linux desktops keep Alt-drag for moving windows). It
// owns no document state: the sheet hands it the pictures, the strokes and the brush, and it
// hands each finished stroke back.

#include "clips/RepairViewport.h"
#include "model/Primitives.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace zb {

// What the sheet shows in the view; given whole on every change of the sheet.
struct CutoutBrushCanvas {
    QImage source;    // the source crop
    QImage automatic; // the automatic cut-out of the same crop
    std::vector<ProtectionStroke> strokes;
    ProtectionStroke::Mode mode = ProtectionStroke::Mode::erase;
    double width = 14; // 1/320 of the picture's width
    bool original = false;
    double zoom = 1;
    RepairBackground background = RepairBackground::checker;
    bool readOnly = false;
    int reset = 0; // each change re-centres the picture
    std::function<void(const ProtectionStroke&)> onStroke;
};

class CutoutBrushView : public QWidget {
    Q_OBJECT

  public:
    // A stroke holds at most this many points; the rest of a longer drag is dropped.
    static constexpr int maxStrokePoints = 10'000;

    explicit CutoutBrushView(QWidget* parent = nullptr);

    // Takes the sheet's state: re-centres on a new reset count or a zoom of exactly 1, then
    // clamps the pan and redraws.
    void setCanvas(const CutoutBrushCanvas& canvas);

    // Where the picture is drawn, in widget coordinates: fitted 12 px inside the bounds, zoomed
    // about the centre (zoom taken within 1…8) and moved by the pan offset.
    QRectF imageRect() const;
    // A widget point as a point normalised to the picture; none off the picture.
    std::optional<Point> imagePoint(QPointF position) const;
    QPointF offset() const { return offset_; }
    // Space is held: a left-button drag pans instead of painting. The sheet watches the key,
    // wherever its focus is.
    void setSpaceHeld(bool held);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void clampOffset();
    void showPanCursor();
    const QImage& composite(const std::vector<ProtectionStroke>& strokes);

    CutoutBrushCanvas canvas_;
    QPointF offset_;
    std::optional<QPointF> panOrigin_;
    Qt::MouseButton panButton_ = Qt::NoButton;
    QPointF panOffset_;
    bool spaceHeld_ = false;
    std::vector<Point> draft_;
    std::optional<QPointF> cursor_;
    // The last composite and what it was made of (pictures by identity, strokes by value).
    QImage cachedImage_;
    qint64 cachedSource_ = 0;
    qint64 cachedAutomatic_ = 0;
    std::vector<ProtectionStroke> cachedStrokes_;
};

} // namespace zb
