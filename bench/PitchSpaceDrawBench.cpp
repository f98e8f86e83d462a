// Drawing a space that follows the pitch must cost little next to reading the frame under it:
// one pitch-anchored space (a quadrilateral with its track, striped fill, outline and the glow
// travelling around it) drawn into a 720p frame, over decoding one 1080p H.264 frame of a
// synthetic match on one thread (bench/DecodeReference.h).

#include "BenchSupport.h"
#include "DecodeReference.h"

#include "model/Model.h"
#include "render/OverlayDrawing.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QGuiApplication>
#include <QPainter>

namespace {

constexpr int kClipFrames = zb::bench::referenceFrames;

void BM_DecodeH264Frame(benchmark::State& state) {
    zb::bench::decodeReferenceClip(state);
}
BENCHMARK(BM_DecodeH264Frame)->Unit(benchmark::kMillisecond);

void BM_DrawAnchoredSpace(benchmark::State& state) {
    const std::vector<zb::Point> quad{{0.3, 0.45}, {0.68, 0.42}, {0.78, 0.8}, {0.22, 0.84}};
    zb::Graphic space;
    space.kind = zb::GraphicKind::space;
    space.points = quad;
    space.spaceShape = zb::SpaceShape::polygon;
    space.spaceGlowEnabled = true;
    zb::PitchSpaceTrack track;
    for (std::int64_t f = 0; f <= 250; f += 2) {
        std::vector<zb::Point> moved = quad;
        for (zb::Point& p : moved)
            p.x -= 0.0005 * double(f);
        track.samples.push_back({f, moved});
    }
    track.requestedEnd = 250;
    space.pitchTrack = track;
    zb::Segment clip;
    clip.endFrame = 251;
    QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(60, 130, 50));
    double time = 0;
    for (auto _ : state) {
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::Antialiasing);
        zb::OverlayDrawing::space(painter, space, clip, time);
        time += 0.04;
    }
    benchmark::DoNotOptimize(frame.constBits());
}
BENCHMARK(BM_DrawAnchoredSpace)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    return zb::bench::runAll(argc, argv, [](const zb::bench::Times& t) {
        const double decodePerFrame = t.at("BM_DecodeH264Frame") / kClipFrames;
        zb::bench::printRatio("pitch-space-draw-vs-decode", t.at("BM_DrawAnchoredSpace") / decodePerFrame,
                              "<=", 0.25);
    });
}
