/*
 * Two subcommands that each write one file: the built-in demo as a package, or an existing package
 * turned into an archive to share. Both check the argument count first and return 2 with a usage
 * line when it is wrong. The rest runs inside one try block, so a std::exception from any step
 * becomes an error line and exit code 1.
 */
#include "Commands.h"

#include "model/DemoProject.h"
#include "model/ProjectFiles.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

namespace zbtool {

namespace {
namespace fs = std::filesystem;
} // namespace

int demo(const Args& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: zbtool demo DIR\n");
        return 2;
    }
    try {
        const zb::Project project = zb::demoProject();
        // Missing parent folders are made too, and a folder that already exists is no error.
        fs::create_directories(args[0]);
        const fs::path package = fs::path(args[0]) / (zb::ProjectFiles::safeName(project.name) +
                                                      std::string(zb::ProjectFiles::packageExtension));
        (void)zb::ProjectFiles::create(project, package);
        std::printf("wrote: %s\n", package.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::printf("error: %s\n", e.what());
        return 1;
    }
}

int share(const Args& args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: zbtool share PACKAGE OUT.zip\n");
        return 2;
    }
    try {
        const zb::Project project = zb::ProjectFiles::read(args[0], /*allowMissing=*/false);
        zb::ProjectFiles::share(project, args[1],
                                [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); });
        std::printf("wrote: %s\n", args[1].c_str());
        return 0;
    } catch (const std::exception& e) {
        std::printf("error: %s\n", e.what());
        return 1;
    }
}

} // namespace zbtool
