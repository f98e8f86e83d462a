#pragma once

#include <QWidget>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QToolButton;

namespace zb {

class EditorStore;

// The bar above the viewer: the clip-mode badge and motto, then the view commands: the
// "Original" toggle on freeze clips, Edit in margins, the View menu (panels, layout reset, video
// output per display), Fit, Focus, Protect players on freeze clips and the clip-settings
// popover. The panel layout belongs to the editor window: the bar shows the window's state
// through the setters and asks for changes through its signals.
class WorkspaceTopBar : public QWidget {
    Q_OBJECT

  public:
    explicit WorkspaceTopBar(EditorStore& store, QWidget* parent = nullptr);

    // The window's layout state, shown by the focus button and the View menu's toggles.
    void setFocusMode(bool focusMode);
    void setPanelsHidden(bool library, bool inspector, bool timeline);
    // The clip settings panel shown in the popover; without one the button is disabled.
    void setClipEditor(QWidget* editor);
    bool clipSettingsOpen() const;
    // The window's clip-settings flag: opens or closes the popover. The button and the popover
    // closing by a click elsewhere only ask for a change through `clipSettingsRequested`.
    void setClipSettingsOpen(bool open);
    // The View menu, filled anew each time it opens (the connected screens may change).
    QMenu* viewMenu() const { return viewMenu_; }
    void fillViewMenu();

  signals:
    void focusModeToggled();
    void libraryHiddenChanged(bool hidden);
    void inspectorHiddenChanged(bool hidden);
    void timelineHiddenChanged(bool hidden);
    void resetLayoutRequested();
    // Show the composed frame in the video output window: full screen on the active window's
    // screen, in a separate window, or full screen on the screen at `index` of the system's list.
    void videoFullScreenRequested();
    void videoWindowRequested();
    void videoDisplayRequested(int index);
    void clipSettingsRequested(bool open);

  private:
    void showState();
    void showLanguage();

    EditorStore& store_;
    bool focusMode_ = false;
    bool libraryHidden_ = false;
    bool inspectorHidden_ = false;
    bool timelineHidden_ = false;
    QLabel* badge_;
    QLabel* motto_;
    QToolButton* original_;
    QToolButton* margins_;
    QToolButton* view_;
    QMenu* viewMenu_;
    QToolButton* fit_;
    QToolButton* focus_;
    QToolButton* protect_;
    QToolButton* clipSettings_;
    QFrame* popover_;
    QWidget* clipEditor_ = nullptr;
};

} // namespace zb
