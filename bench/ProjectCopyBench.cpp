// Copying a project that holds 30 MB of images must cost pointer copies, not byte copies:
// the undo history keeps up to 80 such copies and every gesture takes one.
#include "BenchSupport.h"

#include "support/ProjectFixtures.h"

#include "model/Model.h"

namespace {

constexpr std::size_t kImageBytes = 30u * 1024 * 1024;
constexpr int kImages = 30;

zb::Project projectWithImages() {
    return zb::test::projectWithImages(kImageBytes, kImages);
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
    for (const auto& g : sample().segments[0].graphics)
        images.push_back(g.portraitPNG->bytes());
    for (auto _ : state) {
        auto copy = images;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_DeepCopyOfImageBytes);

} // namespace

int main(int argc, char** argv) {
    return zb::bench::runAll(argc, argv, [](const zb::bench::Times& t) {
        zb::bench::printRatio("project-copy-vs-deep-copy",
                              t.at("BM_ProjectCopy") / t.at("BM_DeepCopyOfImageBytes"), "<=", 0.01);
    });
}
