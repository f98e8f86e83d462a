#include "app/DialogFocusReturn.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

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

// The window of this program that holds the X server's keyboard focus, if one does.
QWindow* windowWithXFocus(xcb_connection_t* connection) {
    const std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr), &std::free);
    if (!reply) return nullptr;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->handle() && window->winId() == reply->focus) return window;
    return nullptr;
}

} // namespace

DialogFocusReturn::DialogFocusReturn(QWidget* mainWindow, QObject* parent)
    : QObject(parent), mainWindow_(mainWindow) {
    qApp->installEventFilter(this);
    // Qt's idea of the focus window follows the X server's focus notices one by one. A sheet that
    // closes before the window manager has dealt with it (creating a project writes the package
    // in a few milliseconds) gets its notices after it is gone: the manager focuses it, takes
    // the focus back to the editor, and Qt, still catching up, ends on the closed sheet, or on
    // nothing once it is deleted. The manager has nothing more to say, since the editor already
    // holds the focus, and asking it to activate the editor changes nothing; so Qt never counts
    // the editor as active and its shortcuts and key map stay dead until a click makes the
    // manager focus it anew.
    // Asked a little later, once what was under way settles: a window that opens passes through
    // no focus window too, until the X server has mapped and focused it, and must not lose the
    // keyboard to the window it opens over.
    xFocusCheck_.setSingleShot(true);
    xFocusCheck_.setInterval(250);
    connect(&xFocusCheck_, &QTimer::timeout, this, &DialogFocusReturn::followXFocus);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
        if (!focus || !focus->isVisible()) xFocusCheck_.start();
    });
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

void DialogFocusReturn::followXFocus() {
    // Only the xcb platform speaks to an X server here: the offscreen platform also answers as
    // an X11 application, with no connection behind it.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return;
    const QWindow* focus = QGuiApplication::focusWindow();
    // Qt has found its window meanwhile.
    if (focus && focus->isVisible()) return;
    QWindow* held = windowWithXFocus(connection);
    // Another program's window has the keyboard, or Qt already agrees with the X server.
    if (!held || !held->isVisible() || held == focus) return;
    // The notice Qt used on the closed window, told again for the window that has the focus. It
    // goes to this program alone, through the X server and Qt's own handling of focus notices
    // (which hands it on to a dialog still open over that window).
    xcb_focus_in_event_t notice{};
    notice.response_type = XCB_FOCUS_IN;
    notice.detail = XCB_NOTIFY_DETAIL_NONLINEAR;
    notice.event = static_cast<xcb_window_t>(held->winId());
    notice.mode = XCB_NOTIFY_MODE_NORMAL;
    xcb_send_event(connection, false, notice.event, XCB_EVENT_MASK_FOCUS_CHANGE,
                   reinterpret_cast<const char*>(&notice));
    xcb_flush(connection);
}

} // namespace zb
