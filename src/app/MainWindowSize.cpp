#include "app/MainWindowSize.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>

#include <algorithm>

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

// The height the window manager's frame takes around the window: as measured once the window is
// shown in its frame (none without a window manager), `frameReserve` before.
int frameHeight(const QMainWindow& window) {
    if (!window.isVisible()) return frameReserve;
    return std::max(window.frameGeometry().height() - window.geometry().height(), 0);
}

} // namespace

void fitToScreen(QMainWindow& window) {
    const QScreen* screen = window.screen();
    if (!screen) {
        window.resize(preferred);
        return;
    }
    const QRect area = screen->availableGeometry();
    const QSize size = preferred.boundedTo(area.size() - QSize(0, frameHeight(window)));
    window.resize(size);
    if (size != preferred) window.move(area.topLeft());
}

QSize contentMinimum(const QMainWindow& window) {
    const QScreen* screen = window.screen();
    if (!screen) return minimum;
    const QSize room =
        screen->availableGeometry().size() - QSize(0, menuHeight(window) + frameHeight(window));
    return minimum.boundedTo(room);
}

} // namespace zb::MainWindowSize
