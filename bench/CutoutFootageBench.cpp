// The click cut-out on real footage of people (support/PeopleFootage: a fixed camera over
// pedestrians on tarmac and grass, each person what differs from the empty ground, cleaned of the
// tape and the cones, and of his cast shadow, which the cut-out is not to take). The clip is
// installed by scripts/setup (Debian's opencv-doc); without it the bench fails.
//
// The cases: the chest clicks checked by eye and the people standing alone found by background
// subtraction, each at full size and as a smaller picture inside the canvas (half size, 30 to 50
// canvas units tall). Two figures: the overlap of the cut-out (alpha above one half) with the
// truth inside the cut-out's crop, and the share of the truth's lowest 15 % (his feet and shins)
// the cut-out covers, wherever they are: feet below the box count as lost. The timed case is one
// click on the footage. ZB_CUTOUT_LOOK names a folder to write each case's pictures to,
// ZB_CUTOUT_ONLY a part of the names of the cases to run.

#include "BenchSupport.h"

#include "ghost/PlayerSprites.h"
#include "repair/ClickPlayerCutout.h"
#include "repair/StoredPng.h"
#include "support/PeopleFootage.h"

#include <QGuiApplication>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace zb;

namespace people = zb::test::PeopleFootage;
using people::Case;
using people::Layout;

struct Scored {
    people::CutoutScore score;
    CutoutMethod method = CutoutMethod::manual;
};

// Writes the crop, the cut-out over magenta and the truth of one case for a look.
void look(const std::string& name, const QImage& image, const Graphic& g, const cv::Mat& truth) {
    const char* folder = std::getenv("ZB_CUTOUT_LOOK");
    if (!folder || !*folder) return;
    const cv::Mat picture = people::bgrOf(image);
    const QRect crop = PlayerMovement::sourcePixels(g, image);
    const auto cut = g.playerCutoutPNG ? StoredPng::decode(*g.playerCutoutPNG) : std::nullopt;
    cv::Mat shown(crop.height(), crop.width() * 3, CV_8UC3, cv::Scalar(255, 0, 255));
    picture(cv::Rect(crop.x(), crop.y(), crop.width(), crop.height()))
        .copyTo(shown(cv::Rect(0, 0, crop.width(), crop.height())));
    if (cut && cut->size() == crop.size())
        for (int y = 0; y < crop.height(); ++y)
            for (int x = 0; x < crop.width(); ++x) {
                const QRgb px = cut->pixel(x, y);
                const double a = qAlpha(px) / 255.0;
                shown.at<cv::Vec3b>(y, crop.width() + x) = cv::Vec3b(
                    cv::saturate_cast<uchar>(qBlue(px) + (1 - a) * 255), cv::saturate_cast<uchar>(qGreen(px)),
                    cv::saturate_cast<uchar>(qRed(px) + (1 - a) * 255));
                if (truth.at<std::uint8_t>(crop.y() + y, crop.x() + x))
                    shown.at<cv::Vec3b>(y, 2 * crop.width() + x) =
                        picture.at<cv::Vec3b>(crop.y() + y, crop.x() + x);
            }
    cv::Mat big;
    cv::resize(shown, big, {}, 3, 3, cv::INTER_NEAREST);
    cv::imwrite(std::string(folder) + "/" + name + ".png", big);
}

Scored score(const people::Footage& f, const Case& c, Layout layout, const std::string& name) {
    const QImage image = people::laidOut(f.frame(c.frame), layout);
    Scored s;
    const Graphic g =
        ClickPlayerCutout::make(image, people::canvasPoint(f.frame(c.frame), layout, c.x, c.y), std::nullopt,
                                0.085, ClickPlayerCutout::standardStrategies(), &s.method);
    const cv::Mat truth = people::cutoutTruth(f, c, layout);
    s.score = people::scoreCutout(g, image, truth);
    look(name, image, g, truth);
    return s;
}

double median(std::vector<double> values) {
    std::ranges::sort(values);
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_CutoutOnFootage(benchmark::State& state) {
    const Case& c = people::checkedCases().front();
    const QImage image = people::footage()->frame(c.frame);
    const Point click = people::canvasPoint(image, Layout::full, c.x, c.y);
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
        const people::Footage& f = *people::footage();
        std::vector<Case> cases = people::checkedCases();
        for (const Case& c : people::foundCases(f))
            cases.push_back(c);
        std::vector<double> ious, feet;
        for (const Layout layout : {Layout::full, Layout::half})
            for (const Case& c : cases) {
                const char* size = layout == Layout::full ? "full" : "half";
                const std::string name = std::string(size) + "-" + std::to_string(c.frame) + "-" +
                                         std::to_string(c.x) + "-" + std::to_string(c.y);
                if (const char* only = std::getenv("ZB_CUTOUT_ONLY");
                    only && *only && name.find(only) == std::string::npos)
                    continue;
                const Scored s = score(f, c, layout, name);
                std::printf("info cutout-footage %s frame %3d at %3d,%3d IoU %.3f feet %.3f %s\n", size,
                            c.frame, c.x, c.y, s.score.iou, s.score.feet,
                            std::string(cutoutMethodName(s.method)).c_str());
                ious.push_back(s.score.iou);
                feet.push_back(s.score.feet);
            }
        std::printf("info cutout-footage %zu cases\n", ious.size());
        zb::bench::printRatio("cutout-footage-median-iou", median(ious), ">=", 0.85);
        zb::bench::printRatio("cutout-footage-feet", median(feet), ">=", 0.7);
    });
}
