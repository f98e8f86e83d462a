// zbtool track: runs a tracking engine from a click without the editor. Progress goes to
// standard error, the track as JSON to standard output; Ctrl+C stops the run as the progress
// panel's cancel button does (exit 130).

#include "Commands.h"
#include "ProjectSource.h"

#include "model/Localization.h"
#include "render/SourceMovie.h"
#include "store/AnalysisJob.h"
#include "tracking/RingTracker.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace zbtool {

namespace {

constexpr const char* usage = "zbtool track MOVIE --frame N --at X,Y [--ball] [--seconds S]";

struct Options {
    std::string movie;
    std::int64_t frame = 0;
    zb::Point at;
    bool ball = false;
    double seconds = 3;
};

// std::stod accepts "inf" and "nan" as well as a number followed by other text, so both are ruled
// out here: "1.5s" uses 3 of 4 characters and throws.
double number(const std::string& text) {
    std::size_t used = 0;
    const double v = std::stod(text, &used);
    if (used != text.size() || !std::isfinite(v)) throw std::invalid_argument(text);
    return v;
}

Options parse(const Args& args) {
    Options o;
    bool frame = false, at = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw std::invalid_argument(arg);
            return args[++i];
        };
        if (arg == "--frame") {
            const double f = number(value());
            // The frame is read as a floating-point number, so 1.2e2 is accepted as 120 while 12.5
            // fails the floor test. The upper limit keeps the conversion to an integer exact.
            if (f < 0 || f != std::floor(f) || f > 1e9) throw std::invalid_argument(arg);
            o.frame = std::int64_t(f);
            frame = true;
        } else if (arg == "--at") {
            const std::string& text = value();
            const auto comma = text.find(',');
            if (comma == std::string::npos) throw std::invalid_argument(text);
            o.at = {number(text.substr(0, comma)), number(text.substr(comma + 1))};
            at = true;
        } else if (arg == "--ball") {
            o.ball = true;
        } else if (arg == "--seconds") {
            o.seconds = number(value());
            if (o.seconds < 0) throw std::invalid_argument(arg);
        } else if (o.movie.empty() && !arg.starts_with("-")) {
            // Only the first word without a leading dash becomes the movie; a second one is
            // rejected below. A negative number after an option never gets here, because value()
            // has already consumed it.
            o.movie = arg;
        } else {
            throw std::invalid_argument(arg);
        }
    }
    // Frame 0 is valid, so a flag rather than the value tells whether --frame was given.
    if (o.movie.empty() || !frame || !at) throw std::invalid_argument("arguments");
    return o;
}

// A signal handler may portably do little more than set a flag of this type. The waiting loop in
// track reads it and stops the job from ordinary code.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void stopOnSignal(int) {
    interrupted = 1;
}

} // namespace

// Runs the tracker on a worker thread while this thread watches for signals. The result is 2 for a
// bad command line, 1 for an error, 130 for a cancelled run and 0 for a track, even a lost one.
int track(const Args& args) {
    Options options;
    try {
        options = parse(args);
    } catch (const std::exception&) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return 2;
    }
    zb::Media media;
    try {
        media = movieMedium(options.movie);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    // The range is clamped to the movie, and an empty one gives 0 instead of -1. With 100 frames
    // at 25 fps, a start of 95 and 3 seconds, last is 99 and the end is min(99, 95 + 75) = 99.
    const std::int64_t last = std::max<std::int64_t>(0, media.frameCount - 1);
    const std::int64_t start = std::min(options.frame, last);
    const std::int64_t end = std::min(last, start + std::int64_t(std::llround(options.seconds * media.fps)));
    const zb::TrackingTarget target = options.ball ? zb::TrackingTarget::ball : zb::TrackingTarget::player;

    std::signal(SIGINT, stopOnSignal);
    std::signal(SIGTERM, stopOnSignal);
    // The worker uses these variables by reference, so they are declared before it and must
    // outlive it; the join below guarantees that.
    zb::RingTrackingJob job;
    std::atomic<bool> done{false};
    std::optional<zb::RingTrack> result;
    std::exception_ptr failure;
    const auto began = std::chrono::steady_clock::now();
    std::thread worker([&] {
        try {
            result =
                zb::RingTracker::run(media, start, end, options.at, job, std::nullopt, target,
                                     [](double p) { std::fprintf(stderr, "progress %.1f%%\n", p * 100); });
        } catch (...) {
            // An exception leaving a thread's function would terminate the process, so it is
            // stored and thrown again on the main thread.
            failure = std::current_exception();
        }
        // Set last, after success and failure alike; without it the loop below would never end.
        done = true;
    });
    while (!done) {
        // Once a signal has come, stop is called on every pass, about each 10 ms, until the worker
        // has ended by itself.
        if (interrupted) job.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Joining makes the worker's writes to result and failure visible here, so neither may be read
    // earlier. Destroying a thread that was not joined would also terminate the process.
    worker.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const zb::AnalysisCancelled&) {
            std::fprintf(stderr, "%s\n", zb::L10n::text("追跡を中止しました").c_str());
            return 130;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "error: %s\n", e.what());
            return 1;
        }
    }
    zb::Json json;
    // The result certainly holds a track here: a run that threw has returned above.
    toJson(json, *result);
    std::printf("%s\n", json.dump(2).c_str());
    std::fprintf(stderr, "frames %lld…%lld · %zu samples%s · %.2f s\n", (long long)start, (long long)end,
                 result->samples.size(), result->lost ? " · lost" : "", seconds);
    // The status line the editor shows for the same result.
    const char* status =
        !result->lost  ? "追跡が完了しました。再生して確認してください"
        : options.ball ? "ボールを判別できなくなったため停止しました。最後の位置からボールを指定し直せます"
                       : "途中で見失いました。最後の追跡位置から選手を指定し直せます";
    std::fprintf(stderr, "%s\n", zb::L10n::text(status).c_str());
    // Losing the target still counts as success, since the samples up to that point were printed;
    // a caller has to look at the track itself to tell.
    return 0;
}

} // namespace zbtool
