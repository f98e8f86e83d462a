#include "app/DialogFocusReturn.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace zb {

namespace {

// Where the keyboard belongs once `closed` is gone: the top dialog still waiting for an answer,
// else the window `closed` was shown over, else the main window.
QWidget* focusAfter(QWidget* closed, QWidget* owner, QWidget* mainWindow) {
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != closed && modal->isVisible())
        return modal;
    if (owner && owner->isVisible()) return owner;
    return mainWindow && mainWindow->isVisible() ? mainWindow : nullptr;
}

// Windows that take the keyboard from the window they are shown over: dialogs, sheets, panels
// and windows of their own. Popups (menus, lists, tooltips) never take it from their window.
bool takesTheKeyboard(const QWidget& widget) {
    if (!widget.isWindow()) return false;
    switch (widget.windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool:
        return true;
    default:
        return false;
    }
}

} // namespace

DialogFocusReturn::DialogFocusReturn(QWidget* mainWindow, QObject* parent)
    : QObject(parent), mainWindow_(mainWindow) {
    qApp->installEventFilter(this);
}

DialogFocusReturn::~DialogFocusReturn() {
    qApp->removeEventFilter(this);
}

bool DialogFocusReturn::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Hide || !watched->isWidgetType()) return false;
    auto* closed = static_cast<QWidget*>(watched);
    if (closed == mainWindow_ || !takesTheKeyboard(*closed)) return false;
    // The program had the keyboard when the window closed; it must not take it from another
    // program the user went to meanwhile.
    if (QGuiApplication::applicationState() != Qt::ApplicationActive) return false;
    QWidget* owner = closed->parentWidget() ? closed->parentWidget()->window() : nullptr;
    // Once the closing is over. A sheet that the same command opens afterwards (the busy sheet
    // after the save panel) takes the focus itself when it shows, being modal.
    QTimer::singleShot(0, this, [this, closed = QPointer<QWidget>(closed), owner = QPointer<QWidget>(owner)] {
        QWidget* target = focusAfter(closed, owner, mainWindow_);
        // Asked of the window system even when Qt already counts the target as active: Qt
        // passes a closed dialog's activity on to its parent by itself, while the X server's
        // focus stays on the root window.
        if (QWindow* window = target ? target->windowHandle() : nullptr) window->requestActivate();
    });
    return false;
}

} // namespace zb
