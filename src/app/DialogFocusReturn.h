#pragma once

// The keyboard after a dialog, sheet, panel or window of the program closes. On most desktops the
// window manager gives the focus back to the window the dialog was shown over; without one (a bare
// X server, some kiosk sessions) the X server drops it on the root window, no window of the
// program is active, and the keyboard map lets every key pass until the user clicks into the
// window. So the program hands the focus back itself: to a dialog still open beneath the closed
// one, else to the window it was shown over, else (a window of its own, as the settings window)
// to the program's main window. Under a window manager the window often has the X focus back
// already while Qt, having spent the manager's notice on a sheet that closed meanwhile, counts no
// window as active; the program then repeats the notice to itself.

#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

namespace zb {

class DialogFocusReturn : public QObject {
    Q_OBJECT

  public:
    // Watches every window of the application other than `mainWindow` from now on.
    explicit DialogFocusReturn(QWidget* mainWindow, QObject* parent = nullptr);
    ~DialogFocusReturn() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Tells Qt that a window of the program has the keyboard where the X server says it has but
    // Qt lost count.
    void followXFocus();

    QPointer<QWidget> mainWindow_;
    QTimer xFocusCheck_;
};

} // namespace zb
