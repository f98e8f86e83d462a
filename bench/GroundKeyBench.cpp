// Keying runs on every frame of playback and export of a clip that keeps its players in front,
// next to the decode of that frame: the user's ground key (one picked colour and five) and the
// automatic pitch protection must each cost at most half of decoding the frame. Each side runs as
// it runs for the user, and the ratio is of the time each takes. The keying runs on two threads:
// this one shares a 1080p frame's rows with a free thread of Qt's pool, as in playback. The
// reference decodes a second of the same synthetic 1080p match, encoded once in memory with
// libx264 at its default settings, as playback decodes: on the decoding threads a playback
// decoder takes (one per core, up to four), four times over as one stream.
#include "BenchSupport.h"
#include "DecodeReference.h"

#include "platform/media/MovieDecoder.h"
#include "repair/AutomaticGroundProtection.h"
#include "repair/GroundKey.h"

#include "support/SyntheticMatch.h"

extern "C" {
#include <libavutil/log.h>
}

#include <opencv2/core.hpp>

#include <vector>

namespace {

constexpr int kClipFrames = 25;

const zb::test::SyntheticMatch& match() {
    static const zb::test::SyntheticMatch clip([] {
        zb::test::SyntheticMatchOptions o;
        o.width = 1920;
        o.height = 1080;
        o.panPerFrame = 3;
        o.stadiumShade = true;
        return o;
    }());
    return clip;
}

// Grass picked as a user picks it: sunlit and shaded, on and between the mowing stripes, and a
// player's shadow.
std::vector<zb::GroundKey::Color> picked(const QImage& frame, int count) {
    const QPointF at[] = {{0.8, 0.2}, {0.86, 0.2}, {0.05, 0.85}, {0.15, 0.85}, {0.6, 0.6}};
    std::vector<zb::GroundKey::Color> colours;
    for (int i = 0; i < count; ++i)
        colours.push_back(*zb::GroundKey::sample(frame, {at[i].x(), at[i].y()}));
    return colours;
}

constexpr int kRepeats = 4;

void BM_DecodeH264Frame(benchmark::State& state) {
    static const auto packets = zb::bench::encodeMatch(match(), kClipFrames);
    zb::bench::decodeBenchmark(state, packets, kClipFrames, zb::media::defaultDecodingThreads(), kRepeats);
    state.counters["threads"] = zb::media::defaultDecodingThreads();
}
BENCHMARK(BM_DecodeH264Frame)->Unit(benchmark::kMillisecond);

void BM_GroundKeyForeground(benchmark::State& state) {
    const QImage frame = match().frame(12);
    const auto colours = picked(frame, int(state.range(0)));
    for (auto _ : state) {
        QImage keyed = zb::GroundKey::foreground(frame, colours, 0.085, 0.045);
        benchmark::DoNotOptimize(keyed);
    }
}
BENCHMARK(BM_GroundKeyForeground)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_AutomaticForeground(benchmark::State& state) {
    const QImage frame = match().frame(12);
    for (auto _ : state) {
        auto layer = zb::GroundKey::automaticForeground(frame);
        benchmark::DoNotOptimize(layer);
    }
}
BENCHMARK(BM_AutomaticForeground)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    av_log_set_level(AV_LOG_ERROR);
    return zb::bench::runAll(argc, argv, [](const zb::bench::Times& t) {
        const double decodePerFrame = t.at("BM_DecodeH264Frame") / (kClipFrames * kRepeats);
        zb::bench::printRatio("ground-key-1-colour-vs-decode",
                              t.at("BM_GroundKeyForeground/1") / decodePerFrame, "<=", 0.5);
        zb::bench::printRatio("ground-key-5-colours-vs-decode",
                              t.at("BM_GroundKeyForeground/5") / decodePerFrame, "<=", 0.5);
        zb::bench::printRatio("automatic-foreground-vs-decode",
                              t.at("BM_AutomaticForeground") / decodePerFrame, "<=", 0.5);
    });
}
