// The program's window opening one project handed to it, as a user's start with a project does:
// the application object with the desktop's own services (preview thread, clock, sound, file
// panels), the project read in the background and installed, the editor shown and given time to
// draw it. Prints "opened" (or "refused: <why>") and ends; the project-open bench takes the
// process's peak from outside.
//
// Usage: zb_window_open_app PROJECT RESOURCES [SETTLE_MS]

#include "app/AppDelegate.h"
#include "app/ZembroliteApp.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: zb_window_open_app PROJECT RESOURCES [SETTLE_MS]\n", stderr);
        return 2;
    }
    QApplication application(argc, argv);
    const QString project = QString::fromLocal8Bit(argv[1]);
    const int settle = argc > 3 ? std::stoi(argv[3]) : 2000;
    zb::AppOptions options;
    options.reduceMotion = true;
    options.store.resourceFolder = argv[2];
    zb::ZembroliteApp app(std::move(options));
    app.delegate().open({project}, QDir::currentPath());
    app.show();

    zb::EditorStore& store = app.store();
    int status = 1;
    QElapsedTimer since;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (store.error) {
            std::printf("refused: %s\n", store.error->c_str());
            status = 1;
            application.quit();
            return;
        }
        if (store.projectBusy() || store.showingProjectStart()) return;
        if (!since.isValid()) since.start();
        if (since.elapsed() < settle) return;
        std::puts("opened");
        status = 0;
        application.quit();
    });
    poll.start(20);
    application.exec();
    std::fflush(stdout);
    // What the process holds is measured; tearing the window down adds nothing to it.
    _exit(status);
}
