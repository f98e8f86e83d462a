// Copying a project that holds 30 MB of images must cost pointer copies, not byte copies:
// the undo history keeps up to 80 such copies and every gesture takes one.
#include "BenchSupport.h"

#include "model/Model.h"

#include <random>

namespace {

constexpr std::size_t kImageBytes = 30u * 1024 * 1024;
constexpr int kImages = 30;

zb::Project projectWithImages() {
    zb::Project p = zb::Project::makeNew();
    p.media.push_back({.id = zb::Uuid::random(), .name = "match.mp4", .path = "/m.mp4", .fps = 25, .frameCount = 1000});
    zb::Segment s;
    s.id = zb::Uuid::random();
    s.kind = zb::Segment::Kind::freeze;
    s.mediaID = p.media[0].id;
    s.endFrame = 1;
    s.hold = 3;
    std::mt19937 random(7);
    for (int i = 0; i < kImages; ++i) {
        std::vector<std::uint8_t> bytes(kImageBytes / kImages);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        zb::Graphic g;
        g.id = zb::Uuid::random();
        g.kind = zb::GraphicKind::name;
        g.points = {{0.5, 0.5}};
        g.size = 1;
        g.portraitPNG = zb::Blob(std::move(bytes));
        s.graphics.push_back(std::move(g));
    }
    p.segments.push_back(std::move(s));
    return p;
}

const zb::Project& sample() {
    static const zb::Project p = projectWithImages();
    return p;
}

void BM_ProjectCopy(benchmark::State& state) {
    const auto& p = sample();
    for (auto _ : state) {
        zb::Project copy = p;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_ProjectCopy);

void BM_DeepCopyOfImageBytes(benchmark::State& state) {
    std::vector<std::vector<std::uint8_t>> images;
    for (const auto& g : sample().segments[0].graphics) images.push_back(g.portraitPNG->bytes());
    for (auto _ : state) {
        auto copy = images;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_DeepCopyOfImageBytes);

} // namespace

int main(int argc, char** argv) {
    return zb::bench::runAll(argc, argv, [](const zb::bench::Times& t) {
        zb::bench::printRatio("project-copy-vs-deep-copy", t.at("BM_ProjectCopy") / t.at("BM_DeepCopyOfImageBytes"),
                              "<=", 0.01);
    });
}
