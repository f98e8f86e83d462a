#include "app/DialogFocusReturn.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace zb {

namespace {

// Where the keyboard belongs once `closed` is gone: the top dialog still waiting for an answer,
// else the window `closed` was shown over.
QWidget* focusAfter(QWidget* closed, QWidget* owner) {
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != closed && modal->isVisible())
        return modal;
    return owner && owner->isVisible() ? owner : nullptr;
}

} // namespace

DialogFocusReturn::DialogFocusReturn(QObject* parent) : QObject(parent) {
    qApp->installEventFilter(this);
}

DialogFocusReturn::~DialogFocusReturn() {
    qApp->removeEventFilter(this);
}

bool DialogFocusReturn::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Hide || !watched->isWidgetType()) return false;
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (!dialog || !dialog->isWindow()) return false;
    // The program had the keyboard when the dialog closed; it must not take it from another
    // program the user went to meanwhile.
    if (QGuiApplication::applicationState() != Qt::ApplicationActive) return false;
    QWidget* owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    // Once the closing is over. A sheet that the same command opens afterwards (the busy sheet
    // after the save panel) takes the focus itself when it shows, being modal.
    QTimer::singleShot(0, this, [closed = QPointer<QWidget>(dialog), owner = QPointer<QWidget>(owner)] {
        QWidget* target = focusAfter(closed, owner);
        // Asked of the window system even when Qt already counts the target as active: Qt
        // passes a closed dialog's activity on to its parent by itself, while the X server's
        // focus stays on the root window.
        if (QWindow* window = target ? target->windowHandle() : nullptr) window->requestActivate();
    });
    return false;
}

} // namespace zb
