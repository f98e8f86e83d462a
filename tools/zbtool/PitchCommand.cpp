// zbtool pitch: follows a polygon on the grass through a movie with the pitch tracker, without
// the editor. Progress goes to standard error, the track as JSON to standard output; Ctrl+C
// stops the run as the progress panel's cancel button does (exit 130).

#include "Commands.h"
#include "ProjectSource.h"

#include "model/Localization.h"
#include "pitch/PitchSpaceTracker.h"
#include "render/SourceMovie.h"
#include "store/AnalysisJob.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace zbtool {

namespace {

constexpr const char* pitchUsage = "zbtool pitch MOVIE --frame N --to M --points X,Y;X,Y;...";

// The -1 defaults mean "not given"; frameNumber never returns a negative, so parsePitch can tell a
// missing option from frame 0.
struct PitchOptions {
    std::string movie;
    std::int64_t frame = -1;
    std::int64_t to = -1;
    std::vector<zb::Point> points;
};

// std::stod stops at the first character it cannot use, so the length check is what rejects "12x".
// It also accepts "nan" and "inf", which the isfinite check turns away.
double pitchNumber(const std::string& text) {
    std::size_t used = 0;
    const double v = std::stod(text, &used);
    if (used != text.size() || !std::isfinite(v)) throw std::invalid_argument(text);
    return v;
}

// Parsed as a double first, so "1e3" gives 1000 and "12.5" is rejected. The upper bound keeps the
// cast to an integer in range.
std::int64_t frameNumber(const std::string& text) {
    const double f = pitchNumber(text);
    if (f < 0 || f != std::floor(f) || f > 1e9) throw std::invalid_argument(text);
    return std::int64_t(f);
}

// "X,Y;X,Y;…" in fractions of the canvas.
std::vector<zb::Point> pointList(const std::string& text) {
    std::vector<zb::Point> result;
    std::stringstream all(text);
    std::string pair;
    while (std::getline(all, pair, ';')) {
        // Empty pieces are skipped, so a trailing or doubled semicolon does no harm.
        if (pair.empty()) continue;
        const auto comma = pair.find(',');
        if (comma == std::string::npos) throw std::invalid_argument(pair);
        // Only the first comma splits the pair: "0.1,0.2,0.3" leaves "0.2,0.3" as the second
        // number, which pitchNumber rejects.
        result.push_back({pitchNumber(pair.substr(0, comma)), pitchNumber(pair.substr(comma + 1))});
    }
    return result;
}

PitchOptions parsePitch(const Args& args) {
    PitchOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw std::invalid_argument(arg);
            // Advances the loop's own index, so the value is not read again as an argument.
            return args[++i];
        };
        if (arg == "--frame")
            o.frame = frameNumber(value());
        else if (arg == "--to")
            o.to = frameNumber(value());
        else if (arg == "--points")
            o.points = pointList(value());
        else if (o.movie.empty() && !arg.starts_with("-"))
            o.movie = arg;
        else
            throw std::invalid_argument(arg);
    }
    if (o.movie.empty() || o.frame < 0 || o.to < 0 || o.points.size() < 3)
        throw std::invalid_argument("arguments");
    return o;
}

// A signal handler may safely write little more than a flag of this type, so it only sets it; the
// waiting loop in pitch() passes the request on to the job.
volatile std::sig_atomic_t pitchInterrupted = 0;

extern "C" void stopPitchOnSignal(int) {
    pitchInterrupted = 1;
}

} // namespace

int pitch(const Args& args) {
    PitchOptions options;
    try {
        options = parsePitch(args);
    } catch (const std::exception&) {
        std::fprintf(stderr, "usage: %s\n", pitchUsage);
        return 2;
    }
    zb::Media media;
    try {
        media = movieMedium(options.movie);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    // Frames past the end are pulled back to the last one: with 100 frames, --to 500 ends at 99. A
    // frame count of 0 gives frame 0 instead of -1.
    const std::int64_t last = std::max<std::int64_t>(0, media.frameCount - 1);
    const std::int64_t start = std::min(options.frame, last);
    const std::int64_t end = std::min(options.to, last);

    std::signal(SIGINT, stopPitchOnSignal);
    std::signal(SIGTERM, stopPitchOnSignal);
    zb::RingTrackingJob job;
    std::atomic<bool> done{false};
    std::optional<zb::PitchSpaceTrack> result;
    zb::PitchSpaceTracker::Stages stages;
    // An exception leaving a thread's function would terminate the process, so it is stored here
    // and rethrown on the main thread.
    std::exception_ptr failure;
    const auto began = std::chrono::steady_clock::now();
    std::thread worker([&] {
        try {
            result = zb::PitchSpaceTracker::run(
                media, start, end, options.points, job,
                [](double p) { std::fprintf(stderr, "progress %.1f%%\n", p * 100); }, &stages);
        } catch (...) {
            failure = std::current_exception();
        }
        // Reached after success and failure alike; without it the loop below would never end.
        done = true;
    });
    while (!done) {
        // The loop does not leave on an interrupt: it repeats the stop request every 10 ms until
        // the worker has returned.
        if (pitchInterrupted) job.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // After the join, result, stages and failure can be read without a lock, as the worker no
    // longer writes them.
    worker.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const zb::AnalysisCancelled&) {
            std::fprintf(
                stderr, "%s\n",
                zb::L10n::choose("ピッチ解析をキャンセルしました", "Pitch analysis cancelled").c_str());
            // 130 is the shell convention of 128 plus signal number 2 (SIGINT); a run cancelled
            // through SIGTERM returns it too.
            return 130;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "error: %s\n", e.what());
            return 1;
        }
    }
    // With no failure stored, run() has returned, so the result holds a track.
    zb::Json json;
    toJson(json, *result);
    std::printf("%s\n", json.dump(2).c_str());
    std::fprintf(stderr,
                 "frames %lld…%lld · %zu samples%s · %.2f s (decode %.2f, raster %.2f, matching %.2f)\n",
                 (long long)start, (long long)end, result->samples.size(), result->lost ? " · lost" : "",
                 seconds, stages.decode, stages.raster, stages.matching);
    return 0;
}

} // namespace zbtool
