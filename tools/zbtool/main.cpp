// zbtool: the headless developer tool of Zembrolite (tests, benchmarks, debugging).

#include "Commands.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

struct Command {
    int (*run)(const zbtool::Args&);
    const char* usage;
};

const std::map<std::string, Command>& commands() {
    static const std::map<std::string, Command> table{
        {"check", {zbtool::check, "check PATH        read and validate a project and summarise it"}},
        {"canon", {zbtool::canon, "canon PATH        print the canonical JSON of a project"}},
        {"demo", {zbtool::demo, "demo DIR          write the demo project as a package into DIR"}},
        {"share", {zbtool::share, "share PACKAGE OUT.zip  write the share ZIP of a package"}},
        {"probe", {zbtool::probe, "probe MOVIE       print frame rate, frames, duration, size, rotation"}},
        {"frame", {zbtool::frame, "frame MOVIE --frame N [--max WxH] -o PNG | --from N --count K -o DIR"}},
        {"foreground", {zbtool::foreground, "foreground MOVIE --frame N -o PNG  cut out a frame's players"}},
    };
    return table;
}

int usage() {
    std::fprintf(stderr, "usage: zbtool COMMAND [ARGS]\n");
    for (const auto& [name, command] : commands()) std::fprintf(stderr, "  zbtool %s\n", command.usage);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setOrganizationName("Zembrolite");
    QCoreApplication::setApplicationName("Zembrolite");
    QCoreApplication app(argc, argv);
    if (argc < 2) return usage();
    const auto it = commands().find(argv[1]);
    if (it == commands().end()) return usage();
    return it->second.run(zbtool::Args(argv + 2, argv + argc));
}
