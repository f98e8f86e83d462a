// zbtool play: plays a project for a while with the editor's own store, clock and preview
// worker, without a window, and tells how many of the frames playback passed the preview
// actually published (and composed, as the viewer would). A preview that keeps up publishes
// nearly every frame; one that does not skips frames. `--backwards` plays as J does, from
// `--from` (the timeline's end by default); `--rate R` plays at R times real time (−0.25 as a
// held ←, −2 as J J; negative rates start at the end too); `--scrub N` first jumps to N places spread over
// the timeline and waits for each frame, as dragging the playhead does. It also tells how much more memory
// the process held at the most while playing than just before, and how long the first new picture
// took to come. `--rest S` lets the paused editor rest S seconds before playing and again after
// playback paused, and tells how much more memory the process holds then than at the end of the
// first rest: what playing left behind, against an editor that never played. `--step-back` plays
// nothing: it steps one frame back from `--from`, as ← does, after two seconds of rest, and tells
// how much more memory the process holds two seconds after the step than before it.

#include "Commands.h"
#include "PlayComposition.h"
#include "ProjectSource.h"

#include "model/ProjectFiles.h"
#include "store/EditorStore.h"
#include "store/PreviewDisplayClock.h"
#include "store/PreviewRender.h"
#include "store/PreviewWorkerThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace zbtool {

namespace {

constexpr const char* usage = "zbtool play (PROJECT | --demo) (--seconds S [--backwards | --rate R] "
                              "[--rest S] | --step-back) [--from T] [--scrub N]";
// Opening decoders for the first frame is not playback; it may take this long.
constexpr int kFirstFrameMilliseconds = 20000;
// Reading the project file is not playback either.
constexpr int kOpenMilliseconds = 120000;
// The rest around a step back: what the paused editor reads for a move it gives back well within
// it.
constexpr int kStepRestMilliseconds = 2000;

struct Options {
    ProjectSource source;
    double seconds = 0;
    bool backwards = false;
    std::optional<double> rate;
    std::optional<double> from;
    int scrubs = 0;
    bool stepBack = false;
    std::optional<double> rest; // seconds
};

// The number after option `args[i]`, within [low, high]; moves `i` onto it.
double number(const Args& args, std::size_t& i, double low, double high) {
    if (i + 1 >= args.size()) throw std::invalid_argument(args[i]);
    std::size_t used = 0;
    const double value = std::stod(args[++i], &used);
    if (used != args[i].size() || !std::isfinite(value) || value < low || value > high)
        throw std::invalid_argument(args[i]);
    return value;
}

Options parse(const Args& args) {
    Options o;
    bool seconds = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--seconds") {
            o.seconds = number(args, i, 0, 3600);
            if (o.seconds <= 0) throw std::invalid_argument(args[i]);
            seconds = true;
        } else if (arg == "--backwards") {
            o.backwards = true;
        } else if (arg == "--rate") {
            o.rate = number(args, i, -8, 8);
            if (*o.rate == 0) throw std::invalid_argument(args[i]);
        } else if (arg == "--from") {
            o.from = number(args, i, 0, 1e6);
        } else if (arg == "--step-back") {
            o.stepBack = true;
        } else if (arg == "--rest") {
            o.rest = number(args, i, 0, 600);
        } else if (arg == "--scrub") {
            o.scrubs = int(number(args, i, 0, 10000));
        } else {
            o.source.take(arg);
        }
    }
    if (!o.source.chosen() || seconds == o.stepBack || (o.backwards && o.rate) ||
        (o.stepBack && (o.backwards || o.rate || o.rest)))
        throw std::invalid_argument("arguments");
    if (o.rate && *o.rate < 0) o.backwards = true;
    return o;
}

// Runs the event loop until `done` holds or `milliseconds` pass.
void runUntil(const std::function<bool()>& done, int milliseconds) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    poll.start(5);
    // Precise: a coarse timer may end a long run 5 % early or late.
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    if (!done()) loop.exec();
}

// Which frame a finished render showed, written on the preview worker and read on the main
// thread when the result is published.
struct RenderedFrame {
    std::mutex lock;
    std::int64_t renders = 0;
    zb::Uuid segment;
    std::int64_t frame = 0;
    double seconds = 0; // spent in renders
};

