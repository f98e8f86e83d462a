// The program module's start function: the application object built around the launcher's
// window and splash, and the single-instance listener.

#include "app/AppDelegate.h"
#include "app/Launcher.h"
#include "app/SingleInstance.h"
#include "app/ZembroliteApp.h"

#include <QDir>
#include <QMainWindow>

namespace {

class Program : public QObject {
  public:
    explicit Program(const zb::LaunchContext& context)
        : app_(zb::AppOptions{.window = context.window, .splash = context.splash}),
          instance_(context.socketName, [this](const QString& item) {
              // An empty item means only that the window should come forward; it is restored first
              // in case it was minimised.
              QMainWindow& window = app_.window();
              window.showNormal();
              window.raise();
              window.activateWindow();
              if (!item.isEmpty()) app_.delegate().open({item}, QDir::currentPath());
          }) {
        instance_.listen();
        // The item given at launch is handed over before the window is shown.
        if (!context.firstItem.isEmpty()) app_.delegate().open({context.firstItem}, QDir::currentPath());
        app_.show();
    }

  private:
    // Must stay declared before instance_: members are built in this order and destroyed in
    // reverse, and the listener's handler uses app_.
    zb::ZembroliteApp app_;
    zb::SingleInstance instance_;
};

} // namespace

// C linkage keeps the exported name unmangled. The object returned has no parent, so its lifetime
// is the caller's concern.
extern "C" Q_DECL_EXPORT QObject* zembroliteStartProgram(const zb::LaunchContext& context) {
    return new Program(context);
}
