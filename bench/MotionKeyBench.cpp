// Every drawn frame of a ring or motion movie is green-keyed, next to the decode of the video
// frame under it: one keyed 960 × 540 motion frame must cost at most half of decoding one 1080p
// frame. The reference decodes a second of the synthetic match, encoded once in memory with
// libx264 at its default settings; both sides run on one thread.
#include "BenchSupport.h"
#include "DecodeReference.h"

#include "rings/MotionAssets.h"

// The bench programs link the libraries only; the fixture's one source file is compiled in here.
#include "support/SyntheticMatch.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QPainter>

namespace {

constexpr int kClipFrames = zb::bench::referenceFrames;

// A ring on a green screen, as a ring movie frame reaches the keying.
QImage ringFrame() {
    QImage frame(960, 540, QImage::Format_RGB32);
    frame.fill(QColor(0, 190, 40));
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 140, 30), 28));
    p.drawEllipse(QRectF(80, 150, 800, 260));
    return frame;
}

void BM_DecodeH264Frame(benchmark::State& state) {
    zb::bench::decodeReferenceClip(state);
}
BENCHMARK(BM_DecodeH264Frame)->Unit(benchmark::kMillisecond);

void BM_KeyMotionFrame(benchmark::State& state) {
    const QImage frame = ringFrame();
    for (auto _ : state) {
        zb::KeyedFrame keyed = zb::MotionAssets::key(frame, true);
        benchmark::DoNotOptimize(keyed);
    }
}
BENCHMARK(BM_KeyMotionFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);
    return zb::bench::runAll(argc, argv, [](const zb::bench::Times& t) {
        const double decodePerFrame = t.at("BM_DecodeH264Frame") / kClipFrames;
        zb::bench::printRatio("motion-key-vs-decode", t.at("BM_KeyMotionFrame") / decodePerFrame, "<=", 0.5);
    });
}
