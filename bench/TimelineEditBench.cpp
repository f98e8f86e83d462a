// Timeline edits must stay instant on a full match: deleting, reordering and pasting a 20-item
// selection on a project of 500 clips with 2,000 tracked material bands, each against one JSON
// encode of that project.
#include "BenchSupport.h"

#include "model/JsonCodec.h"
#include "store/EditorStore.h"
#include "store/StoreTestSupport.h"
#include "support/ProjectFixtures.h"
#include "support/TimelineFixtures.h"
#include "timeline/TimelineClipboardPayload.h"
#include "timeline/TimelineEditing.h"

#include <QCoreApplication>

namespace {

using zb::TimelineSelectionID;

constexpr int kClips = 500;
constexpr int kBandsPerClip = 4;
constexpr int kSamples = 150; // 5 s of tracking at 30 fps

zb::Project match() {
    zb::Project p = zb::Project::makeNew();
    for (int i = 0; i < 5; ++i)
        p.media.push_back(zb::test::footage(30, 200'000, "/footage/half" + std::to_string(i) + ".mp4"));
    for (int i = 0; i < kClips; ++i) {
        zb::Segment s = zb::test::videoClip(p.media[static_cast<std::size_t>(i % 5)], i * 300, i * 300 + 300);
        s.hold = 5;
        for (int b = 0; b < kBandsPerClip; ++b) {
            zb::RingTrack t;
            for (int f = 0; f < kSamples; ++f) {
                const double x = 0.2 + 0.004 * f;
                t.samples.push_back(
                    {s.startFrame + 20 * b + f, {x, 0.6}, zb::NormalizedRect{x - 0.02, 0.3, 0.04, 0.1}});
            }
            t.requestedEnd = t.samples.back().frame;
            s.graphics.push_back(zb::test::trackedGraphic(zb::GraphicKind::ring, t));
        }
        p.segments.push_back(std::move(s));
    }
    p.validate();
    return p;
}

struct Bench {
    zb::test::StoreFixture fixture;
    std::shared_ptr<zb::test::FakePasteboard> pasteboard = std::make_shared<zb::test::FakePasteboard>();
    std::unique_ptr<zb::EditorStore> store;
    zb::Project project = match();

    Bench() {
        fixture.pasteboard = pasteboard;
        store = fixture.make();
        store->setShowingProjectStart(false);
    }
    // Clips and bands spread over the match: every 25th clip and a band of the clip after it.
    std::set<TimelineSelectionID> selection() const {
        std::set<TimelineSelectionID> items;
        for (int i = 0; i < kClips && items.size() < 20; i += 25) {
            const zb::Segment& s = project.segments[static_cast<std::size_t>(i)];
            const zb::Segment& next = project.segments[static_cast<std::size_t>(i + 1)];
            items.insert(TimelineSelectionID::segment(s.id));
            items.insert(TimelineSelectionID::graphic(next.id, next.graphics[1].id));
        }
        return items;
    }
    // Puts the match back as it was, with the selection made, outside the timed part.
    void reset(benchmark::State& state, const std::set<TimelineSelectionID>& items) {
        state.PauseTiming();
        store->project = project;
        store->normalize();
        store->undoStack.clear();
        store->timelineSelection = items;
        state.ResumeTiming();
    }
};

// Kept for the whole run and never destroyed: it must not outlive the application object.
Bench& bench() {
    static Bench* b = new Bench;
    return *b;
}

void BM_DeleteSelection(benchmark::State& state) {
    Bench& b = bench();
    const auto items = b.selection();
    for (auto _ : state) {
        b.reset(state, items);
        zb::deleteTimelineSelection(*b.store);
    }
}
BENCHMARK(BM_DeleteSelection)->Unit(benchmark::kMillisecond);

void BM_ReorderSelection(benchmark::State& state) {
    Bench& b = bench();
    const auto items = b.selection();
    for (auto _ : state) {
        b.reset(state, items);
        zb::reorderTimelineSelection(*b.store, kClips / 2);
    }
}
BENCHMARK(BM_ReorderSelection)->Unit(benchmark::kMillisecond);

void BM_PasteSelection(benchmark::State& state) {
    Bench& b = bench();
    // Twenty whole clips copied from the match, pasted through the clipboard into its middle.
    std::set<TimelineSelectionID> clips;
    for (int i = 0; i < 20; ++i)
        clips.insert(TimelineSelectionID::segment(b.project.segments[static_cast<std::size_t>(i * 25)].id));
    b.pasteboard->setData(zb::TimelineClipboardPayload::capture(b.project, clips)->encoded(),
                          zb::timelinePasteboardType);
    for (auto _ : state) {
        b.reset(state, {});
        b.store->choose(kClips / 2);
        b.store->localTime = 3;
        zb::pasteTimelineSelection(*b.store, *b.pasteboard);
    }
    if (b.store->project.segments.size() != kClips + 21) state.SkipWithError("the paste did not happen");
}
BENCHMARK(BM_PasteSelection)->Unit(benchmark::kMillisecond);

void BM_EncodeProject(benchmark::State& state) {
    const zb::Project& p = bench().project;
    for (auto _ : state) {
        zb::Json j;
        toJson(j, p);
        benchmark::DoNotOptimize(zb::json::dumpCompact(j));
    }
}
BENCHMARK(BM_EncodeProject)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return zb::bench::runAll(argc, argv, [](const zb::bench::Times& t) {
        const double encode = t.at("BM_EncodeProject");
        zb::bench::printRatio("timeline-delete-vs-encode", t.at("BM_DeleteSelection") / encode, "<=", 0.1);
        zb::bench::printRatio("timeline-reorder-vs-encode", t.at("BM_ReorderSelection") / encode, "<=", 0.1);
        zb::bench::printRatio("timeline-paste-vs-encode", t.at("BM_PasteSelection") / encode, "<=", 0.1);
    });
}
