#include "app/MainWindowSize.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>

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

} // namespace

void fitToScreen(QMainWindow& window) {
    const QScreen* screen = window.screen();
    if (!screen) {
        window.resize(preferred);
        return;
    }
    const QRect area = screen->availableGeometry();
    const QSize size = preferred.boundedTo(area.size());
    window.resize(size);
    if (size != preferred) window.move(area.topLeft());
}

QSize contentMinimum(const QMainWindow& window) {
    const QScreen* screen = window.screen();
    if (!screen) return minimum;
    const QSize room = screen->availableGeometry().size() - QSize(0, menuHeight(window));
    return minimum.boundedTo(room);
}

} // namespace zb::MainWindowSize
