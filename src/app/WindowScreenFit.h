#pragma once

// Every dialog, sheet and panel of the program on the screen it opens on: a window taller or
// wider than what the screen leaves it (beside a desktop panel) is made as large as that room
// and moved inside it, so its buttons can be reached with the pointer; content that needs more
// height than that scrolls inside the window (`scrollingBody`).

#include <QObject>

#include <functional>

class QRect;
class QScrollArea;
class QSize;
class QWidget;

namespace zb {

class WindowScreenFit : public QObject {
    Q_OBJECT

  public:
    // Watches every window of the application other than `mainWindow` from now on.
    explicit WindowScreenFit(QWidget* mainWindow, QObject* parent = nullptr);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* mainWindow_;
};

// Where a window whose frame is `frame` goes on a screen that leaves `available`: as large as
// it is where it fits, else as large as the room, and moved the least way into the room.
QRect fittedFrame(const QRect& frame, const QRect& available);
// Makes `window` (a top-level widget) fit the available area of its screen now.
void fitWindowToScreen(QWidget& window);
// Runs `framed` once the window manager has put its frame around `window`, a window just shown:
// the frame's size is known only a moment after the window is shown, when a move or resize tells
// it. Nothing runs without a window manager (no frame comes), nor when none has come within two
// seconds, so where the user moves the window later stays the user's.
void whenFramed(QWidget& window, std::function<void()> framed);
// A scroll area without a frame that shows `body` at its full height where the window has room
// and scrolls it where it has not; it never scrolls sideways.
QScrollArea* scrollingBody(QWidget* body, QWidget* parent);

} // namespace zb
