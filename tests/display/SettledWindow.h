#pragma once

// Waiting for a top-level window to take the size it asked for under a window manager, which
// answers a resize in its own time: done once the X server holds the window at the size the
// widget has, and that size is the one asked for or one the manager sent since.

#include "support/WaitUntil.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace zb::test {

// The window's size as the X server holds it; an empty size off X11.
inline QSize serverSize(const QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return {};
    xcb_connection_t* c = x11->connection();
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, xcb_window_t(window.winId())), nullptr);
    if (!reply) return {};
    const QSize size(reply->width, reply->height);
    std::free(reply);
    return size;
}

// Counts the resize events a widget receives.
struct ResizeCount : QObject {
    int resizes = 0;
    explicit ResizeCount(QWidget& widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) ++resizes;
        return false;
    }
};

// Resizes `window` to `size` and waits until the window manager's answer has come in (see the
// top of this file); false when it did not within `milliseconds`.
inline bool resizeSettled(QWidget& window, QSize size, int milliseconds = 15000) {
    ResizeCount count(window);
    window.resize(size);
    return waitUntil(
        [&] {
            const QSize held = serverSize(window);
            return held == window.size() && (window.size() == size || count.resizes > 0);
        },
        milliseconds);
}

// Makes `window` fit within its screen with the window manager's title bar, as the program keeps its
// window on a small screen, and waits for the answer: the status line stays in sight.
inline bool fitOnScreen(QWidget& window) {
    // A window manager frames the window in its own time: its title bar is known once it has.
    if (!qgetenv("ZB_XVFB_WINDOW_MANAGER").isEmpty())
        waitUntil([&] { return window.frameGeometry().height() > window.height(); }, 10000);
    const QRect available = window.screen()->availableGeometry();
    const int titleBar = window.frameGeometry().height() - window.height();
    const QSize within(std::min(window.width(), available.width()),
                       std::min(window.height(), available.height() - titleBar));
    window.setMinimumSize(within.boundedTo(window.minimumSize()));
    return resizeSettled(window, within);
}

} // namespace zb::test
