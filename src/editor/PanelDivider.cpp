/*
 * Draws a thin bar between panels and turns dragging it into a panel size. A left press records
 * the pointer position and the current size, each move computes a new size from that start through
 * DividerDrag and sends it with resized, and the release ends the drag. The divider resizes
 * nothing itself; that is left to whoever receives the signal.
 */
#include "editor/PanelDivider.h"

#include "app/StudioDesign.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace zb {

double DividerDrag::sizeAt(QPointF origin, QPointF current) const {
    // Dragging down or right is positive; a horizontal divider grows its panel downwards unless
    // reversed, a vertical one to the right unless reversed.
    double delta = horizontal ? current.y() - origin.y() : current.x() - origin.x();
    if (reversed) delta = -delta;
    // From 300, a drag of 40 to the right on a reversed vertical divider gives 260, or 280 if that
    // is the lower limit. The upper limit is applied last and wins if the two cross.
    return std::min(std::max(initialValue + delta, lower), upper);
}

PanelDivider::PanelDivider(bool horizontal, bool reversed, double lower, double upper, QWidget* parent)
    : QWidget(parent), horizontal_(horizontal), reversed_(reversed), lower_(lower), upper_(upper) {
    setObjectName(horizontal ? "horizontalPanelDivider" : "verticalPanelDivider");
    setCursor(horizontal ? Qt::SizeVerCursor : Qt::SizeHorCursor);
    setMouseTracking(true);
    if (horizontal)
        setFixedHeight(thickness);
    else
        setFixedWidth(thickness);
    setSizePolicy(horizontal ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                  horizontal ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    updateTexts();
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, [this] { updateTexts(); });
}

QSize PanelDivider::sizeHint() const {
    return horizontal_ ? QSize(100, thickness) : QSize(thickness, 100);
}

void PanelDivider::updateTexts() {
    setToolTip(
        QString::fromStdString(L10n::choose("ドラッグしてパネルの大きさを調整", "Drag to resize panel")));
}

void PanelDivider::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void PanelDivider::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

void PanelDivider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Taken in global coordinates, because the divider moves along with the panel and local ones
    // would shift under the pointer.
    dragOrigin_ = event->globalPosition();
    initialValue_ = value_;
}

void PanelDivider::mouseMoveEvent(QMouseEvent* event) {
    // Mouse tracking also sends moves with no button pressed; they end here.
    if (!dragOrigin_) return;
    const DividerDrag drag{horizontal_, reversed_, initialValue_, lower_, upper_};
    const double size = drag.sizeAt(*dragOrigin_, event->globalPosition());
    // Kept so that the next press starts from the size reached.
    value_ = size;
    emit resized(size);
}

void PanelDivider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragOrigin_.reset();
}

void PanelDivider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor fill = Studio::border();
    if (hovered_) {
        fill = Studio::accent();
        fill.setAlphaF(0.45);
    }
    p.fillRect(rect(), fill);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    const QRectF grip =
        horizontal_ ? QRectF(c.x() - 15, c.y() - 1, 30, 2) : QRectF(c.x() - 1, c.y() - 15, 2, 30);
    p.setPen(Qt::NoPen);
    p.setBrush(Studio::secondaryText());
    p.drawRoundedRect(grip, 1, 1);
}

} // namespace zb
