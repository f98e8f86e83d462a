// Reading the preset library happens once at start-up, before the window shows: for a full
// library of 500 looks it must cost little more than parsing its JSON. Saving writes the same
// file after every change of the list; its time is printed alongside.
#include "BenchSupport.h"

#include "materials/MaterialPreset.h"
#include "model/JsonCodec.h"
#include "scoreboard/Scoreboard.h"

#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

namespace {

using namespace zb;

// Every kind that can be a preset, in turn, with enough of a look to decode: team rings carry
// members, scoreboards their settings.
std::vector<MaterialPreset> fullLibrary() {
    std::vector<GraphicKind> kinds;
    for (const GraphicKind kind : allCases<GraphicKind>())
        if (supportsMaterialPreset(kind)) kinds.push_back(kind);
    std::vector<MaterialPreset> presets;
    for (std::size_t i = 0; i < MaterialPresetLibrary::maxPresets; ++i) {
        Graphic g = Graphic::make(kinds[i % kinds.size()], 1);
        g.colorRGB = RGB{0.1, 0.4, 0.9};
        g.text = "Look " + std::to_string(i);
        if (g.kind == GraphicKind::teamRing) {
            g.teamRingSizes = std::vector<double>{1.0, 1.2, 0.9, 1.1, 1.0};
            g.memberRingColors = std::vector<RGB>(5, RGB{1, 0.5, 0});
        } else if (g.kind == GraphicKind::manToMan) {
            g.teamRingSizes = std::vector<double>{1.0, 1.3};
            g.memberRingColors = std::vector<RGB>{RGB{1, 1, 1}, RGB{1, 0.12, 0.08}};
        } else if (g.kind == GraphicKind::scoreboard) {
            ScoreboardSettings board;
            board.homeName = "HOME";
            board.awayName = "AWAY";
            g.scoreboard = board;
        }
        MaterialPreset p;
        p.id = Uuid::random();
        p.name = "Look " + std::to_string(i);
        if (i < 9) p.shortcut = std::int64_t(i + 1);
        p.style = MaterialPreset::appearance(g);
        p.ringAssetName = MaterialPreset::builtInRingAssetName(g);
        presets.push_back(std::move(p));
    }
    return presets;
}

struct Sample {
    QTemporaryDir folder;
    MaterialPresetLibrary library{std::filesystem::path(folder.path().toStdString()) / "ZEMBROLITE" /
                                  "MaterialPresets.json"};
    std::vector<MaterialPreset> presets = fullLibrary();
    std::string bytes;
    Sample() {
        library.save(presets);
        std::ifstream in(library.url, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
};

Sample& sample() {
    static Sample s;
    return s;
}

void BM_PresetLibraryLoad(benchmark::State& state) {
    const auto& s = sample();
    for (auto _ : state) {
        auto presets = s.library.load();
        benchmark::DoNotOptimize(presets);
    }
}
BENCHMARK(BM_PresetLibraryLoad)->Unit(benchmark::kMillisecond);

void BM_PresetLibraryJsonParse(benchmark::State& state) {
    const auto& s = sample();
    for (auto _ : state) {
        auto document = nlohmann::json::parse(s.bytes);
        benchmark::DoNotOptimize(document);
    }
}
BENCHMARK(BM_PresetLibraryJsonParse)->Unit(benchmark::kMillisecond);

void BM_PresetLibrarySave(benchmark::State& state) {
    auto& s = sample();
    for (auto _ : state)
        s.library.save(s.presets);
}
BENCHMARK(BM_PresetLibrarySave)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return zb::bench::runAll(argc, argv, [](const zb::bench::Times& t) {
        const double parse = t.at("BM_PresetLibraryJsonParse");
        zb::bench::printRatio("presets-load-vs-json-parse", t.at("BM_PresetLibraryLoad") / parse, "<=", 2);
        std::printf("info presets-save-vs-json-parse %.4g\n", t.at("BM_PresetLibrarySave") / parse);
    });
}
