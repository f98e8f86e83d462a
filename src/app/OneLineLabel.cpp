#include "app/OneLineLabel.h"

#include <QPainter>
#include <QStyle>

namespace zb {

void OneLineLabel::paintEvent(QPaintEvent* event) {
    const QRect room = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
    if (shown == text()) return QLabel::paintEvent(event);
    QPainter p(this);
    style()->drawItemText(&p, room, int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
                          isEnabled(), shown, foregroundRole());
}

} // namespace zb
