#include "Commands.h"
#include "ProjectSource.h"

#include "model/InvalidAt.h"
#include "model/ProjectFiles.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace zbtool {

namespace {

bool oneProjectArgument(const Args& args, const char* usage) {
    if (args.size() == 1) return true;
    std::fprintf(stderr, "usage: %s\n", usage);
    return false;
}

} // namespace

// A project as the editor opens it: decoded, validated, paths resolved against the package.
// Missing media do not fail the check (the editor opens such a project too and reports them);
// paths that leave the package do.
int check(const Args& args) {
    if (!oneProjectArgument(args, "zbtool check PATH")) return 2;
    try {
        requireProjectAt(args[0]);
        const auto project = zb::ProjectFiles::read(args[0], /*allowMissing=*/true);
        std::size_t materials = 0;
        for (const auto& segment : project.segments)
            materials += segment.graphics.size();
        std::printf("ok: %s · %zu media · %zu clips · %zu materials\n", project.name.c_str(),
                    project.media.size(), project.segments.size(), materials);
        return 0;
    } catch (const zb::InvalidAt& e) {
        std::printf("error: %s: %s: %s\n", args[0].c_str(), e.where().c_str(),
                    e.cause().empty() ? e.what() : e.cause().c_str());
        return 1;
    } catch (const std::exception& e) {
        std::printf("error: %s: %s\n", args[0].c_str(), e.what());
        return 1;
    }
}

// The document as stored, only decoded: paths stay as written and nothing is validated, so
// canon also shows documents that check refuses.
int canon(const Args& args) {
    if (!oneProjectArgument(args, "zbtool canon PATH")) return 2;
    try {
        requireProjectAt(args[0]);
        const auto text = zb::Project::fromJsonText(zb::ProjectFiles::manifestText(args[0])).toJsonText();
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s: %s\n", args[0].c_str(), e.what());
        return 1;
    }
}

} // namespace zbtool
