#pragma once

// The application object: makes the one editor store of the process, the update checker and the
// application delegate, the main window (root view and menu bar) and the settings window, and
// keeps the display language live: a change redraws every text at once and sets the locale.

#include "app/AppUpdates.h"
#include "store/EditorStore.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <optional>

namespace zb {

class AppDelegate;
class AppMenus;
class OpeningView;
class RootView;

struct AppOptions {
    // Follow a reduced-motion wish (the splash then shows its final state at once).
    bool reduceMotion = false;
    EditorStoreOptions store;
    // The store's outside world; none makes the desktop's own (file panels, clipboard, clock,
    // sound, preview thread).
    std::optional<EditorServices> services;
    // The update configuration: this build has none.
    QVariantMap updateConfiguration;
    // How update alerts are shown; none shows a modal message box.
    UpdateAlerts updateAlerts;
    // A main window already on screen (the launcher's), taken over instead of making one, and
    // the splash running in it, which the root view adopts so it plays on without restarting.
    QMainWindow* window = nullptr;
    OpeningView* splash = nullptr;
};

class ZembroliteApp : public QObject {
    Q_OBJECT

  public:
    explicit ZembroliteApp(AppOptions options = {});
    ~ZembroliteApp() override;

    AppDelegate& delegate() { return *delegate_; }
    EditorStore& store() { return *store_; }
    AppUpdates& updates() { return *updates_; }
    QMainWindow& window() { return *window_; }
    RootView& root() { return *root_; }
    AppMenus& menus() { return *menus_; }
    // The settings window (display language), made on first use.
    QWidget* settingsWindow();

    // Shows the main window; the first time also hands the store to the delegate and the update
    // checker, starts the checker and opens a file that waited for the window.
    void show();

  protected:
    // Closing the main window quits, after the unsaved-changes question.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void languageChanged();

    std::unique_ptr<AppDelegate> delegate_;
    std::unique_ptr<QMainWindow> window_;
    std::unique_ptr<EditorStore> store_;
    std::unique_ptr<AppUpdates> updates_;
    RootView* root_ = nullptr;
    AppMenus* menus_ = nullptr;
    QPointer<QWidget> settings_;
    bool appeared_ = false;
};

} // namespace zb
