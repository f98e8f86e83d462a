// The click cut-out and the refinement brush against decoding: a click on a player must answer
// within about a second of decoding (25 frames of 1080p on one thread), a click on grass, where
// every strategy fails, within two; twenty strokes on a 4K crop within one decoded frame, so the
// brush keeps up while the user paints. Each strategy's share of the click is printed apart. A
// real walker about 270 pixels tall in a 1080p picture (a person of the fixed-camera footage,
// support/PeopleFootage, enlarged) is clicked too: his box grows to his head and feet.

#include "BenchSupport.h"
#include "DecodeReference.h"

#include "render/RendererGeometry.h"
#include "repair/ClickPlayerCutout.h"
#include "repair/CutoutRepair.h"
#include "support/PeopleFootage.h"

#include <opencv2/imgproc.hpp>

#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

using namespace zb;

struct Scene {
    QImage frame;
    Point player; // a chest click, normalised canvas point
    Point grass;  // a click on bare grass
};

const Scene& scene() {
    static const Scene s = [] {
        test::SyntheticMatchOptions o;
        o.width = 1920;
        o.height = 1080;
        o.players = 6;
        test::SyntheticMatch match(o);
        Scene scene;
        scene.frame = match.frame(0);
        // The largest player wholly in the picture, clicked on the chest.
        QRectF best;
        QPointF feet;
        for (const auto& p : match.players(0))
            if (QRectF(scene.frame.rect()).contains(p.box) && p.box.height() > best.height()) {
                best = p.box;
                feet = p.feet;
            }
        scene.player = {feet.x() / o.width, (best.top() + 0.3 * best.height()) / o.height};
        // Grass: a point far from every player.
        double farthest = -1;
        for (int gy = 2; gy < 9; ++gy)
            for (int gx = 1; gx < 10; ++gx) {
                const QPointF at(o.width * gx / 10.0, o.height * gy / 10.0);
                double nearest = 1e9;
                for (const auto& p : match.players(0))
                    nearest = std::min(nearest,
                                       std::hypot(p.box.center().x() - at.x(), p.box.center().y() - at.y()));
                if (nearest > farthest) {
                    farthest = nearest;
                    scene.grass = {at.x() / o.width, at.y() / o.height};
                }
            }
        return scene;
    }();
    return s;
}

// A walker of the footage enlarged to about 270 pixels tall in a 1920 × 1080 picture of the plaza
// around him, and a chest click on him; none without the footage.
struct TallWalker {
    QImage frame;
    Point chest;
};
const std::optional<TallWalker>& tallWalker() {
    static const std::optional<TallWalker> walker = []() -> std::optional<TallWalker> {
        const test::PeopleFootage* f = test::PeopleFootage::shared();
        if (!f) return std::nullopt;
        const int n = 260;
        const cv::Point chest(499, 197);
        const cv::Mat bgr = test::bgrOf(f->frame(n));
        const cv::Rect him = cv::boundingRect(f->personMask(bgr, chest));
        if (him.height < 20) return std::nullopt;
        const double scale = 270.0 / him.height;
        const cv::Size window(int(std::lround(1920 / scale)), int(std::lround(1080 / scale)));
        if (window.width > bgr.cols || window.height > bgr.rows) return std::nullopt;
        const cv::Point origin(std::clamp(chest.x - window.width / 2, 0, bgr.cols - window.width),
                               std::clamp(chest.y - window.height / 2, 0, bgr.rows - window.height));
        cv::Mat large;
        cv::resize(bgr(cv::Rect(origin, window)), large, cv::Size(1920, 1080), 0, 0, cv::INTER_CUBIC);
        return TallWalker{test::imageOf(large), {(chest.x - origin.x) * 1920.0 / window.width / 1920,
                                                 (chest.y - origin.y) * 1080.0 / window.height / 1080}};
    }();
    return walker;
}

