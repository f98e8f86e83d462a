// What a large paste that is refused costs the window: a 60 MB clipboard payload of a clip's
// protection strokes whose last field is wrong, so the whole text is parsed before it is refused.
// - how long the paste command holds the main thread, against the time until the refusal shows
//   (the rest is decoded in the background);
// - the process's resident size once the refusal shows, less its size before the paste, against
//   the payload's size: what the refused parse left behind. The peak in between is printed.

#include "BenchSupport.h"

#include "store/StoreTasks.h"
#include "store/StoreTestSupport.h"
#include "support/TimelineFixtures.h"
#include "timeline/TimelineClipboardPayload.h"
#include "timeline/TimelineEditing.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

using namespace zb;

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
double statusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) * 1024;
    throw std::runtime_error("no " + field + " in /proc/self/status");
}

// Starts the peak resident size afresh from the present one.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// About `bytes` of compact payload: one clip whose strokes hold 10,000 points each, its version a
// text where a number belongs.
std::string refusedPayload(std::size_t bytes) {
    Project p = Project::makeNew();
    const Media m = test::footage(25, 1000, "/footage/match.mp4");
    p.media.push_back(m);
    p.segments.push_back(test::videoClip(m, 0, 250));
    p = test::withHolds(std::move(p));
    std::vector<Point> points;
    for (int i = 0; i < 10'000; ++i)
        points.push_back({0.1 + 0.00008 * i, 0.9 - 0.00007 * i});
    const ProtectionStroke stroke{points, 10, ProtectionStroke::Mode::erase};
    const auto encoded = [&](std::size_t strokes) {
        p.segments[0].protectionStrokes = std::vector<ProtectionStroke>(strokes, stroke);
        return TimelineClipboardPayload::capture(p, {TimelineSelectionID::segment(p.segments[0].id)})
            ->encoded();
    };
    std::string text = encoded(bytes / encoded(1).size());
    const std::string version = "\"version\":1}";
    if (!text.ends_with(version)) throw std::runtime_error("the payload does not end with its version");
    text.replace(text.size() - version.size(), version.size(), "\"version\":\"1\"}");
    return text;
}

const std::string& payload() {
    static const std::string text = refusedPayload(60'000'000);
    return text;
}

struct Figures {
    double payloadBytes = 0;
    double commandSeconds = 0, refusalSeconds = 0;
    double residentBefore = 0, peak = 0, residentAfter = 0;
    // The same payload with its version right: the longest the main thread was held (the command
    // or one turn of the event loop, which applies the decoded items), and the time until pasted.
    double validHoldSeconds = 0, validPastedSeconds = 0;
};

// Runs the event loop until `done`; returns the longest turn.
template <class Done> double longestTurnUntil(Done done) {
    double longest = 0;
    while (!done()) {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        longest = std::max(longest, double(turn.nsecsElapsed()) / 1e9);
    }
    return longest;
}

Figures measure() {
    test::StoreFixture fixture;
    auto pasteboard = std::make_shared<test::FakePasteboard>();
    fixture.pasteboard = pasteboard;
    auto store = fixture.make();
    Project p = Project::makeNew();
    const Media m = test::footage(25, 1000, "/footage/match.mp4");
    p.media.push_back(m);
    p.segments.push_back(test::videoClip(m, 0, 250));
    store->project = test::withHolds(std::move(p));
    store->setShowingProjectStart(false);
    store->normalize();

    Figures f;
    f.payloadBytes = double(payload().size());
    pasteboard->entries[std::string(timelinePasteboardType)] = payload();
    StoreTasks::releaseFreedMemory(); // what building the payload left is not the paste's
    f.residentBefore = statusBytes("VmRSS");
    resetPeak();
    QElapsedTimer clock;
    clock.start();
    pasteTimelineSelection(*store, *pasteboard);
    f.commandSeconds = double(clock.nsecsElapsed()) / 1e9;
    while (!store->error)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    f.refusalSeconds = double(clock.nsecsElapsed()) / 1e9;
    StoreTasks::waitForAll(store.get());
    f.peak = statusBytes("VmHWM");
    f.residentAfter = statusBytes("VmRSS");
    const std::string refusal =
        TimelineClipboardPayload::ClipboardError(TimelineClipboardPayload::ClipboardError::Case::invalid)
            .what();
    if (store->error != refusal) throw std::runtime_error("unexpected refusal: " + *store->error);

    std::string valid = payload();
    valid.replace(valid.size() - 14, 14, "\"version\":1}");
    pasteboard->entries[std::string(timelinePasteboardType)] = std::move(valid);
    store->error.reset();
    clock.restart();
    pasteTimelineSelection(*store, *pasteboard);
    f.validHoldSeconds = double(clock.nsecsElapsed()) / 1e9;
    f.validHoldSeconds =
        std::max(f.validHoldSeconds,
                 longestTurnUntil([&] { return !store->undoStack.empty() || store->error.has_value(); }));
    f.validPastedSeconds = double(clock.nsecsElapsed()) / 1e9;
    if (store->error || store->project.segments.size() != 2)
        throw std::runtime_error("the valid payload was not pasted: " + store->error.value_or(""));
    return f;
}

// The decoding the paste command leaves to the background, on one thread.
void BM_DecodeRefusedPayload(benchmark::State& state) {
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(TimelineClipboardPayload::decode(payload()));
        } catch (const std::exception&) {
        }
    }
}
BENCHMARK(BM_DecodeRefusedPayload)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Figures f = measure();
    std::printf(
        "refused paste of %.1f MB: the command took %.3f s of the main thread, the refusal came after "
        "%.2f s; resident %.0f MB before, peak %.0f MB, %.0f MB once refused\n",
        f.payloadBytes / 1e6, f.commandSeconds, f.refusalSeconds, f.residentBefore / 1e6, f.peak / 1e6,
        f.residentAfter / 1e6);
    std::printf(
        "valid paste of the same: the main thread was held %.3f s at the longest, pasted after %.2f s\n",
        f.validHoldSeconds, f.validPastedSeconds);
    return bench::runAll(argc, argv, [&](const bench::Times&) {
        bench::printRatio("paste-refused-main-thread-vs-decode", f.commandSeconds / f.refusalSeconds,
                          "<=", 0.1);
        bench::printRatio("paste-refused-resident-left-vs-payload",
                          (f.residentAfter - f.residentBefore) / f.payloadBytes, "<=", 0.25);
    });
}
