/*
 * Shortens the text only while painting, so the label's stored text is never altered.
 */
#include "app/OneLineLabel.h"

#include <QPainter>
#include <QStyle>

namespace zb {

OneLineLabel::OneLineLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

QSize OneLineLabel::minimumSizeHint() const {
    // Width 0 lets a layout squeeze the label; the height is still QLabel's own, so the line keeps
    // its room.
    return {0, QLabel::minimumSizeHint().height()};
}

QString OneLineLabel::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void OneLineLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()) | Qt::TextSingleLine, palette(),
                          isEnabled(), shownText(), foregroundRole());
}

} // namespace zb
