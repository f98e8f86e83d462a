#pragma once

// The main window's size on the screen it opens on. It opens at its preferred size where the
// screen has room for it and at the room the screen has where it has not (a 1280 × 720 screen),
// and its content may be made as small as the editor's minimum, or as the screen's room when
// that is less: a window larger than its screen has its bottom rows out of sight. The room is
// the screen's free area (without panels and docks) less the window manager's frame around the
// window, whose title bar would otherwise push the window's bottom rows off the screen.

#include <QSize>

#include <functional>

class QMainWindow;

namespace zb::MainWindowSize {

inline constexpr QSize preferred{1440, 930};
inline constexpr QSize minimum{1120, 760};
// The height kept for the frame's title bar and borders until the window is shown in its frame
// and the frame can be measured (title bars run from about 20 to 40 points).
inline constexpr int frameReserve = 40;

// Sizes `window` to `preferred` within the free area of its screen, its frame included; a window
// cut to the area is placed at the area's corner so that all of it is on screen.
void fitToScreen(QMainWindow& window);
// Fits `window` once more as soon as the window manager has framed it (just after it is shown),
// where its frame, its side borders included, then runs past the screen's free area; `framed`
// runs first, to set the content's minimum anew from the frame now measured.
void refitOnceFramed(QMainWindow& window, std::function<void()> framed);
// The smallest the window's content may be on the window's screen: `minimum`, within the free
// area once the window's frame and menu bar have taken their height.
QSize contentMinimum(const QMainWindow& window);

} // namespace zb::MainWindowSize
