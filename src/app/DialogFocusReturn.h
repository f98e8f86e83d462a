#pragma once

// The keyboard after a dialog or sheet closes. On most desktops the window manager gives the
// focus back to the window the dialog was shown over; without one (a bare X server, some kiosk
// sessions) the X server drops it on the root window, no window of the program is active, and
// the keyboard map lets every key pass until the user clicks into the window. So the program
// hands the focus back itself: to a dialog still open beneath the closed one, else to the window
// it was shown over.

#include <QObject>

namespace zb {

class DialogFocusReturn : public QObject {
    Q_OBJECT

  public:
    // Watches every dialog of the application from now on.
    explicit DialogFocusReturn(QObject* parent = nullptr);
    ~DialogFocusReturn() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace zb
