// The memory the undo history holds as the user edits, counted in bytes the process has
// allocated (glibc's in-use count: the history's own snapshots, and whatever the inspector and
// the preview take along the way):
// - 80 small edits (markers and material changes across the timeline) of a project of 300 clips
//   and 1,000 materials, against the memory of that project once decoded;
// - 80 slider steps on one material, with the inspector shown, in a project that also holds a
//   72-point space anchored over an hour of 25 fps footage, against the same steps without it.
// The timed cases show what one such slider step costs with and without the anchored space.

#include "BenchSupport.h"
#include "LargeProject.h"

#include "canvas/CanvasTestSupport.h"
#include "inspector/InspectorColumn.h"
#include "inspector/SectionControls.h"
#include "support/ProjectFixtures.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

namespace {

using namespace zb;

using bench::kClips;
using bench::largeProjectText;
constexpr int kEdits = 80;
constexpr double kSpaceFps = 25;
constexpr std::int64_t kSpaceFrames = 3600 * 25; // an hour
constexpr std::int64_t kSpaceSampleStep = 4;     // the tracker's analysed frames
constexpr int kSpacePoints = 72;

// The posted preview renders hold copies of the clip; the store tests never run them.
void dropPreviewJobs(test::CanvasFixture& f) {
    f.fixture.worker->jobs.clear();
}

// ---------------------------------------------------------------- 300 clips, 1,000 materials

// The allocations 80 small edits of the project opened from its file add, against those of the
// decoded project.
double eightyEditsVsProject() {
    test::CanvasFixture f;
    EditorStore& store = *f.store;
    const std::string text = largeProjectText();
    double project = 0;
    {
        const double beforeDecoding = bench::allocatedBytes();
        const Project decoded = Project::fromJsonText(text);
        project = bench::allocatedBytes() - beforeDecoding;
    }
    QTemporaryDir folder;
    const std::filesystem::path file = std::filesystem::path(folder.path().toStdString()) / "season.json";
    std::ofstream(file, std::ios::binary) << text;
    store.loadProject(file);
    // Read in the background while the store is busy.
    while (store.projectBusy())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (store.error) std::fprintf(stderr, "%s\n", store.error->c_str());
    dropPreviewJobs(f);

    const double before = bench::allocatedBytes();
    for (int i = 0; i < kEdits; ++i) {
        const int clip = (i * 37) % kClips;
        store.choose(clip);
        if (i % 2 == 0) {
            store.localTime = 0.5 + 0.01 * i;
            store.mark();
        } else {
            store.setSelectedGraphic(store.segment()->graphics.front().id);
            store.editGraphic([](Graphic& g) { g.size += 0.25; });
        }
        dropPreviewJobs(f);
    }
    const double history = bench::allocatedBytes() - before;
    std::printf("300 clips, 1,000 materials: project.json %.0f KB, decoded %.2f MB; 80 edits add %.2f MB "
                "(%zu undo steps)\n",
                double(text.size()) / 1e3, project / 1e6, history / 1e6, store.undoStack.size());
    return history / project;
}

// ---------------------------------------------------------------- an hour-long anchored space

Graphic hourLongSpace() {
    std::vector<Point> outline;
    for (int i = 0; i < kSpacePoints; ++i) {
        const double a = 2 * std::numbers::pi * i / kSpacePoints;
        outline.push_back({0.5 + 0.2 * std::cos(a), 0.6 + 0.1 * std::sin(a)});
    }
    std::vector<PitchSpaceSample> samples;
    for (std::int64_t f = 0; f < kSpaceFrames; f += kSpaceSampleStep) {
        std::vector<Point> moved = outline;
        for (Point& p : moved)
            p.x += 0.05 * std::sin(double(f) / 500);
        samples.push_back({f, std::move(moved)});
    }
    Graphic g = Graphic::newMaterial(GraphicKind::space);
    g.points = outline;
    g.spaceShape = SpaceShape::polygon;
    g.pitchTrack =
        PitchSpaceTrack{.samples = std::move(samples), .requestedEnd = kSpaceFrames - 1, .lost = false};
    return g;
}

// A video clip of an hour with a name material selected in the inspector, and the space or not.
struct SliderSteps {
    test::CanvasFixture f;
    EditorStore& store = *f.store;
    std::unique_ptr<InspectorColumn> page;
    SectionSlider* slider = nullptr;
    int step = 0;

    explicit SliderSteps(bool withSpace) {
        Media m = test::CanvasFixture::generated();
        m.fps = kSpaceFps;
        m.frameCount = kSpaceFrames;
        Segment clip = test::videoClip(m, 0, kSpaceFrames);
        clip.hold = 5;
        if (withSpace) clip.graphics.push_back(hourLongSpace());
        Graphic name = test::graphic(GraphicKind::name);
        clip.graphics.push_back(name);
        f.open(test::timeline({m}, {clip}));
        store.localTime = 1;
        store.setSelectedGraphic(name.id);
        page = std::make_unique<InspectorColumn>(store, materialPanelRows());
        page->resize(260, 1400);
        page->show();
        QCoreApplication::processEvents();
        slider = page->findChild<SectionSlider*>("nameLift");
        dropPreviewJobs(f);
    }

    // One value of the slider: one undo step, the store's signal and the inspector's update.
    void move() {
        slider->setValue(slider->value() + (step++ % 2 == 0 ? 1 : -1));
        store.markChanged();
        QCoreApplication::processEvents();
        dropPreviewJobs(f);
    }

    double eightyStepsAdd() {
        const double before = bench::allocatedBytes();
        for (int i = 0; i < kEdits; ++i)
            move();
        return bench::allocatedBytes() - before;
    }
};

double sliderStepsWithLongSpaceVsWithout() {
    const double without = SliderSteps(false).eightyStepsAdd();
    const double with = SliderSteps(true).eightyStepsAdd();
    std::printf("80 slider steps add %.2f MB, %.2f MB with an hour-long anchored space\n", without / 1e6,
                with / 1e6);
    return with / without;
}

void sliderStep(benchmark::State& state, bool withSpace) {
    SliderSteps steps(withSpace);
    for (auto _ : state) {
        steps.move();
        benchmark::DoNotOptimize(steps.store.undoStack.size());
    }
}

void BM_SliderStep(benchmark::State& state) {
    sliderStep(state, false);
}
BENCHMARK(BM_SliderStep)->Unit(benchmark::kMillisecond);

void BM_SliderStepWithHourLongSpace(benchmark::State& state) {
    sliderStep(state, true);
}
BENCHMARK(BM_SliderStepWithHourLongSpace)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double edits = eightyEditsVsProject();
    const double space = sliderStepsWithLongSpaceVsWithout();
    return zb::bench::runAll(argc, argv, [edits, space](const zb::bench::Times&) {
        zb::bench::printRatio("undo-memory-80-edits-vs-project", edits, "<=", 0.5);
        zb::bench::printRatio("undo-memory-long-anchored-space", space, "<=", 1.2);
    });
}
