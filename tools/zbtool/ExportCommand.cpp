// zbtool export: the movie export without the editor. Prints the stage texts and the progress,
// and treats Ctrl+C as the Cancel button: the export stops, the destination stays as it was.

#include "Commands.h"
#include "ProjectSource.h"

#include "export/Exporter.h"
#include "model/Localization.h"
#include "model/ProjectFiles.h"

#include <malloc.h>
#include <sys/prctl.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace zbtool {

namespace {

constexpr const char* usage = "zbtool export (PROJECT | --demo) -o OUT.mp4 [--resolution 720p|1080p] "
                              "[--fps N/D] [--audio on|off] [--range IN OUT]";

struct Options {
    ProjectSource source;
    std::string output;
    zb::ExportResolution resolution = zb::ExportResolution::hd720;
    std::optional<zb::FrameRate> rate;
    bool audio = true;
    std::optional<zb::TimelineExportRange> range;
};

std::int32_t integer(const std::string& text) {
    std::size_t used = 0;
    const long long n = std::stoll(text, &used);
    if (used != text.size() || n < INT32_MIN || n > INT32_MAX) throw std::invalid_argument(text);
    return std::int32_t(n);
}

// Throws std::invalid_argument for anything that is not the documented command line.
Options parse(const Args& args) {
    Options o;
    bool output = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw std::invalid_argument(arg);
            return args[++i];
        };
        if (arg == "-o") {
            o.output = value();
            output = true;
        } else if (arg == "--resolution") {
            const std::string& text = value();
            const auto resolution = zb::enumFromRaw<zb::ExportResolution>(text);
            if (!resolution) throw std::invalid_argument(text);
            o.resolution = *resolution;
        } else if (arg == "--fps") {
            // The rate's bounds are the export's to check, so a bad rate gets its message.
            const std::string& text = value();
            const auto slash = text.find('/');
            if (slash == std::string::npos) throw std::invalid_argument(text);
            o.rate = zb::FrameRate{integer(text.substr(0, slash)), integer(text.substr(slash + 1))};
        } else if (arg == "--audio") {
            const std::string& text = value();
            if (text != "on" && text != "off") throw std::invalid_argument(text);
            o.audio = text == "on";
        } else if (arg == "--range") {
            const double in = finiteNumber(value());
            const double out = finiteNumber(value());
            o.range = zb::TimelineExportRange{in, out};
        } else {
            o.source.take(arg);
        }
    }
    if (!o.source.chosen() || !output) throw std::invalid_argument("arguments");
    return o;
}

zb::ExportCancellation cancellation;

// The export's threads each free the pictures another made, so per-thread malloc arenas only
// keep freed pictures apart; two arenas keep the threads from waiting on each other. The
// encoder's large buffers are not rounded up to huge pages: it touches every page of them, so
// 4 KiB pages hold the same data in less resident memory.
// Pictures of the output size are made and freed frame after frame and stay in the arenas,
// reused; anything larger (a picture decoded once and reduced, the start-up buffers of the
// decoders) is mapped apart and given back as soon as it is freed. Left to glibc's sliding
// threshold, each such buffer freed lifts the threshold above its own size, and the arenas then
// keep the next ones resident for the rest of the export. Fixing the threshold also fixes
// glibc's trim threshold at 128 KiB, which gave back every picture freed at the top of an arena
// for the next one to fault in again: the free top is given back only beyond a picture's size.
// None of this changes a single output byte.
void keepMemoryLow(zb::ExportResolution resolution) {
    mallopt(M_ARENA_MAX, 2);
    const zb::ExportSize size = zb::exportSize(resolution);
    const int pictureBytes = size.width * size.height * 4;
    mallopt(M_MMAP_THRESHOLD, pictureBytes + pictureBytes / 4);
    mallopt(M_TRIM_THRESHOLD, pictureBytes);
    prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
}

extern "C" void cancelOnSignal(int) {
    cancellation.cancel();
}

} // namespace

int exportMovie(const Args& args) {
    Options options;
    try {
        options = parse(args);
    } catch (const std::exception&) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return 2;
    }
    keepMemoryLow(options.resolution);
    std::signal(SIGINT, cancelOnSignal);
    std::signal(SIGTERM, cancelOnSignal);
    try {
        const zb::Project project = loadProject(options.source);
        zb::ExportRequest request;
        request.destination = std::filesystem::absolute(options.output);
        request.includeAudio = options.audio;
        request.resolution = options.resolution;
        request.range = options.range;
        request.frameRate = options.rate;
        request.cancellation = &cancellation;
        request.stage = [](const std::string& text) {
            std::printf("%s\n", text.c_str());
            std::fflush(stdout);
        };
        request.progress = [](double progress) {
            std::printf("progress %.1f%%\n", progress * 100);
            std::fflush(stdout);
        };
        const zb::ExportReport report = zb::Exporter::exportMovie(project, request);
        std::printf("exported %s · %lld frames · %s · %.2f s (read %.2f s, mask %.2f s, compose %.2f s, "
                    "encode %.2f s)\n",
                    options.output.c_str(), static_cast<long long>(report.frames),
                    report.audio ? "with sound" : "no sound", report.totalSeconds, report.decodeSeconds,
                    report.maskSeconds, report.composeSeconds, report.encodeSeconds);
        return 0;
    } catch (const zb::ExportCancelled&) {
        std::printf("%s\n", zb::L10n::text("書き出しをキャンセルしました").c_str());
        return 130;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}

} // namespace zbtool