// The bytes of memory the process holds just now (its resident set).
double residentBytes() {
    std::ifstream statm("/proc/self/statm");
    double pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * double(sysconf(_SC_PAGESIZE));
}

} // namespace

int play(const Args& args) {
    Options options;
    try {
        options = parse(args);
    } catch (const std::exception&) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return 2;
    }
    if (options.source.project) {
        try {
            requireProjectAt(*options.source.project);
        } catch (const std::exception&) {
            std::fprintf(stderr, "error: %s: no project there\n", options.source.project->c_str());
            return 1;
        }
    }

    QTemporaryDir resources; // no starter ring movies to inspect meanwhile
    zb::EditorStoreOptions storeOptions;
    storeOptions.resourceFolder = resources.path().toStdString();
    storeOptions.presetLibrary = std::filesystem::path(resources.path().toStdString()) / "presets.json";
    auto worker = std::make_shared<zb::PreviewWorkerThread>();
    zb::EditorStore store(zb::EditorServices{.dialogs = nullptr,
                                             .clock = std::make_shared<zb::PreviewDisplayClock>(),
                                             .audio = nullptr,
                                             .previewWorker = worker},
                          storeOptions);

    auto rendered = std::make_shared<RenderedFrame>();
    store.previewRenderer = [inner = store.previewRenderer,
                             rendered](const zb::EditorStore::PreviewRequest& r,
                                       zb::EditorStore::PreviewImages& out) {
        QElapsedTimer timer;
        timer.start();
        inner(r, out);
        std::lock_guard guard(rendered->lock);
        ++rendered->renders;
        rendered->segment = r.segment.id;
        rendered->frame = r.frame;
        rendered->seconds += timer.nsecsElapsed() / 1e9;
    };

    if (options.source.demo)
        store.startDemo();
    else
        store.loadProject(*options.source.project);
    // A project is read in the background while the store is busy.
    runUntil([&] { return !store.projectBusy(); }, kOpenMilliseconds);
    if (store.error) {
        std::printf("error: %s\n", store.error->c_str());
        return 1;
    }
    if (store.project.segments.empty()) {
        std::printf("error: the project has no clips\n");
        return 1;
    }
    const double length = store.project.duration();
    // Places spread over the timeline in an order that jumps back and forth.
    for (int i = 0; i < options.scrubs; ++i) {
        store.seekGlobal(length * std::fmod(i * 0.618034, 1.0));
        store.refresh();
        runUntil([&] { return !store.loading; }, kFirstFrameMilliseconds);
    }
    store.seekGlobal(options.from.value_or(options.backwards ? length : 0));
    store.refresh();
    runUntil([&] { return !store.loading; }, kFirstFrameMilliseconds);

    const auto rest = [](int milliseconds) { runUntil([] { return false; }, milliseconds); };
    if (options.stepBack) {
        // The paused editor at rest, then ← once and two seconds of looking at the frame.
        rest(kStepRestMilliseconds);
        const double before = residentBytes();
        QElapsedTimer step;
        step.start();
        store.step(-1);
        runUntil([&] { return !store.loading; }, kFirstFrameMilliseconds);
        const double stepped = step.nsecsElapsed() / 1e9;
        rest(kStepRestMilliseconds);
        std::printf("stepped back in %.1f ms\n", 1000 * stepped);
        std::printf("memory: %.1f MB more 2 s after a step back\n", (residentBytes() - before) / 1e6);
        return 0;
    }

    // Count distinct frames as they are published, and compose each as the viewer would.
    bool playing = false;
    std::optional<std::pair<zb::Uuid, std::int64_t>> lastShown;
    std::int64_t lastRenders = 0;
    int published = 0;
    double composeSeconds = 0;
    QElapsedTimer wall;
    double firstPicture = -1; // seconds from the start of playback to its first new picture
    QImage canvas(1280, 720, QImage::Format_ARGB32_Premultiplied);
    const auto composeShown = [&] {
        const zb::Segment* segment = store.segment();
        const zb::Media* medium = store.media();
        if (!segment || !medium) return;
        const auto index = std::size_t(store.selected());
        compose(canvas,
                PublishedFrame{segment, store.project.previousFreeze(index), store.localTime,
                               store.project.storyTime(index, store.localTime), store.frame(), medium->fps,
                               &store.base, &store.foreground, &store.sprites, &store.playerRepairs});
    };
    QObject::connect(&store, &zb::EditorStore::previewPublished, [&] {
        const zb::Segment* segment = store.segment();
        const zb::Media* medium = store.media();
        if (!playing || !segment || !medium) return;
        std::pair<zb::Uuid, std::int64_t> shown{segment->id, store.frame()};
        {
            std::lock_guard guard(rendered->lock);
            // A render's result: the frame it read. Otherwise nothing was read (a generated
            // medium): the frame under the playhead.
            if (rendered->renders != lastRenders) shown = {rendered->segment, rendered->frame};
            lastRenders = rendered->renders;
        }
        if (shown == lastShown) return;
        lastShown = shown;
        if (++published == 1) firstPicture = wall.nsecsElapsed() / 1e9;
        QElapsedTimer timer;
        timer.start();
        composeShown();
        composeSeconds += timer.nsecsElapsed() / 1e9;
    });

    const int restMilliseconds = int(std::lround(options.rest.value_or(0) * 1000));
    // The paused frame is on screen, as the viewer shows it, while the editor rests.
    if (options.rest) composeShown();
    rest(restMilliseconds);
    const double rested = residentBytes();

    const double start = store.timelineTime();
    const double renderSecondsBefore = [&] {
        std::lock_guard guard(rendered->lock);
        lastRenders = rendered->renders;
        // The paused frame is not new.
        if (const zb::Segment* segment = store.segment())
            lastShown = rendered->renders > 0 ? std::pair(rendered->segment, rendered->frame)
                                              : std::pair(segment->id, store.frame());
        return rendered->seconds;
    }();
    const std::int64_t rendersBefore = lastRenders;
    playing = true;
    const double residentBefore = residentBytes();
    double residentPeak = residentBefore;
    QTimer memory;
    QObject::connect(&memory, &QTimer::timeout,
                     [&] { residentPeak = std::max(residentPeak, residentBytes()); });
    memory.start(10);
    wall.start();
    if (options.rate)
        store.setRate(*options.rate);
    else if (options.backwards)
        store.shuttle(-1);
    else
        store.togglePlayback();
    runUntil([&] { return store.rate() == 0; }, int(std::lround(options.seconds * 1000)));
    const double end = store.timelineTime();
    const double played = wall.nsecsElapsed() / 1e9;
    const bool stillPlaying = store.rate() != 0;
    if (stillPlaying) store.setRate(0);
    // The frame under the playhead when playback ended is due too: let its render finish.
    runUntil([&] { return !store.loading; }, 2000);
    playing = false;
    memory.stop();
    residentPeak = std::max(residentPeak, residentBytes());

    const auto due = std::int64_t(std::floor(std::abs(end - start) * store.projectFPS() + 1e-6));
    std::printf("published %d of %lld frames due\n", published, (long long)due);
    {
        std::lock_guard guard(rendered->lock);
        const auto renders = rendered->renders - rendersBefore;
        std::printf("played %.2f s of the timeline in %.2f s", std::abs(end - start), played);
        if (renders > 0 && published > 0)
            std::printf(" · render %.1f ms · compose %.1f ms per frame",
                        1000 * (rendered->seconds - renderSecondsBefore) / double(renders),
                        1000 * composeSeconds / published);
        std::printf("\n");
    }
    std::printf("memory: at most %.1f MB more than before playing\n", (residentPeak - residentBefore) / 1e6);
    if (firstPicture >= 0) std::printf("first new picture after %.1f ms\n", 1000 * firstPicture);
    if (options.rest) {
        // Paused now: as long a rest as before playing.
        rest(restMilliseconds);
        std::printf("memory: %.1f MB more %g s after playback paused than resting before it\n",
                    (residentBytes() - rested) / 1e6, *options.rest);
    }
    return 0;
}

} // namespace zbtool
