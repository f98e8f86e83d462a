#include "app/Launcher.h"

#include "app/LocalFile.h"
#include "app/MainWindowSize.h"
#include "app/OpeningView.h"
#include "app/QtTranslations.h"
#include "app/SingleInstance.h"
#include "app/StudioDesign.h"
#include "model/Localization.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <dlfcn.h>

#include <exception>
#include <memory>

namespace zb {

namespace {

// Runs `action` once, after the watched widget's first paint has been handled.
class FirstPaint : public QObject {
  public:
    FirstPaint(QWidget* watched, std::function<void()> action)
        : QObject(watched), action_(std::move(action)) {
        watched->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && action_) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, qApp, std::move(action_));
            action_ = nullptr;
        }
        return false;
    }

  private:
    std::function<void()> action_;
};

void failLoading(QWidget* window, const QString& reason) {
    QMessageBox box(QMessageBox::Critical, "ZEMBROLITE",
                    QString::fromStdString(L10n::choose("プログラムを読み込めませんでした。",
                                                        "The program could not be loaded.")),
                    QMessageBox::Ok, window);
    box.setInformativeText(reason);
    box.exec();
    QCoreApplication::exit(1);
}

// Loads the program module from the executable's own folder (never from the working directory
// or a search path the environment controls) and starts it.
std::unique_ptr<QObject> startProgram(const LaunchContext& context) {
    // A start that fails half-way may already have taken the window down with it.
    const QPointer<QMainWindow> window = context.window;
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(programModuleFile);
    void* module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        failLoading(window, QString::fromLocal8Bit(dlerror()));
        return nullptr;
    }
    // The module stays loaded until the process ends: objects made by it live that long.
    auto start = reinterpret_cast<ProgramStart>(dlsym(module, programStartSymbol));
    if (!start) {
        failLoading(window, QString::fromLocal8Bit(dlerror()));
        return nullptr;
    }
    try {
        std::unique_ptr<QObject> program(start(context));
        if (!program) failLoading(window, path);
        return program;
    } catch (const std::exception& e) {
        failLoading(window, QString::fromStdString(e.what()));
        return nullptr;
    }
}

} // namespace

int launch(int argc, char** argv, const LaunchOptions& options) {
    // The first item, made absolute here: the running program has another working directory.
    QString first;
    if (argc > 1) {
        first = QString::fromLocal8Bit(argv[1]);
        const auto local = localFileFromArgument(first, QDir::currentPath());
        if (const auto* path = std::get_if<std::filesystem::path>(&local))
            first = QString::fromStdString(path->string());
    }
    // Before any window system is touched, so a second start ends at once.
    if (SingleInstance::handOff(options.socketName, first)) return 0;

    QApplication::setApplicationName("zembrolite");
    QApplication::setOrganizationName("zembrolite");
    QApplication::setApplicationDisplayName("ZEMBROLITE");
    // The upload window's web engine, loaded later as a module, draws with OpenGL contexts that
    // must be shareable from the start.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    Studio::install();
    followLanguageInQtTexts(application);

    // The window as the program shows it, with only the splash in it for now.
    auto* window = new QMainWindow;
    window->setWindowTitle("ZEMBROLITE");
    MainWindowSize::fitToScreen(*window);
    auto* holder = new QWidget;
    holder->setMinimumSize(MainWindowSize::contentMinimum(*window));
    auto* box = new QVBoxLayout(holder);
    box->setContentsMargins(0, 0, 0, 0);
    auto* splash = new OpeningView({}, false, holder);
    box->addWidget(splash);
    window->setCentralWidget(holder);

    const QPointer<QMainWindow> guard = window;
    LaunchContext context{window, splash, first, options.socketName};
    std::unique_ptr<QObject> program;
    new FirstPaint(splash, [&] {
        if (options.painted) options.painted();
        program = startProgram(context);
    });
    window->show();
    MainWindowSize::refitOnceFramed(*window, [window, holder = QPointer<QWidget>(holder)] {
        if (holder) holder->setMinimumSize(MainWindowSize::contentMinimum(*window));
    });
    const int code = application.exec();
    if (program)
        program.reset(); // the program owns the window
    else
        delete guard.data();
    return code;
}

} // namespace zb
