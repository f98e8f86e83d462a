#include "app/MainWindowSize.h"

#include "app/WindowScreenFit.h"

#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>

#include <algorithm>
#include <functional>

namespace zb::MainWindowSize {

namespace {

// The height the window's own menu bar takes from its content; none when the desktop shows the
// menus elsewhere.
int menuHeight(const QMainWindow& window) {
    const QWidget* menu = window.menuWidget();
    if (!menu) return 0;
    if (const auto* bar = qobject_cast<const QMenuBar*>(menu); bar && bar->isNativeMenuBar()) return 0;
    return menu->sizeHint().height();
}

// The room the window manager's frame takes around the window: as measured once the window is
// shown in its frame (none without a window manager), `frameReserve` high before.
QSize frameMargins(const QMainWindow& window) {
    if (!window.isVisible()) return {0, frameReserve};
    return (window.frameGeometry().size() - window.geometry().size()).expandedTo(QSize(0, 0));
}

} // namespace

void fitToScreen(QMainWindow& window) {
    const QScreen* screen = window.screen();
    if (!screen) {
        window.resize(preferred);
        return;
    }
    const QRect area = screen->availableGeometry();
    const QSize size = preferred.boundedTo(area.size() - frameMargins(window));
    window.resize(size);
    if (size != preferred) window.move(area.topLeft());
}

void refitOnceFramed(QMainWindow& window, std::function<void()> framed) {
    whenFramed(window, [&window, framed = std::move(framed)] {
        if (window.isMaximized() || window.isFullScreen()) return;
        const QScreen* screen = window.screen();
        if (!screen || screen->availableGeometry().contains(window.frameGeometry())) return;
        if (framed) framed();
        // The window's own minimum follows its content's at once, so the new size is not held up.
        if (QLayout* layout = window.layout()) layout->activate();
        fitToScreen(window);
    });
}

QSize contentMinimum(const QMainWindow& window) {
    const QScreen* screen = window.screen();
    if (!screen) return minimum;
    const QSize room = screen->availableGeometry().size() - QSize(0, menuHeight(window)) -
                       frameMargins(window).expandedTo(QSize(0, frameReserve));
    return minimum.boundedTo(room);
}

} // namespace zb::MainWindowSize
