#include "app/StudioColorWell.h"

#include <QColorDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QToolButton>

namespace zb {

StudioColorWell::StudioColorWell(const char* name, std::function<void(const QColor&)> picked, QWidget* parent,
                                 Studio::TextStyle titleStyle, bool wrapTitle)
    : QWidget(parent), picked_(std::move(picked)) {
    setObjectName(name);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    title_ = new QLabel(this);
    title_->setFont(Studio::font(titleStyle));
    title_->setWordWrap(wrapTitle);
    row->addWidget(title_, 1);
    well_ = new QToolButton(this);
    well_->setObjectName(QString::fromLatin1(name) + QStringLiteral("Well"));
    well_->setIconSize(QSize(36, 16));
    well_->setAutoRaise(false);
    row->addWidget(well_);
    connect(well_, &QToolButton::clicked, this, [this] { openPanel(); });
}

void StudioColorWell::setGestureHooks(std::function<void()> began, std::function<void()> ended) {
    gestureBegan_ = std::move(began);
    gestureEnded_ = std::move(ended);
}

bool StudioColorWell::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && !pressed_) {
        pressed_ = true;
        if (gestureBegan_) gestureBegan_();
    } else if (event->type() == QEvent::MouseButtonRelease && pressed_) {
        pressed_ = false;
        if (gestureEnded_) gestureEnded_();
    }
    return QWidget::eventFilter(watched, event);
}

void StudioColorWell::setTitle(const QString& title) {
    title_->setText(title);
    well_->setAccessibleName(title);
    if (panel_) panel_->setWindowTitle(title);
}

void StudioColorWell::setColor(const QColor& color) {
    if (color == color_ && !well_->icon().isNull()) return;
    color_ = color;
    QPixmap swatch(36, 16);
    swatch.fill(Qt::transparent);
    QPainter p(&swatch);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Studio::border(), 1));
    p.setBrush(color);
    p.drawRoundedRect(QRectF(0.5, 0.5, 35, 15), 3, 3);
    p.end();
    well_->setIcon(QIcon(swatch));
    if (panel_ && panel_->currentColor() != color) {
        const QSignalBlocker blocker(panel_);
        panel_->setCurrentColor(color);
    }
}

void StudioColorWell::openPanel() {
    if (!panel_) {
        panel_ = new QColorDialog(this);
        panel_->setOptions(QColorDialog::NoButtons);
        panel_->setWindowTitle(title_->text());
        connect(panel_, &QColorDialog::currentColorChanged, this, [this](const QColor& c) { picked_(c); });
        // The panel's pickers are its children: a press on any of them starts a drag.
        for (QWidget* part : panel_->findChildren<QWidget*>())
            part->installEventFilter(this);
        connect(panel_, &QDialog::finished, this, [this] {
            if (!pressed_) return;
            pressed_ = false;
            if (gestureEnded_) gestureEnded_();
        });
    }
    {
        const QSignalBlocker blocker(panel_);
        panel_->setCurrentColor(color_);
    }
    panel_->show();
    panel_->raise();
}

} // namespace zb
