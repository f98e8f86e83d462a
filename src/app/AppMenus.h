#pragma once

// The menu bar: the application menu (settings, update items, quit), File, Edit with undo/redo,
// copy and paste and the two editing commands, and the Language menu. Every item is enabled from
// the store's flags when they change, when its menu opens and again when it is triggered; the
// menus keep no state of their own. Commands of features that are not part of the program yet
// stay disabled until their feature installs them in `FeatureCommands`. Copy and Paste follow the
// keyboard focus and the clipboard, which announce no change of their own: what they show is
// read again when the menu opens.

#include <QObject>

#include <functional>
#include <map>

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;

namespace zb {

class AppDelegate;
class AppUpdates;
class EditorStore;
struct KeyEnvironment;

enum class MenuCommand {
    settings,
    checkForUpdates,
    automaticChecks,
    quit,
    newProject,
    openProject,
    save,
    importVideo,
    shareZip,
    undo,
    redo,
    copy,
    paste,
    addCrossDissolve,
    addTitle,
};

// The store and application flags the enabling rules read.
struct MenuFlags {
    bool cutoutEditing = false;
    bool projectBusy = false;
    bool showingProjectStart = false;
    bool updatesReady = false;
    bool transitionsAvailable = false; // the transitions feature installed its command
    bool canEditTimeline = false;
    bool timelineSelectionEmpty = true;
    bool titlesAvailable = false; // the title feature installed its commands
    bool canAddOpeningTitle = false;
    // Ctrl+C and Ctrl+V would act now (the keyboard map's rules: focus, clip, clipboard).
    bool canCopy = false;
    bool canPaste = false;
};

bool menuCommandEnabled(MenuCommand command, const MenuFlags& flags);

// Commands of later features, installed by them.
struct FeatureCommands {
    std::function<void(EditorStore&)> addDefaultTransitions;
};

class AppMenus : public QObject {
    Q_OBJECT

  public:
    struct Actions {
        std::function<void()> showSettings;
        std::function<void()> quit;
    };

    AppMenus(QMenuBar* bar, EditorStore& store, AppUpdates& updates, AppDelegate& delegate, Actions actions,
             QObject* parent = nullptr);

    FeatureCommands features;

    QAction* action(MenuCommand command) const { return actions_.at(command); }
    QMenu* languageMenu() const { return language_; }
    QActionGroup* languageOptions() const { return languageOptions_; }
    MenuFlags flags() const;
    // Re-reads the flags into every item's enabled state.
    void refresh();

  private:
    QAction* add(QMenu* menu, MenuCommand command, const QKeySequence& shortcut, std::function<void()> run);
    void showLanguage();
    // The keyboard map's surroundings, with this menu bar's own open menu not counted as a sheet.
    KeyEnvironment keyEnvironment() const;
    // Copy or Paste: what Ctrl+C or Ctrl+V does now.
    void runClipboardKey(bool paste);

    EditorStore& store_;
    AppUpdates& updates_;
    AppDelegate& delegate_;
    Actions callbacks_;
    std::map<MenuCommand, QAction*> actions_;
    QMenu* app_ = nullptr;
    QMenu* file_ = nullptr;
    QMenu* edit_ = nullptr;
    QMenu* language_ = nullptr;
    QActionGroup* languageOptions_ = nullptr;
};

} // namespace zb
