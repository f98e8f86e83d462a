// The tactical markers are drawn by fragment shaders on the GL thread and read back into an
// image. A still marker on a freeze frame costs this once (the renderers cache per 1/30 s of
// material time); an animated one costs it on every frame, next to the composition of that frame.
// Each case renders one marker kind for the 1280×720 canvas with a new time step per iteration,
// so every iteration is a real draw plus readback (the arrows cover the canvas corner to corner,
// so their raster is about canvas-sized too). The tools markers shade only their neighbourhood
// of the canvas; the "WholeCanvas" cases shade all of it, to show what that saves.
//
// Reference: drawing a plain 1280×720 frame onto the 1280×720 canvas with QPainter, the least a
// frame of composition does. The ratios are reported, not enforced: the goal is that a freeze
// with a vision cone and a team fill keeps up with the project frame rate in the viewer, which
// the ratio of one uncached draw to one plain frame shows at a glance ("goal <= 1" means "as
// cheap as a plain frame"). On a machine without a GPU, Mesa's software renderer does the work.
//
// Needs a display with OpenGL (run under xvfb-run on headless machines); without a context the
// marker cases are skipped and only the reference runs.

#include "BenchSupport.h"

#include "model/Graphic.h"
#include "platform/gpu/GlThread.h"
#include "render/QVRArrow.h"
#include "render/QVRTools.h"

#include <QGuiApplication>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

QImage plainFrame() {
    QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < frame.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(frame.scanLine(y));
        for (int x = 0; x < frame.width(); ++x)
            row[x] = qRgb(40 + x % 60, 110 + y % 50, 40);
    }
    return frame;
}

void BM_PlainFrame(benchmark::State& state) {
    const QImage frame = plainFrame();
    QImage canvas(1280, 720, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&canvas);
        painter.drawImage(QRectF(0, 0, 1280, 720), frame);
        painter.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
BENCHMARK(BM_PlainFrame)->UseRealTime();

bool haveGl() {
    static const bool available = zb::gpu::GlThread::shared()->available();
    return available;
}

void toolsCase(benchmark::State& state, zb::GraphicKind kind, std::vector<QPointF> points,
               bool wholeCanvas = false) {
    if (!haveGl()) {
        state.SkipWithError("no GL context");
        return;
    }
    zb::QVRToolsRenderer renderer(zb::gpu::GlThread::shared(), {.wholeCanvas = wholeCanvas});
    zb::Graphic graphic;
    graphic.kind = kind;
    renderer.render(graphic, points, -1, 1); // compiles the program outside the timing
    int step = 0;
    for (auto _ : state) {
        const auto marker = renderer.render(graphic, points, step++ / 30.0, 1);
        if (!marker) {
            state.SkipWithError("no image");
            return;
        }
        benchmark::DoNotOptimize(marker->image.constBits());
    }
}

void arrowCase(benchmark::State& state, zb::ArrowStyle style) {
    if (!haveGl()) {
        state.SkipWithError("no GL context");
        return;
    }
    zb::QVRArrowRenderer renderer(zb::gpu::GlThread::shared());
    renderer.render({60, 660}, {1220, 60}, 1, style, -1, 1); // compiles the program outside the timing
    int step = 0;
    for (auto _ : state) {
        const auto arrow = renderer.render({60, 660}, {1220, 60}, 1, style, step++ / 30.0, 1);
        if (!arrow) {
            state.SkipWithError("no image");
            return;
        }
        benchmark::DoNotOptimize(arrow->image.constBits());
    }
}

const std::vector<QPointF> kPlayers{{300, 260}, {620, 420}, {980, 280}, {900, 600}, {380, 580}};

void BM_TeamFill(benchmark::State& state) {
    toolsCase(state, zb::GraphicKind::teamFill, kPlayers);
}
void BM_TeamRings(benchmark::State& state) {
    toolsCase(state, zb::GraphicKind::teamRings, kPlayers);
}
void BM_VisionCone(benchmark::State& state) {
    toolsCase(state, zb::GraphicKind::visionCone, {{400, 560}, {900, 330}});
}
void BM_LoftedArc(benchmark::State& state) {
    toolsCase(state, zb::GraphicKind::loftedArc, {{200, 620}, {1080, 520}});
}
void BM_TeamFillWholeCanvas(benchmark::State& state) {
    toolsCase(state, zb::GraphicKind::teamFill, kPlayers, true);
}
void BM_TeamRingsWholeCanvas(benchmark::State& state) {
    toolsCase(state, zb::GraphicKind::teamRings, kPlayers, true);
}
void BM_VisionConeWholeCanvas(benchmark::State& state) {
    toolsCase(state, zb::GraphicKind::visionCone, {{400, 560}, {900, 330}}, true);
}
void BM_LoftedArcWholeCanvas(benchmark::State& state) {
    toolsCase(state, zb::GraphicKind::loftedArc, {{200, 620}, {1080, 520}}, true);
}
void BM_ArrowExtruded(benchmark::State& state) {
    arrowCase(state, zb::ArrowStyle::extruded);
}
void BM_ArrowInset(benchmark::State& state) {
    arrowCase(state, zb::ArrowStyle::inset);
}
BENCHMARK(BM_TeamFill)->UseRealTime();
BENCHMARK(BM_TeamRings)->UseRealTime();
BENCHMARK(BM_VisionCone)->UseRealTime();
BENCHMARK(BM_LoftedArc)->UseRealTime();
BENCHMARK(BM_TeamFillWholeCanvas)->UseRealTime();
BENCHMARK(BM_TeamRingsWholeCanvas)->UseRealTime();
BENCHMARK(BM_VisionConeWholeCanvas)->UseRealTime();
BENCHMARK(BM_LoftedArcWholeCanvas)->UseRealTime();
BENCHMARK(BM_ArrowExtruded)->UseRealTime();
BENCHMARK(BM_ArrowInset)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // Without any display the GUI application could not start at all; the offscreen platform
    // starts and simply has no GL, which the marker cases report.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (!haveGl()) std::printf("qvr-marker: no OpenGL context on this display; marker cases skipped\n");

    return zb::bench::runAll(argc, argv, [](const zb::bench::Times& times) {
        const auto plain = times.find("BM_PlainFrame/real_time");
        if (plain == times.end()) return;
        const std::pair<const char*, const char*> kinds[] = {
            {"BM_TeamFill/real_time", "qvr-team-fill-vs-plain-frame"},
            {"BM_TeamRings/real_time", "qvr-team-rings-vs-plain-frame"},
            {"BM_VisionCone/real_time", "qvr-vision-cone-vs-plain-frame"},
            {"BM_LoftedArc/real_time", "qvr-lofted-arc-vs-plain-frame"},
            {"BM_ArrowExtruded/real_time", "qvr-arrow-extruded-vs-plain-frame"},
            {"BM_ArrowInset/real_time", "qvr-arrow-inset-vs-plain-frame"},
        };
        for (const auto& [bench, ratio] : kinds)
            if (auto found = times.find(bench); found != times.end())
                zb::bench::printRatio(ratio, found->second / plain->second, "<=", 1);
    });
}
