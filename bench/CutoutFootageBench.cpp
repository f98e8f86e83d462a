// The click cut-out on real footage of people: OpenCV's sample clip of pedestrians crossing a
// plaza of grey tarmac and grass, filmed by a fixed camera (vtest.avi, 768 × 576, installed by
// Debian's opencv-doc package, which scripts/setup installs; another path in ZB_PEOPLE_FOOTAGE).
//
// Each person's mask comes from the fixed camera (support/PeopleFootage): the frame against the
// median of every tenth frame, cleaned of the tape and the cones, each case checked by eye. The
// score is the overlap of the
// cut-out (alpha above one half) with the mask inside the cut-out's crop; the goal is a median
// of 0.8. The timed case is one click on the footage.

#include "BenchSupport.h"

#include "ghost/PlayerSprites.h"
#include "render/FrameReader.h"
#include "render/RendererGeometry.h"
#include "render/SourceMovie.h"
#include "repair/ClickPlayerCutout.h"
#include "repair/StoredPng.h"
#include "support/PeopleFootage.h"

#include <QGuiApplication>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

namespace {

using namespace zb;

namespace people = zb::test::PeopleFootage;
using people::Case;

struct Scored {
    double iou = 0;
    CutoutMethod method = CutoutMethod::manual;
};

Scored score(const people::Footage& f, const Case& c) {
    const QImage image = f.frame(c.frame);
    const QRectF fit = Renderer::fit(image, Renderer::canvasRect);
    const Point click{(fit.left() + (c.x + 0.5) / image.width() * fit.width()) / Renderer::canvasWidth,
                      (fit.top() + (c.y + 0.5) / image.height() * fit.height()) / Renderer::canvasHeight};
    Scored s;
    const Graphic g = ClickPlayerCutout::make(image, click, std::nullopt, 0.085,
                                              ClickPlayerCutout::standardStrategies(), &s.method);
    const auto cut = g.playerCutoutPNG ? StoredPng::decode(*g.playerCutoutPNG) : std::nullopt;
    const QRect crop = PlayerMovement::sourcePixels(g, image);
    if (!cut || cut->size() != crop.size()) return s;
    const cv::Mat truth = people::personMask(people::bgrOf(image), f.background, {c.x, c.y});
    int both = 0, either = 0;
    for (int y = 0; y < crop.height(); ++y)
        for (int x = 0; x < crop.width(); ++x) {
            const bool kept = qAlpha(cut->pixel(x, y)) > 127;
            const bool person = truth.at<std::uint8_t>(crop.y() + y, crop.x() + x) != 0;
            both += kept && person;
            either += kept || person;
        }
    s.iou = either ? double(both) / either : 1;
    return s;
}

void BM_CutoutOnFootage(benchmark::State& state) {
    const Case& c = people::checkedCases().front();
    const QImage image = people::footage()->frame(c.frame);
    const QRectF fit = Renderer::fit(image, Renderer::canvasRect);
    const Point click{(fit.left() + c.x / double(image.width()) * fit.width()) / Renderer::canvasWidth,
                      (fit.top() + c.y / double(image.height()) * fit.height()) / Renderer::canvasHeight};
    for (auto _ : state)
        benchmark::DoNotOptimize(ClickPlayerCutout::make(image, click, std::nullopt, 0.085));
}
BENCHMARK(BM_CutoutOnFootage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (!people::footage()) {
        std::fprintf(stderr, "cutout-footage: %s is missing (scripts/setup installs Debian's opencv-doc)\n",
                     people::path());
        return 1;
    }
    return zb::bench::runAll(argc, argv, [](const zb::bench::Times&) {
        std::vector<double> scores;
        for (const Case& c : people::checkedCases()) {
            const Scored s = score(*people::footage(), c);
            std::printf("info cutout-footage frame %3d at %3d,%3d IoU %.3f %s\n", c.frame, c.x, c.y, s.iou,
                        std::string(cutoutMethodName(s.method)).c_str());
            scores.push_back(s.iou);
        }
        std::ranges::sort(scores);
        const std::size_t n = scores.size();
        const double median = n % 2 ? scores[n / 2] : (scores[n / 2 - 1] + scores[n / 2]) / 2;
        zb::bench::printRatio("cutout-footage-median-iou", median, ">=", 0.8);
    });
}
