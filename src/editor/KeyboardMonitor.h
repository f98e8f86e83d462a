#pragma once

// Feeds every key event of the application to the keyboard map and carries out what it decides.
// Installed on the application, it sees a key before the menus' shortcuts: a key the map takes is
// claimed at QEvent::ShortcutOverride already, so no menu item or button shortcut bound to the
// same key acts as well, and is then carried out once on its key press.

#include "editor/KeyboardMap.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace zb {

class EditorStore;
class HoldToPlay;

// Commands of features that are not part of the program yet; a key whose command is missing is
// still taken where the map takes it, but does nothing.
struct KeyboardCommands {
    std::function<void(EditorStore&)> addDefaultTransitions;
    std::function<void()> addTitle;
    // True when a preset answered the shortcut; without presets the key is passed on.
    std::function<bool(EditorStore&, int shortcut)> recallMaterialPreset;
    std::function<void(EditorStore&)> finishTeamPicking;
    std::function<void(EditorStore&)> cancelPitchCoverEditing;
    std::function<void(EditorStore&)> cancelChoosingPlayerRepairSource;
    std::function<bool()> timelineHasSelectedTransition;
    std::function<void(EditorStore&)> deleteSelectedTransition;
    // Whether the focused timeline waits to cancel a title drag on Escape itself.
    std::function<bool()> timelineTitleDragPending;
};

class KeyboardMonitor : public QObject {
    Q_OBJECT

  public:
    explicit KeyboardMonitor(QObject* parent = nullptr);
    ~KeyboardMonitor() override;

    // The store appears with the main window; until then every key passes.
    void setStore(EditorStore* store, HoldToPlay* hold);
    // The program's window. Once set, keys typed in another window of the program (its settings
    // window) are that window's own, as in a sheet: the editor's keys do not act on the project
    // from there.
    void setEditorWindow(QWidget* window);
    KeyboardCommands commands;

    // The surroundings of a key now: focused window and widget, the store's flags, the hold.
    // `reached`: the widget a key event reached. While the window manager moves the focus, Qt may
    // count no window active for a moment although the X server already gives the keys to one of
    // ours; the window the key reached is then the keyboard's.
    KeyEnvironment environment(QWidget* reached = nullptr) const;
    // Carries out a decision; false when the key turned out not to be taken after all (a preset
    // shortcut no preset answers).
    // `timestamp`: the key event's time in milliseconds (hold-to-play tells X11 repeats by it).
    bool perform(const KeyDecision& decision, std::uint64_t timestamp = 0);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<EditorStore> store_;
    QPointer<HoldToPlay> hold_;
    QPointer<QWidget> editorWindow_;
};

} // namespace zb
