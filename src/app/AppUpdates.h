#pragma once

// Update checks. The updater only starts when the application carries a complete and safe update
// configuration (a secure feed URL and the 32-byte public key its packages are signed with);
// "Check for Updates…" and the automatic-check setting are offered to the menus, and the restart
// that installs an update is refused while work could be lost.
//
// This build carries no updater and no configuration, so it stays "not configured": the menu's
// check explains that updates are not set up, the automatic-check toggle is disabled. An updater
// added later plugs in through `Updater`; it must verify every downloaded package against the
// configured key before running anything from it.

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zb {

class EditorStore;

namespace UpdateConfiguration {
// The configuration entries: the feed URL and the Base64 public signing key.
inline constexpr const char* feedURLKey = "ZBUpdateFeedURL";
inline constexpr const char* publicKeyKey = "ZBUpdatePublicKey";
// True only for a non-empty dictionary whose feed URL is an https URL with a host and without
// user, password or fragment, and whose key is standard Base64 of exactly 32 bytes.
bool valid(const QVariantMap& info);
} // namespace UpdateConfiguration

// An updater engine: starts, checks on request, and owns the automatic-check setting.
class Updater {
  public:
    virtual ~Updater() = default;
    // Starts the engine; the error text when it cannot start.
    virtual std::optional<std::string> start() = 0;
    virtual void checkForUpdates() = 0;
    virtual bool automaticChecks() const = 0;
    virtual void setAutomaticChecks(bool on) = 0;
    // Called with the setting now and on every later change, on the main thread.
    virtual void observeAutomaticChecks(std::function<void(bool)> observer) = 0;
};

// What the update alerts need of the desktop; replaced in tests.
struct UpdateAlerts {
    std::function<void(const std::string& message, const std::string& informative)> show;
};

class AppUpdates : public QObject {
    Q_OBJECT

  public:
    // `info` is the application's configuration; `makeUpdater` makes the engine (none here).
    AppUpdates(QVariantMap info, std::function<std::unique_ptr<Updater>()> makeUpdater, UpdateAlerts alerts,
               QObject* parent = nullptr);
    ~AppUpdates() override;

    bool ready() const { return ready_; }
    bool automaticChecks() const { return automaticChecks_; }
    const std::optional<std::string>& startError() const { return startError_; }
    Updater* controller() const { return controller_.get(); }

    void setStore(EditorStore* store) { store_ = store; }
    // Starts the updater when configured; does nothing once it runs (a failed start is tried
    // again at the next call).
    void start();
    // "Check for Updates…": the updater's check, or the alert saying why there is none.
    void check();
    // The menu toggle: writes the updater's setting (which then comes back through the
    // observation); nothing without an updater.
    void setAutomaticChecks(bool on);
    // Whether the updater may restart the application to install an update now.
    bool mayRelaunch();

  signals:
    void stateChanged();

  private:
    QVariantMap info_;
    std::function<std::unique_ptr<Updater>()> makeUpdater_;
    UpdateAlerts alerts_;
    bool ready_ = false;
    bool automaticChecks_ = false;
    QPointer<EditorStore> store_;
    std::unique_ptr<Updater> controller_;
    std::optional<std::string> startError_;
};

} // namespace zb
