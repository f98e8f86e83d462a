// The program's start-up as main() does it, ending the process at the first painted frame of the
// splash. Prints "painted" on stdout at that moment; the start-up bench times it.

#include "app/OpeningView.h"
#include "app/RootView.h"
#include "app/SingleInstance.h"
#include "app/StudioDesign.h"
#include "app/ZembroliteApp.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

namespace {

class FirstPaint : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    std::fputs("painted\n", stdout);
                    std::fflush(stdout);
                    _exit(0);
                },
                Qt::QueuedConnection);
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication::setApplicationName("zembrolite");
    QApplication application(argc, argv);
    // The hand-off check of a real start, against a socket nobody listens on.
    QTemporaryDir runtime;
    zb::SingleInstance::handOff(runtime.filePath("zembrolite.socket"), QString(), 200);
    zb::Studio::install();
    zb::ZembroliteApp app;
    FirstPaint probe;
    app.root().splash()->installEventFilter(&probe);
    app.show();
    return application.exec();
}
