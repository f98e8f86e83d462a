// zbtool: the headless developer tool of Zembrolite (tests, benchmarks, debugging).

#include "Commands.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

// One entry of the command table. The function gets only the words after the command name, and its
// return value becomes the exit code of the process.
struct Command {
    int (*run)(const zbtool::Args&);
    const char* usage;
    bool draws = false; // needs fonts and painting: a (headless) GUI application
};

const std::map<std::string, Command>& commands() {
    // Built on the first call and kept until the process ends, so iterators into it stay valid
    // while a command runs. The map sorts by name, so the usage text lists the commands
    // alphabetically, not in the order written here. An entry without a third value doesn't draw.
    static const std::map<std::string, Command> table{
        {"check", {zbtool::check, "check PATH        read and validate a project and summarise it"}},
        {"canon", {zbtool::canon, "canon PATH        print the canonical JSON of a project"}},
        {"demo", {zbtool::demo, "demo DIR          write the demo project as a package into DIR"}},
        {"assemble",
         {zbtool::assemble,
          "assemble PACKAGE MOVIE... [--freeze SECONDS]  a project of the movies, imported as the editor "
          "does",
          true}},
        {"share", {zbtool::share, "share PACKAGE OUT.zip  write the share ZIP of a package"}},
        {"probe", {zbtool::probe, "probe MOVIE       print frame rate, frames, duration, size, rotation"}},
        {"frame", {zbtool::frame, "frame MOVIE --frame N [--max WxH] -o PNG | --from N --count K -o DIR"}},
        {"foreground",
         {zbtool::foreground,
          "foreground MOVIE --frame N -o PNG [--ground R,G,B[;…] [--tolerance T] [--softness S] | "
          "--auto] [--freeze]  the players layer drawn over the materials"}},
        {"cutout",
         {zbtool::cutout,
          "cutout MOVIE --frame N --at X,Y [--ground R,G,B] -o PNG  cut out the clicked player; "
          "prints the label"}},
        {"render",
         {zbtool::render,
          "render (PROJECT | --demo) --clip I --time T [--size WxH] -o PNG  compose a clip's frame", true}},
        {"export",
         {zbtool::exportMovie,
          "export (PROJECT | --demo) -o OUT.mp4 [--resolution 720p|1080p] [--fps N/D] [--audio on|off] "
          "[--range IN OUT]  write the movie",
          true}},
        {"track",
         {zbtool::track,
          "track MOVIE --frame N --at X,Y [--ball] [--seconds S]  track from a click; the track as JSON"}},
        {"pitch",
         {zbtool::pitch, "pitch MOVIE --frame N --to M --points X,Y;X,Y;...  follow a polygon on the grass "
                         "(canvas fractions); the track as JSON"}},
        {"titles",
         {zbtool::titles, "titles -o DIR [--time T] [--size WxH]  every title style as a PNG", true}},
        {"play",
         {zbtool::play,
          "play (PROJECT | --demo) --seconds S  play headless and count the preview frames published", true}},
    };
    return table;
}

// Returns 2, the same code the render, titles and track commands give for a bad command line.
int usage() {
    std::fprintf(stderr, "usage: zbtool COMMAND [ARGS]\n");
    for (const auto& [name, command] : commands())
        std::fprintf(stderr, "  zbtool %s\n", command.usage);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setOrganizationName("Zembrolite");
    QCoreApplication::setApplicationName("Zembrolite");
    // With no command on the line argv[1] must not be looked up, so this case is made to look like
    // an unknown command, and both end in the usage text.
    const auto it = argc < 2 ? commands().end() : commands().find(argv[1]);
    if (it == commands().end()) {
        QCoreApplication app(argc, argv);
        return usage();
    }
    // A process can have only one Qt application object, so its kind is settled from the table
    // before either is built. It lives in this scope and therefore outlasts the command.
    if (!it->second.draws) {
        QCoreApplication app(argc, argv);
        // Skips the program and command names: "zbtool titles -o out" passes "-o" and "out". A
        // command alone gives an empty list.
        return it->second.run(zbtool::Args(argv + 2, argv + argc));
    }
    // Text and drawing need a GUI application, but the tool runs headless: without a platform
    // chosen by the caller it draws offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is loaded by this constructor, so setting the variable any later would
    // have no effect.
    QGuiApplication app(argc, argv);
    return it->second.run(zbtool::Args(argv + 2, argv + argc));
}
