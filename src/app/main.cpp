// The zembrolite program: one window per user session. A second start hands its first
// command-line item (a project package, its project.json, a legacy project file, a player pack
// or a handoff request) to the running program and ends.

#include "app/AppDelegate.h"
#include "app/SingleInstance.h"
#include "app/StudioDesign.h"
#include "app/ZembroliteApp.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv) {
    // The first item, made absolute here: the running program has another working directory.
    QString first;
    if (argc > 1) {
        first = QString::fromLocal8Bit(argv[1]);
        const auto local = zb::localFileFromArgument(first, QDir::currentPath());
        if (const auto* path = std::get_if<std::filesystem::path>(&local))
            first = QString::fromStdString(path->string());
    }
    // Before any window system is touched, so a second start ends at once.
    const QString socket = zb::SingleInstance::defaultSocketName();
    if (zb::SingleInstance::handOff(socket, first)) return 0;

    QApplication::setApplicationName("zembrolite");
    QApplication::setOrganizationName("zembrolite");
    QApplication::setApplicationDisplayName("ZEMBROLITE");
    QApplication application(argc, argv);
    zb::Studio::install();
    zb::ZembroliteApp app;
    zb::SingleInstance instance(socket, [&app](const QString& item) {
        app.window().showNormal();
        app.window().raise();
        app.window().activateWindow();
        if (!item.isEmpty()) app.delegate().open({item}, QDir::currentPath());
    });
    instance.listen();

    if (!first.isEmpty()) app.delegate().open({first}, QDir::currentPath());
    app.show();
    return application.exec();
}
