// An undo checkpoint copies the whole project. With 30 MB of images in it, the copy must cost
// pointer copies, not byte copies, and the 80 snapshots of a full history must hold next to no
// memory of their own.
#include "BenchSupport.h"

#include "support/ProjectFixtures.h"

#include "store/EditorStore.h"
#include "store/StoreTestSupport.h"

#include <QCoreApplication>

#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace {

constexpr std::size_t kImageBytes = 30u * 1024 * 1024;
constexpr int kImages = 30;

zb::Project projectWithImages() {
    return zb::test::projectWithImages(kImageBytes, kImages);
}

// Bytes resident in memory now.
double residentBytes() {
    std::ifstream statm("/proc/self/statm");
    double size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE));
}

struct Bench {
    zb::test::StoreFixture fixture;
    std::unique_ptr<zb::EditorStore> store = fixture.make();
};

// Kept for the whole run and never destroyed: it must not outlive the application object.
Bench& bench() {
    static Bench* b = new Bench;
    return *b;
}

void BM_Checkpoint(benchmark::State& state) {
    auto& store = *bench().store;
    store.project = projectWithImages();
    // A full history: every further checkpoint also drops the oldest snapshot.
    for (std::size_t i = 0; i < zb::EditorStore::historyLimit; ++i)
        store.checkpoint();
    for (auto _ : state) {
        store.checkpoint();
        benchmark::DoNotOptimize(store.undoStack.back());
    }
    store.undoStack.clear();
}
BENCHMARK(BM_Checkpoint);

void BM_DeepCopyOfImageBytes(benchmark::State& state) {
    const zb::Project p = projectWithImages();
    std::vector<std::vector<std::uint8_t>> images;
    for (const auto& g : p.segments[0].graphics)
        images.push_back(g.portraitPNG->bytes());
    for (auto _ : state) {
        auto copy = images;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_DeepCopyOfImageBytes);

// Resident memory taken by a full undo history (80 snapshots, each differing from the next)
// relative to the resident memory of the project itself. Measured before the timed cases run,
// so freed memory of earlier work does not hide the project's own pages.
double undoMemoryRatio() {
    auto& store = *bench().store;
    const double before = residentBytes();
    store.project = projectWithImages();
    const double withProject = residentBytes();
    for (std::size_t i = 0; i < zb::EditorStore::historyLimit; ++i) {
        store.checkpoint();
        store.project.name = "step " + std::to_string(i);
    }
    const double withHistory = residentBytes();
    std::printf("resident: project %.1f MB, 80 snapshots %.1f MB more\n", (withProject - before) / 1e6,
                (withHistory - withProject) / 1e6);
    store.undoStack.clear();
    return (withHistory - withProject) / (withProject - before);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const double memory = undoMemoryRatio();
    return zb::bench::runAll(argc, argv, [memory](const zb::bench::Times& t) {
        zb::bench::printRatio("checkpoint-vs-deep-copy",
                              t.at("BM_Checkpoint") / t.at("BM_DeepCopyOfImageBytes"), "<=", 0.01);
        zb::bench::printRatio("undo-memory-vs-project", memory, "<=", 1.2);
    });
}
