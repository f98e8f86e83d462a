// Opening the player library window reads, checks and shows the whole library file. With a full
// library (200 players, 60,000,000 bytes of portraits, about 80 MB of JSON) it should cost little
// more than parsing that file's JSON at all.
#include "BenchSupport.h"

#include "materials/SquadLibraryEditing.h"
#include "materials/SquadLibraryView.h"
#include "store/EditorStore.h"
#include "store/StoreTestSupport.h"
#include "support/DataHomeScope.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>

namespace {

constexpr int kPlayers = 200;
// 60,000,000 bytes over 200 players leave 300,000 each. A 314 × 314 RGB picture holds 295,788
// bytes of pixels, so its PNG fits with a little room for row filter bytes and chunk headers.
constexpr std::uint64_t kPortraitBytes = 60'000'000;

// A PNG of noise (so it does not compress) of just under the portrait budget per player.
zb::Blob noisePortrait(std::uint32_t seed, int side) {
    QImage image(side, side, QImage::Format_RGB888);
    QRandomGenerator random(seed);
    // A row of 314 pixels takes 942 bytes and QImage pads it to 944, so 236 whole 32-bit values
    // fill it, padding included.
    for (int y = 0; y < side; ++y)
        random.fillRange(reinterpret_cast<quint32*>(image.scanLine(y)), image.bytesPerLine() / 4);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Quality 0 asks for the strongest PNG compression, which finds nothing to save in noise.
    image.save(&buffer, "png", 0);
    return zb::Blob(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// Members are built in declaration order, so the data scope and the store exist before the
// constructor body writes the library file.
struct Bench {
    zb::test::DataHomeScope data;
    zb::test::StoreFixture fixture;
    std::unique_ptr<zb::EditorStore> store = fixture.make();

    Bench() {
        std::vector<zb::SquadPlayer> players;
        std::uint64_t total = 0;
        for (int i = 0; i < kPlayers; ++i) {
            // Seeds 1 to 200 give each player a different picture, the same on every run.
            zb::Blob png = noisePortrait(static_cast<std::uint32_t>(i + 1), 314);
            total += png.size();
            players.push_back({zb::Uuid::random(), "Player " + std::to_string(i), std::to_string(i % 99),
                               "FC Bench", i % 2 ? zb::SquadSide::opponent : zb::SquadSide::home, png});
        }
        if (total > kPortraitBytes)
            std::fprintf(stderr, "portraits over budget: %llu\n", (unsigned long long)total);
        zb::SquadLibrary::write(players, zb::SquadLibrary::libraryFile());
        std::printf("library: %d players, %.1f MB of portraits, %.1f MB file\n", kPlayers,
                    double(total) / 1e6,
                    double(std::filesystem::file_size(zb::SquadLibrary::libraryFile())) / 1e6);
    }
};

Bench& bench() {
    static Bench* b = new Bench;
    return *b;
}

// A file that cannot be opened yields an empty text, which the JSON parser rejects with an
// exception.
std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each pass times the openSquadLibrary call, building and showing the view, handling queued
// events, and destroying the view at the end of the loop body.
void BM_OpenLibraryWindow(benchmark::State& state) {
    auto& store = *bench().store;
    for (auto _ : state) {
        zb::openSquadLibrary(store, false);
        zb::SquadLibraryView view(store, nullptr);
        view.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(view.isVisible());
        // Lowered by hand so the next pass does not start with the window still marked as
        // presented.
        store.squadLibraryPresented = false;
    }
}
BENCHMARK(BM_OpenLibraryWindow)->Unit(benchmark::kMillisecond);

void BM_ParseLibraryJson(benchmark::State& state) {
    const auto file = zb::SquadLibrary::libraryFile();
    bench();
    for (auto _ : state) {
        const auto json = nlohmann::json::parse(fileText(file));
        benchmark::DoNotOptimize(json.size());
    }
}
BENCHMARK(BM_ParseLibraryJson)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Built before the runner starts, so making and writing the portraits falls in neither
    // measurement.
    bench();
    return zb::bench::runAll(argc, argv, [](const zb::bench::Times& t) {
        zb::bench::printRatio("squad-window-open-vs-json-parse",
                              t.at("BM_OpenLibraryWindow") / t.at("BM_ParseLibraryJson"), "<=", 1.5);
    });
}
