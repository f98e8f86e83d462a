// The program's own start path (the launcher main() runs, linked the same way), ending the
// process at the first painted frame of the splash, before the program module is loaded. Prints
// "painted" on stdout at that moment; the start-up bench times it.

#include "app/Launcher.h"

#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    // The hand-off check of a real start, against a socket nobody listens on.
    QTemporaryDir runtime;
    return zb::launch(argc, argv, {.socketName = runtime.filePath("zembrolite.socket"), .painted = [] {
                                       std::fputs("painted\n", stdout);
                                       std::fflush(stdout);
                                       _exit(0);
                                   }});
}