void BM_DecodeReference(benchmark::State& state) {
    bench::decodeReferenceClip(state);
}
BENCHMARK(BM_DecodeReference)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CutoutOnPlayer(benchmark::State& state) {
    const Scene& s = scene();
    CutoutMethod method{};
    for (auto _ : state)
        benchmark::DoNotOptimize(ClickPlayerCutout::make(s.frame, s.player, std::nullopt, 0.085,
                                                         ClickPlayerCutout::standardStrategies(), &method));
    state.SetLabel(std::string(cutoutMethodName(method)));
}
BENCHMARK(BM_CutoutOnPlayer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CutoutOnTallWalker(benchmark::State& state) {
    const auto& walker = tallWalker();
    if (!walker) {
        state.SkipWithError("the people footage is missing (scripts/setup installs Debian's opencv-doc)");
        return;
    }
    CutoutMethod method{};
    double height = 0;
    for (auto _ : state) {
        const Graphic g = ClickPlayerCutout::make(walker->frame, walker->chest, std::nullopt, 0.085,
                                                  ClickPlayerCutout::standardStrategies(), &method);
        height = std::abs(g.points[1].y - g.points[0].y) * 720;
        benchmark::DoNotOptimize(g);
    }
    state.SetLabel(std::string(cutoutMethodName(method)) + ", box " + std::to_string(int(height)) + " high");
}
BENCHMARK(BM_CutoutOnTallWalker)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CutoutOnGrass(benchmark::State& state) {
    const Scene& s = scene();
    CutoutMethod method{};
    for (auto _ : state)
        benchmark::DoNotOptimize(ClickPlayerCutout::make(s.frame, s.grass, std::nullopt, 0.085,
                                                         ClickPlayerCutout::standardStrategies(), &method));
    state.SetLabel(std::string(cutoutMethodName(method)));
}
BENCHMARK(BM_CutoutOnGrass)->Unit(benchmark::kMillisecond)->UseRealTime();

// One strategy alone on the clicked player's crop (arg: the strategy's index in the chain).
void BM_Strategy(benchmark::State& state) {
    const Scene& s = scene();
    // The crop and seed the click makes, through a chain that answers with nothing.
    QImage crop;
    Point seed;
    class Capture final : public ClickPlayerCutout::Strategy {
      public:
        Capture(QImage& crop, Point& seed) : crop_(crop), seed_(seed) {}
        CutoutMethod method() const override { return CutoutMethod::manual; }
        QImage cut(const QImage& c, Point p, const ClickPlayerCutout::Ground&) const override {
            crop_ = c;
            seed_ = p;
            throw std::runtime_error("captured");
        }

      private:
        QImage& crop_;
        Point& seed_;
    };
    ClickPlayerCutout::make(s.frame, s.player, std::nullopt, 0.085, {std::make_shared<Capture>(crop, seed)});
    const auto& strategy = ClickPlayerCutout::standardStrategies()[std::size_t(state.range(0))];
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(strategy->cut(crop, seed, {}));
        } catch (const std::exception&) {
        }
    }
    state.SetLabel(std::string(cutoutMethodName(strategy->method())));
}
BENCHMARK(BM_Strategy)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Twenty strokes of 500 points each over the crop of a click on a 4K frame (180 × 300 pixels).
void BM_CutoutRepairApply(benchmark::State& state) {
    const int w = 180, h = 300;
    QImage source(w, h, QImage::Format_ARGB32_Premultiplied);
    source.fill(QColor(200, 40, 40));
    QImage automatic(w, h, QImage::Format_ARGB32_Premultiplied);
    automatic.fill(QColor(0, 0, 200));
    std::vector<ProtectionStroke> strokes;
    for (int s = 0; s < 20; ++s) {
        ProtectionStroke stroke;
        stroke.width = 14;
        stroke.mode = s % 2 ? ProtectionStroke::Mode::restore : ProtectionStroke::Mode::erase;
        for (int i = 0; i < 500; ++i) {
            const double t = i / 499.0;
            stroke.points.push_back(
                {0.5 + 0.4 * std::cos(6.28 * t + s) * t, 0.5 + 0.45 * std::sin(6.28 * t + s) * t});
        }
        strokes.push_back(std::move(stroke));
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(CutoutRepair::apply(automatic, source, strokes));
}
BENCHMARK(BM_CutoutRepairApply)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The decode a click is measured against varies by half between runs on a busy machine: each
    // case is repeated five times, the repetitions of all cases interleaved in random order, and the
    // ratios taken between medians.
    return zb::bench::runAll(argc, argv, [](const zb::bench::Times& times) {
        const auto at = [&](const char* name) {
            const auto it = times.find(name);
            return it == times.end() ? std::nan("") : it->second;
        };
        const double second = at("BM_DecodeReference/real_time");
        const double frame = second / zb::bench::referenceFrames;
        const double player = at("BM_CutoutOnPlayer/real_time");
        zb::bench::printRatio("cutout-player-vs-decode-second", player / second, "<=", 1.1);
        zb::bench::printRatio("cutout-tall-walker-vs-decode-second",
                              at("BM_CutoutOnTallWalker/real_time") / second, "<=", 1.1);
        zb::bench::printRatio("cutout-grass-vs-decode-second", at("BM_CutoutOnGrass/real_time") / second,
                              "<=", 2);
        zb::bench::printRatio("cutout-repair-vs-decode-frame", at("BM_CutoutRepairApply/real_time") / frame,
                              "<=", 1);
        const char* names[] = {"recognize", "personMask", "localContrast"};
        for (int i = 0; i < 3; ++i)
            std::printf("info cutout-strategy-share %s %.3f\n", names[i],
                        at(("BM_Strategy/" + std::to_string(i) + "/real_time").c_str()) / player);
    }, {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true"});
}
