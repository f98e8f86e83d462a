// One step of a pitch-cover corner drag on a 1080p freeze, as the coach drags it on the viewer:
// the store's drag update writes the new cover, the preview refresh makes the cover's picture
// (a miss: every step is another cover) and the repair composition on the preview worker, the
// result is published on the main thread and the viewer composes the frame at 1920 × 1080. The
// cover follows the pointer only while a step costs a few decodes: goal ≤ 3 × one 1080p decode.
//
// The freeze is frame 2 of a short 1080p synthetic match written to a movie file, read through
// the store's own preview reader and renderer with players in front on (as every imported clip
// has it); the frame, the players' cut-out and the sprite are cached from the first step on, as
// they are while the user drags on a still frame.
#include "BenchSupport.h"
#include "DecodeReference.h"

#include "canvas/CanvasDrag.h"
#include "render/Renderer.h"
#include "repair/PitchCoverGeometry.h"
#include "repair/PlayerPitchCoverEditing.h"
#include "store/EditorStore.h"
#include "store/StoreTestSupport.h"
#include "support/SyntheticMatch.h"
#include "support/TestMovies.h"
#include "support/TimelineFixtures.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cstdio>

namespace {

constexpr std::int64_t kFrame = 2;

struct Drag {
    QTemporaryDir folder;
    zb::test::StoreFixture fixture;
    std::unique_ptr<zb::EditorStore> store;
    QImage target{1920, 1080, QImage::Format_ARGB32_Premultiplied};
    zb::Point corner;

    Drag() {
        zb::test::SyntheticMatchOptions o;
        o.width = 1920;
        o.height = 1080;
        o.frameCount = 5;
        const zb::test::SyntheticMatch match(o);
        const std::string path = (folder.path() + "/match.mp4").toStdString();
        {
            zb::test::TestMovieOptions movie;
            movie.width = 1920;
            movie.height = 1080;
            movie.frames = o.frameCount;
            zb::test::TestMovieWriter writer(path, movie);
            for (int i = 0; i < o.frameCount; ++i)
                writer.add(match.frame(i));
        }
        store = fixture.make();
        const zb::Media m = zb::test::footage(25, o.frameCount, path);
        store->project = zb::test::withHolds(zb::test::timeline({m}, {zb::test::freezeClip(m, kFrame, 5)}));
        store->setShowingProjectStart(false);
        store->normalize();
        // The erased player: the first of the synthetic crowd, his box from the match itself.
        const QRectF box = match.players(int(kFrame))[0].box;
        zb::Graphic erase = zb::Graphic::make(zb::GraphicKind::playerErase, 1);
        erase.points = {{box.left() / 1920, box.top() / 1080},
                        {box.right() / 1920, box.bottom() / 1080},
                        {box.center().x() / 1920, box.center().y() / 1080}};
        erase.eraseOriginal = true;
        store->project.segments[0].graphics = {erase};
        store->setSelected(0);
        store->setSelectedGraphic(erase.id);
        settle();
        // A cover cut from open ground beside the player, then adjusted.
        zb::beginPitchCoverCrop(*store);
        zb::pickPitchCoverCorner(*store, {0.05, 0.80});
        zb::pickPitchCoverCorner(*store, {0.12, 0.95});
        settle();
        corner = zb::PitchCoverGeometry::corners(*store->graphic()->pitchCover)[2];
        zb::beginGraphicDrag(*store, corner, QSizeF(1280, 720), std::nullopt, false);
    }

    // Runs the posted renders and delivers them, as the preview worker and the event loop do.
    void settle() {
        for (int round = 0; round < 4; ++round) {
            auto jobs = std::move(fixture.worker->jobs);
            fixture.worker->jobs.clear();
            for (auto& job : jobs)
                job();
            QCoreApplication::processEvents();
        }
    }

    // The viewer's picture of the published preview.
    void compose() {
        const zb::EditorStore& s = *store;
        zb::Renderer::FrameInputs in;
        in.localTime = 1;
        in.animationTime = 1;
        in.sourceFrame = kFrame;
        in.sourceFPS = 25;
        in.base = s.base ? &*s.base : nullptr;
        in.foreground = s.foreground ? &*s.foreground : nullptr;
        in.sprites = &s.sprites;
        in.repairs = &s.playerRepairs;
        in.editingRepair = s.selectedGraphic();
        QPainter painter(&target);
        zb::Renderer::draw(painter, QSizeF(1920, 1080), *s.segment(), in);
    }
};

void BM_Decode1080Frame(benchmark::State& state) {
    zb::bench::decodeReferenceClip(state);
}
BENCHMARK(BM_Decode1080Frame)->Unit(benchmark::kMillisecond);

void BM_PitchCoverDragStep1080(benchmark::State& state) {
    static Drag drag;
    int step = 0;
    std::size_t published = 0;
    for (auto _ : state) {
        // Back and forth over 40 canvas pixels: every step is a cover not seen before the drag.
        ++step;
        const double offset = (step % 400) * 0.1 / 1280 + 0.0001 * (step / 400 % 7);
        zb::updateGraphicDrag(*drag.store, {drag.corner.x + offset, drag.corner.y + offset});
        drag.settle();
        drag.compose();
        published += drag.store->playerRepairs.size();
        benchmark::DoNotOptimize(drag.target.constBits());
    }
    if (published == 0) state.SkipWithError("no cover was published");
    state.counters["repairs"] = double(published) / double(state.iterations());
}
BENCHMARK(BM_PitchCoverDragStep1080)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    const auto ratios = [](const zb::bench::Times& t) {
        if (!t.contains("BM_Decode1080Frame") || !t.contains("BM_PitchCoverDragStep1080")) return;
        const double decode = t.at("BM_Decode1080Frame") / zb::bench::referenceFrames;
        zb::bench::printRatio("pitch-cover-drag-step-vs-decode", t.at("BM_PitchCoverDragStep1080") / decode,
                              "<=", 3);
    };
    // The store takes its renders back on the main thread, so the cases run there. Qt's raster
    // engine would hand large fills to the global thread pool; with one pool thread they run one
    // after the other, as on the single thread the decode uses.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    const int result = zb::bench::runAll(
        argc, argv, ratios, {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true"});
    return result;
}
