/*
 * Draws a medium's card and turns mouse gestures on it into inserts. A press finds the canvas,
 * each move writes the clip boundary under the pointer into the canvas's insertion field, and the
 * release reads that same field to decide whether and where to insert, then clears it.
 */
#include "timeline/MediaDragCardView.h"

#include "app/StudioDesign.h"
#include "model/Localization.h"
#include "store/EditorStore.h"
#include "timeline/TimelineCanvasView.h"
#include "timeline/TimelineEditing.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace zb {

MediaDragCard::MediaDragCard(EditorStore& store, const Media& media, QWidget* parent)
    : QFrame(parent), store_(&store) {
    setObjectName(QStringLiteral("library.media.%1").arg(QString::fromStdString(media.id.toString())));
    setFixedHeight(48);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::OpenHandCursor);
    setMedia(media);
}

void MediaDragCard::setMedia(std::optional<Media> media) {
    media_ = std::move(media);
    setAccessibleName(QString::fromStdString((media_ ? media_->name : std::string()) +
                                             L10n::text("。タイムラインへドラッグして追加")));
    update();
}

void MediaDragCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 6, 6);
    p.fillPath(card, QColor::fromRgbF(1, 1, 1, dragging_ ? 0.15f : 0.05f));
    const QString name = QString::fromStdString(media_ ? media_->name : L10n::text("映像"));
    const QFont font = Studio::font(11, QFont::Medium);
    const QRectF text = QRectF(rect()).adjusted(10, 10, -10, -10);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(text, Qt::AlignLeft | Qt::AlignTop,
               QFontMetricsF(font).elidedText(name, Qt::ElideRight, text.width()));
}

void MediaDragCard::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    dragging_ = false;
    // Looked up at every press, so the card keeps working when the timeline is rebuilt.
    destination_ = TimelineCanvas::in(window());
    event->accept();
}

void MediaDragCard::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt delivers a double click in place of the second press, so the press handling has to run
    // from here. It also resets dragging_, so the release that follows inserts nothing unless the
    // mouse has moved in between.
    mousePressEvent(event);
    if (media_ && store_) store_->appendMedia(*media_);
}

void MediaDragCard::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || !destination_ || !store_ || store_->projectBusy()) return;
    dragging_ = true;
    TimelineCanvas& canvas = *destination_;
    // Adding the canvas origin turns the widget position into the scrolled coordinates that
    // visibleRect() and the layout use.
    const QPointF p = canvas.mapFromGlobal(event->globalPosition()) + canvas.origin();
    // Leaving the visible part clears the marker, so letting go there cancels the drag.
    if (canvas.visibleRect().contains(p))
        canvas.insertion = canvas.layout().boundary(p.x());
    else
        canvas.insertion.reset();
    canvas.update();
    update();
}

void MediaDragCard::mouseReleaseEvent(QMouseEvent*) {
    // A plain click leaves dragging_ false and inserts nothing. The insert must come before the
    // marker is reset below, because the marker holds the position.
    if (dragging_ && destination_ && destination_->insertion && media_ && store_)
        insertMedia(*store_, media_->id, std::ptrdiff_t(*destination_->insertion));
    // Tested again after the insert: the QPointer becomes null if the canvas was destroyed
    // meanwhile.
    if (destination_) {
        destination_->insertion.reset();
        destination_->update();
    }
    dragging_ = false;
    update();
}

} // namespace zb
