#pragma once

// The menu bar: the application menu (settings, update items, quit), File, Edit with undo/redo
// and the two editing commands, and the Language menu. Every item is enabled from the store's
// flags when they change, when its menu opens and again when it is triggered; the menus keep no
// state of their own. Commands of features that are not part of the program yet stay disabled
// until their feature installs them in `FeatureCommands`.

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
