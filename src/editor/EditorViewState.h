#pragma once

// The editor window's own view state: panel sizes, hidden panels, the library tab and focus
// mode. It starts from fixed defaults with every window and is never saved, neither in the
// project nor in the settings. Panels of the window that depend on it (the workspace's view
// menu and focus button, the hint row, the library tabs) read it here and follow `changed()`.
// Main thread only.

#include <QObject>

#include <limits>

namespace zb {

namespace PanelLayout {
inline constexpr double libraryWidth = 220;
inline constexpr double inspectorWidth = 224;
inline constexpr double timelineSize = 238;
// The sizes a divider drag may produce.
inline constexpr double libraryMin = 220, libraryMax = 360;
inline constexpr double inspectorMin = 180, inspectorMax = 360;
inline constexpr double timelineMin = 100, timelineMax = 400;

// Below this content height (the least the window is laid out for where the screen has room)
// the window is laid out compactly: the shortcut-hint row folds away and the rows close up, so
// that on a 1280 × 720 screen with a title bar and a panel the picture still shows large.
inline constexpr double compactBelow = 760;
// The picture width the timeline gives way for: on a 1280 × 720 screen the picture stays at
// least this wide while the timeline keeps its least height.
inline constexpr double leastPictureWidth = 560;

// The timeline never takes more than 48 % of the window's content height, unless that would make
// it shorter than 100 points, and never grows beyond the size the user dragged it to. In a
// compact window (shorter than `compactBelow`) it also takes no more than `room`, what the window
// leaves it beside a picture `leastPictureWidth` wide, again down to 100 points at the least.
double timelineHeight(double contentHeight, double timelineSize,
                      double room = std::numeric_limits<double>::infinity());

// The widths the two side columns are shown at when `room` is what the window leaves them beside
// the workspace's own minimum. While both fit they are shown as dragged; otherwise the excess is
// taken from each in proportion to what it has above its lower drag bound, never below that
// bound. A hidden column is passed as 0 wide with a lower bound of 0. The dragged sizes
// themselves stay as they are, so a wider window shows them again.
struct SideWidths {
    double library, inspector;
};
SideWidths shownSideWidths(SideWidths dragged, SideWidths lower, double room);
} // namespace PanelLayout

class EditorViewState : public QObject {
    Q_OBJECT

  public:
    explicit EditorViewState(QObject* parent = nullptr) : QObject(parent) {}

    // 0 materials, 1 video, 2 titles, 3 transitions.
    int libraryTab() const { return libraryTab_; }
    void setLibraryTab(int tab);
    bool clipSettings() const { return clipSettings_; }
    void setClipSettings(bool open);
    bool focusMode() const { return focusMode_; }
    void setFocusMode(bool on);
    // The window is shorter than `PanelLayout::compactBelow`; set by the window on every resize.
    bool compact() const { return compact_; }
    void setCompact(bool compact);

    double libraryWidth() const { return libraryWidth_; }
    void setLibraryWidth(double width);
    double inspectorWidth() const { return inspectorWidth_; }
    void setInspectorWidth(double width);
    double timelineSize() const { return timelineSize_; }
    void setTimelineSize(double size);

    bool libraryHidden() const { return libraryHidden_; }
    void setLibraryHidden(bool hidden);
    bool inspectorHidden() const { return inspectorHidden_; }
    void setInspectorHidden(bool hidden);
    bool timelineHidden() const { return timelineHidden_; }
    void setTimelineHidden(bool hidden);

    // Focus mode folds away the side columns; the hidden flags still count once it ends.
    bool libraryShown() const { return !focusMode_ && !libraryHidden_; }
    bool inspectorShown() const { return !focusMode_ && !inspectorHidden_; }
    bool timelineShown() const { return !timelineHidden_; }

    // The default sizes, every panel shown and focus mode off. Announces a change even when
    // everything already was at its default, so views re-apply the sizes.
    void resetLayout();

  signals:
    // Any field changed; views re-read what they show.
    void changed();

  private:
    template <typename T> void assign(T& field, T value);

    int libraryTab_ = 0;
    bool clipSettings_ = false;
    bool focusMode_ = false;
    bool compact_ = false;
    double libraryWidth_ = PanelLayout::libraryWidth;
    double inspectorWidth_ = PanelLayout::inspectorWidth;
    double timelineSize_ = PanelLayout::timelineSize;
    bool libraryHidden_ = false;
    bool inspectorHidden_ = false;
    bool timelineHidden_ = false;
};

} // namespace zb
