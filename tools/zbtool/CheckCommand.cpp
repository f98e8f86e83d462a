#include "Commands.h"
#include "ProjectInput.h"

#include "model/JsonCodec.h"

#include <cstdio>
#include <exception>

namespace zbtool {

namespace {

bool oneProjectArgument(const Args& args, const char* usage) {
    if (args.size() == 1) return true;
    std::fprintf(stderr, "usage: %s\n", usage);
    return false;
}

} // namespace

int check(const Args& args) {
    if (!oneProjectArgument(args, "zbtool check PATH")) return 2;
    try {
        const auto project = readProject(args[0]);
        std::size_t materials = 0;
        for (const auto& segment : project.segments) materials += segment.graphics.size();
        std::printf("ok: %s · %zu media · %zu clips · %zu materials\n", project.name.c_str(), project.media.size(),
                    project.segments.size(), materials);
        return 0;
    } catch (const std::exception& e) {
        std::printf("error: %s\n", e.what());
        return 1;
    }
}

int canon(const Args& args) {
    if (!oneProjectArgument(args, "zbtool canon PATH")) return 2;
    try {
        const auto text = readProject(args[0]).toJsonText();
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}

} // namespace zbtool
