// The program's start-up as main() does it, ending the process at the first painted frame of the
// splash. Prints "painted" on stdout at that moment; the start-up bench times it.

#include "app/OpeningView.h"
#include "app/RootView.h"
#include "app/SingleInstance.h"
#include "app/StudioDesign.h"
#include "app/ZembroliteApp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

namespace {

// With ZB_STARTUP_STAGES set, prints the milliseconds since main() at each stage on stderr.
void stage(const char* name) {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    if (qEnvironmentVariableIsSet("ZB_STARTUP_STAGES")) std::fprintf(stderr, "%7.1f ms %s\n", clock.nsecsElapsed() / 1e6, name);
}


class FirstPaint : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    stage("painted");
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
    stage("main");
    QApplication::setApplicationName("zembrolite");
    QApplication application(argc, argv);
    stage("application");
    // The hand-off check of a real start, against a socket nobody listens on.
    QTemporaryDir runtime;
    zb::SingleInstance::handOff(runtime.filePath("zembrolite.socket"), QString(), 200);
    stage("hand-off check");
    zb::Studio::install();
    stage("style");
    zb::ZembroliteApp app;
    stage("application object");
    FirstPaint probe;
    app.root().splash()->installEventFilter(&probe);
    app.show();
    stage("shown");
    return application.exec();
}
