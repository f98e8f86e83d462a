// Anchoring to a recorded pitch and extending an anchored band.
// anchor-vs-decode: `applyRecordedPitch` of an ellipse space on a clip whose pitch was recorded
// for 60 s sampled every 2 frames (it runs on the main thread), over decoding one 1080p H.264
// frame on one thread (bench/DecodeReference.h).
// pitch-extend-realtime: a band extended 4 s backwards on a 1080p 25 fps clip (a camera that pans
// over textured grass, players running across), seconds analysed per second of wall time.

#include "BenchSupport.h"
#include "DecodeReference.h"
#include "PanningClip.h"

#include "pitch/PitchSpaceEditing.h"
#include "pitch/PitchSpaceTracker.h"
#include "pitch/PitchTimelineEditing.h"
#include "store/EditorStore.h"
#include "store/StoreTestSupport.h"
#include "support/ProjectFixtures.h"
#include "support/SyntheticMatch.h"
#include "support/TestMovies.h"
#include "support/TimelineFixtures.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QGuiApplication>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kClipFrames = zb::bench::referenceFrames;
constexpr double kFps = 25;
constexpr int kExtendFrames = 4 * 25;

const std::vector<zb::Point> kQuad{{0.33, 0.42}, {0.67, 0.4}, {0.72, 0.78}, {0.28, 0.8}};

void BM_DecodeH264Frame(benchmark::State& state) {
    zb::bench::decodeReferenceClip(state);
}
BENCHMARK(BM_DecodeH264Frame)->Unit(benchmark::kMillisecond);

struct AnchorBench {
    zb::test::StoreFixture fixture;
    std::unique_ptr<zb::EditorStore> store = fixture.make();
    zb::Project project;
    zb::Uuid spaceID;

    AnchorBench() {
        const std::int64_t frames = 60 * 25 + 1;
        zb::Media m = zb::test::medium(kFps, frames);
        m.path.reset();
        project = zb::test::timeline({m}, {zb::test::videoClip(m, 0, frames)});
        zb::PitchSpaceTrack recording{.requestedEnd = frames - 1};
        for (std::int64_t f = 0; f < frames; f += 2) {
            const double t = double(f) / double(frames);
            std::vector<zb::Point> moved;
            for (const zb::Point& p : kQuad)
                moved.push_back({p.x - 0.3 * t + 0.02 * t * p.y, p.y + 0.05 * t * p.x});
            recording.samples.push_back({f, moved});
        }
        project.segments[0].pitchRecording = recording;
        zb::Graphic space = zb::test::graphic(zb::GraphicKind::space);
        space.spaceShape = zb::SpaceShape::ellipse;
        space.points = {{0.4, 0.5}, {0.6, 0.7}};
        spaceID = space.id;
        project.segments[0].graphics.push_back(space);
        store->setShowingProjectStart(false);
    }
    // Every run starts from the same document, the playhead on the recording's first frame.
    zb::EditorStore& fresh() {
        store->project = project;
        store->normalize();
        store->choose(0);
        store->localTime = 0;
        store->setSelectedGraphic(spaceID);
        store->undoStack.clear();
        return *store;
    }
};

AnchorBench& anchorBench() {
    static AnchorBench* b = new AnchorBench; // never destroyed: it must not outlive the application
    return *b;
}

void BM_ApplyRecordedPitch(benchmark::State& state) {
    zb::EditorStore* store = nullptr;
    for (auto _ : state) {
        state.PauseTiming();
        store = &anchorBench().fresh();
        state.ResumeTiming();
        zb::applyRecordedPitch(*store);
    }
    // Checked once, in place, outside the timing: the user waits for the command, not for a copy
    // of the anchored space.
    const auto at = store ? store->selectedGraphicLocation() : std::nullopt;
    if (!at || !store->project.segments[at->segmentIndex].graphics[at->graphicIndex].pitchTrack)
        state.SkipWithError("nothing was anchored");
}
BENCHMARK(BM_ApplyRecordedPitch)->Unit(benchmark::kMillisecond);

using zb::bench::PanningClip;

const PanningClip& panningClip() {
    static const auto made = zb::bench::makePanningClip(kExtendFrames + 26, kFps);
    return *made;
}

double gExtendSeconds = 0;

// The band recorded over the last second is extended to the clip's start: 4 s analysed backwards.
void BM_PitchExtendBackward1080p(benchmark::State& state) {
    const PanningClip& c = panningClip();
    const std::int64_t first = kExtendFrames;
    const std::int64_t last = c.media.frameCount - 1;
    const zb::PitchSpaceTrack band{.samples = {{first, kQuad}, {last, kQuad}}, .requestedEnd = last};
    for (auto _ : state) {
        zb::RingTrackingJob job;
        const auto t = Clock::now();
        const auto extended = zb::PitchTimelineEditing::resolved(
            band, {0, last}, c.media, job,
            [](const zb::Media& m, std::int64_t start, std::int64_t end, const std::vector<zb::Point>& points,
               zb::RingTrackingJob& j, const zb::EditorStore::AnalysisProgress& progress) {
                return zb::PitchSpaceTracker::run(m, start, end, points, j, progress);
            },
            nullptr);
        gExtendSeconds = std::chrono::duration<double>(Clock::now() - t).count();
        benchmark::DoNotOptimize(extended);
    }
}
BENCHMARK(BM_PitchExtendBackward1080p)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    return zb::bench::runAll(argc, argv, [](const zb::bench::Times& t) {
        if (t.contains("BM_DecodeH264Frame") && t.contains("BM_ApplyRecordedPitch")) {
            const double decodePerFrame = t.at("BM_DecodeH264Frame") / kClipFrames;
            zb::bench::printRatio("anchor-vs-decode", t.at("BM_ApplyRecordedPitch") / decodePerFrame,
                                  "<=", 0.25);
        }
        if (gExtendSeconds > 0)
            zb::bench::printRatio("pitch-extend-realtime", (kExtendFrames / kFps) / gExtendSeconds, ">=", 3);
    });
}
