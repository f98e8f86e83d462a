// The zembrolite program: one window per user session. A second start hands its first
// command-line item (a project package, its project.json, a legacy project file, a player pack
// or a handoff request) to the running program and ends.

#include "app/Launcher.h"
#include "app/SingleInstance.h"

int main(int argc, char** argv) {
    return zb::launch(argc, argv, {.socketName = zb::SingleInstance::defaultSocketName()});
}
