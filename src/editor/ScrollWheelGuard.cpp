// The guard watches the whole application because the panels inside the column are rebuilt
// whenever the selection changes; a filter on the application sees their controls from birth
// without anyone having to register them. It acts only on wheel and polish events of widgets
// inside its own area, so other columns, pop-up lists and the viewer are untouched.

#include "editor/ScrollWheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>

namespace zb {

namespace {

bool turnsWithWheel(const QWidget* widget) {
    return qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSlider*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget);
}

class ScrollWheelGuard final : public QObject {
  public:
    explicit ScrollWheelGuard(QAbstractScrollArea* area) : QObject(area), area_(area) {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Wheel && type != QEvent::Polish) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !turnsWithWheel(widget) || !area_->viewport()->isAncestorOf(widget)) return false;
        if (type == QEvent::Polish) {
            // A wheel turn would otherwise give the control the focus before it reaches the
            // filter, and a focused control keeps the wheel.
            if ((widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
                widget->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        if (widget->hasFocus()) return false;
        QCoreApplication::sendEvent(area_->viewport(), event);
        return true;
    }

  private:
    QAbstractScrollArea* area_;
};

} // namespace

void guardScrollWheel(QAbstractScrollArea* area) {
    new ScrollWheelGuard(area);
}

} // namespace zb
