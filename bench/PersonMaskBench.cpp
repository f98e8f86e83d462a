// The person mask runs on every frame of playback and export that protects players, next to the
// decode of that frame: it must cost at most half of decoding it. The reference decodes a second
// of the same synthetic match, encoded once in memory with libx264 at its default settings, and
// counts the average time per frame. Both sides run on one thread, so the ratio compares the CPU
// each needs, whatever the machine's core count.
#include "BenchSupport.h"
#include "DecodeReference.h"

#include "platform/vision/GrassKeySegmenter.h"

// The bench programs link the libraries only; the fixture's one source file is compiled in here.
#include "support/SyntheticMatch.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <opencv2/core.hpp>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kClipFrames = 25;

const zb::test::SyntheticMatch& match() {
    static const zb::test::SyntheticMatch clip([] {
        zb::test::SyntheticMatchOptions o;
        o.panPerFrame = 3;
        return o;
    }());
    return clip;
}

void BM_DecodeH264Frame(benchmark::State& state) {
    static const auto packets = zb::bench::encodeMatch(match(), kClipFrames);
    zb::bench::decodeBenchmark(state, packets, kClipFrames);
}
BENCHMARK(BM_DecodeH264Frame)->Unit(benchmark::kMillisecond);

void BM_PersonMask(benchmark::State& state) {
    const QImage frame = match().frame(12);
    zb::vision::GrassKeySegmenter segmenter;
    segmenter.mask(frame); // sizes the work buffers, as the first frame of a playback does
    for (auto _ : state) {
        QImage mask = segmenter.mask(frame);
        benchmark::DoNotOptimize(mask);
    }
}
BENCHMARK(BM_PersonMask)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    av_log_set_level(AV_LOG_ERROR);
    return zb::bench::runAll(argc, argv, [](const zb::bench::Times& t) {
        const double decodePerFrame = t.at("BM_DecodeH264Frame") / kClipFrames;
        zb::bench::printRatio("person-mask-vs-decode", t.at("BM_PersonMask") / decodePerFrame, "<=", 0.5);
    });
}
