// The editor window leaves room for input while it plays: the demo project plays for 10 s (4 s
// with --quick) at its 30 fps in the real editor window under the offscreen platform, and the
// main thread's busy time (its CPU time) per played frame, divided by the frame period, must
// stay at or below 0.3.
#include "BenchSupport.h"

#include "app/StudioDesign.h"
#include "editor/EditorView.h"
#include "support/LiveEditorStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstring>
#include <ctime>

namespace {

int seconds = 10;
double ratio = 0;

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void runFor(int milliseconds, const std::function<bool()>& done = {}) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done && done()) loop.quit();
    });
    // Polling would add its own wake-ups to the main thread being measured.
    if (done) poll.start(5);
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_EditorPlayback(benchmark::State& state) {
    for (auto _ : state) {
        zb::test::LiveEditorStore live;
        zb::EditorStore& store = *live.store;
        store.startDemo();
        zb::EditorView view(store);
        view.resize(zb::EditorView::defaultSize);
        view.show();
        store.seekGlobal(0);
        store.refresh();
        runFor(5000, [&] { return !store.loading; });

        const double fps = store.projectFPS();
        int frames = 0;
        QObject::connect(&store, &zb::EditorStore::previewPublished, [&] { ++frames; });
        const double before = threadSeconds();
        QElapsedTimer wall;
        wall.start();
        store.togglePlayback();
        runFor(seconds * 1000);
        const double busy = threadSeconds() - before;
        const double played = wall.nsecsElapsed() / 1e9 * fps; // frames the playhead passed
        store.setRate(0);
        ratio = (busy / played) / (1.0 / fps);
        state.counters["busy_ms_per_frame"] = busy / played * 1000;
        state.counters["published"] = frames;
        state.counters["played"] = played;
    }
}
BENCHMARK(BM_EditorPlayback)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zb::Studio::install();
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--quick") == 0) seconds = 4;
    return zb::bench::runAll(argc, argv, [](const zb::bench::Times&) {
        zb::bench::printRatio("editor-playback-main-thread", ratio, "<=", 0.3);
    });
}
