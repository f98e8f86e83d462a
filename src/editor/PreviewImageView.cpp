#include "editor/PreviewImageView.h"

#include "store/EditorStore.h"

#include <QPainter>

namespace zb {

PreviewImageView::PreviewImageView(EditorStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName("previewImage");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(64, 36);
    connect(&store_, &EditorStore::previewPublished, this, qOverload<>(&QWidget::update));
}

void PreviewImageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!store_.base || store_.base->isNull()) return;
    const QImage& image = *store_.base;
    const QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, image);
}

} // namespace zb
