// A tracked material asks its track for a position on every drawn frame. With the user's
// corrections on a long track, that must stay close to the cost of finding the frame among the
// samples: the corrections' offsets are not worked out again per call.

#include "BenchSupport.h"

#include "tracking/RingTrack.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using namespace zb;

constexpr std::int64_t kSamples = 100'000;
constexpr int kCorrections = 20;

const RingTrack& longTrack() {
    static const RingTrack track = [] {
        RingTrack t;
        t.samples.reserve(kSamples);
        for (std::int64_t f = 0; f < kSamples; ++f) {
            const double phase = static_cast<double>(f) * 0.001;
            t.samples.push_back({f,
                                 {0.5 + 0.3 * std::sin(phase), 0.5 + 0.2 * std::cos(phase)},
                                 NormalizedRect{0.4, 0.2, 0.1, 0.3}});
        }
        t.requestedEnd = kSamples - 1;
        std::vector<RingTrackSample> corrections;
        for (int i = 1; i <= kCorrections; ++i) {
            const std::int64_t f = i * kSamples / (kCorrections + 1);
            corrections.push_back({f, {0.45, 0.55}, std::nullopt});
        }
        t.corrections = std::move(corrections);
        return t;
    }();
    return track;
}

const std::vector<std::int64_t>& queries() {
    static const std::vector<std::int64_t> frames = [] {
        std::mt19937_64 random(22);
        std::uniform_int_distribution<std::int64_t> pick(0, kSamples - 1);
        std::vector<std::int64_t> out(4096);
        for (auto& f : out)
            f = pick(random);
        return out;
    }();
    return frames;
}

void BM_TrackPosition(benchmark::State& state) {
    const RingTrack& track = longTrack();
    const auto& frames = queries();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(track.position(frames[i++ & 4095]));
    }
}
BENCHMARK(BM_TrackPosition);

// The reference: the frame found among the samples and the foot interpolated, nothing else.
void BM_PlainSampleSearch(benchmark::State& state) {
    const RingTrack& track = longTrack();
    const auto& frames = queries();
    std::size_t i = 0;
    for (auto _ : state) {
        const std::int64_t f = frames[i++ & 4095];
        const auto& s = track.samples;
        auto upper = std::lower_bound(s.begin(), s.end(), f,
                                      [](const RingTrackSample& x, std::int64_t v) { return x.frame < v; });
        Point p = upper->foot;
        if (upper->frame != f) {
            const auto& lower = *(upper - 1);
            const double t =
                static_cast<double>(f - lower.frame) / static_cast<double>(upper->frame - lower.frame);
            p = {lower.foot.x + t * (upper->foot.x - lower.foot.x),
                 lower.foot.y + t * (upper->foot.y - lower.foot.y)};
        }
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_PlainSampleSearch);

} // namespace

int main(int argc, char** argv) {
    return zb::bench::runAll(argc, argv, [](const zb::bench::Times& t) {
        zb::bench::printRatio("track-position-vs-search",
                              t.at("BM_TrackPosition") / t.at("BM_PlainSampleSearch"), "<=", 3);
    });
}
