#pragma once

// The application's process-wide behaviour: playback stops when the application loses the
// focus, files handed to the program (its command line, a second start) open in the store,
// quitting asks the store's unsaved-changes question, and the add-title command shared by the
// menu and the keyboard checks its gates here.

#include "app/LocalFile.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace zb {

class EditorStore;
class HoldToPlay;
class KeyboardMonitor;

// The title commands of the opening-title feature; empty until that feature installs them.
struct TitleCommands {
    std::function<bool(const EditorStore&)> canAddOpeningTitle;
    std::function<void(EditorStore&)> addOpeningTitleShortcut;
};

// What the add-title command needs to know of the focused window.
struct KeyWindowState {
    bool exists = false;
    bool sheetOrHasSheet = false; // the focused window is a sheet, or one is attached to it
    bool modalWindow = false;     // the application shows a modal window
    bool textFocus = false;       // the keyboard focus is in a text field or text view
    static KeyWindowState current();
    // The same of a given window as the keyboard's (none: no window has it).
    static KeyWindowState of(QWidget* keyWindow);
};

// The gates of the add-title command, in their order.
bool titleFromMenuAllowed(const EditorStore* store, const TitleCommands& titles,
                          const KeyWindowState& window);

class AppDelegate : public QObject {
    Q_OBJECT

  public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    // Set when the main window first appears; kept weakly.
    void setStore(EditorStore* store);
    EditorStore* store() const { return store_; }
    // The arrow-key hold-to-play of the keyboard handling; exists once the store is set.
    HoldToPlay* holdToPlay() const { return hold_; }
    // The application-wide keyboard map, installed on the application with the delegate.
    KeyboardMonitor& keyboard() const { return *keyboard_; }

    // A file handed over before the store existed; opened when the window appears.
    std::optional<QString> pendingProjectURL;

    // The application stopped being the active one: playback and a movement preview stop and
    // a held arrow key is forgotten.
    void resign();
    // Files handed to the application: only the first is used. Without a store it waits in
    // `pendingProjectURL`, replacing an earlier one.
    void open(const QStringList& items, const QString& workingDirectory);
    // Opens one handed-over item in the store: refused items become the store's error.
    void openItem(const QString& item, const QString& workingDirectory);
    // Whether the application may quit now. Asks the store's unsaved-changes question; a
    // running analysis is stopped and a running export cancelled (and its temporary file
    // removed) before the answer is yes.
    bool shouldTerminate();
    // Adds a title at the playhead when every gate lets it.
    void addTitleFromMenu();

    TitleCommands titles;
    // Stops the store's running export and returns once it has ended and removed its temporary
    // file; installed with the export task. Quitting calls it before the process ends.
    std::function<void(EditorStore&)> cancelExport;

  private:
    QPointer<EditorStore> store_;
    HoldToPlay* hold_ = nullptr;
    KeyboardMonitor* keyboard_ = nullptr;
};

} // namespace zb
