#pragma once

// The program starts in two steps so the splash is on screen quickly. The `zembrolite`
// executable depends only on Qt: it reads the command line, hands a second start over to the
// running program, shows the main window with the splash and, after its first frame, loads the
// rest of the program (media libraries and all) from a module beside the executable. The
// module's start function builds the application object around the window and the running
// splash.

#include <QString>

#include <functional>

class QMainWindow;
class QObject;

namespace zb {

class OpeningView;

// What the launcher hands to the program module.
struct LaunchContext {
    // On screen; the program takes ownership of it.
    QMainWindow* window = nullptr;
    // The running splash inside `window`, adopted by the root view.
    OpeningView* splash = nullptr;
    // The first command-line item (made absolute when it is a local path), or empty.
    QString firstItem;
    // The single-instance socket the program listens on.
    QString socketName;
};

// The module's start function: returns the running program (deleted when the event loop ends).
using ProgramStart = QObject* (*)(const LaunchContext&);
inline constexpr const char* programModuleFile = "zembrolite-program.so";
inline constexpr const char* programStartSymbol = "zembroliteStartProgram";

struct LaunchOptions {
    QString socketName;
    // Called once the splash has painted its first frame, before the program module is loaded.
    std::function<void()> painted;
};

// The whole start of the program; returns the process's exit code.
int launch(int argc, char** argv, const LaunchOptions& options);

} // namespace zb
