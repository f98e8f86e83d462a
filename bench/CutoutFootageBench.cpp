// The click cut-out on real footage of people (support/PeopleFootage.h: a fixed camera over
// pedestrians on tarmac and grass, each person's true silhouette what differs from the empty
// ground). Skipped when the clip is absent; scripts/bench installs it.
//
// The cases: the checked chest clicks of support/PeopleFootage, each looked at with its mask drawn over it
// (two people walking shoulder to shoulder were left out, as a chest click cannot tell which one is meant),
// and every person standing alone on a further dozen frames, found by the same background
// subtraction, at full size and in the smaller picture (half size, people 30 to 50 canvas
// units tall, other frames of the clip around it). Apart from them, the held-out cases no constant
// was tuned on: the checked people pasted on a real pitch's grass, standing on a bright painted line
// (figures ending in "-heldout"). Two figures: the overlap of the cut-out (alpha above one half) with
// the truth over the cut-out's crop and the truth's bounds (what the crop does not reach is lost), and
// the share of the truth's lowest 15 % (his feet and shins) that the cut-out covers, wherever they
// are: feet below the box count as lost. A user's click lands a pixel or two either way, and a
// cut-out that holds only at the measured click is luck: the "nudged" figures are the worst medians
// with every click moved two pixels left, right, up or down. The timed case is one click on the
// footage. ZB_CUTOUT_LOOK names a folder to write each case's pictures to, ZB_CUTOUT_ONLY a part of
// the names of the cases to run, ZB_CUTOUT_NUDGE ("DX,DY", pixels) moves every click.

#include "BenchSupport.h"

#include "ghost/PlayerSprites.h"
#include "render/RenderError.h"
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
using test::FootageClick;
using test::PeopleFootage;

// The frames searched for people standing alone.
constexpr int kFirstSearched = 110, kSearchStep = 60;

struct Scored {
    test::CutoutScore score;
    CutoutMethod method = CutoutMethod::manual;
    bool refused = false;
};

// Writes the picture, the cut-out over magenta and the truth of one case for a look.
void look(const std::string& name, const cv::Mat& picture, const Graphic& g, const cv::Mat& truth) {
    const char* folder = std::getenv("ZB_CUTOUT_LOOK");
    if (!folder || !*folder) return;
    const QImage image = test::imageOf(picture);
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
                cv::Vec3b& o = shown.at<cv::Vec3b>(y, crop.width() + x);
                o = cv::Vec3b(cv::saturate_cast<uchar>(qBlue(px) + (1 - a) * 255),
                              cv::saturate_cast<uchar>(qGreen(px)),
                              cv::saturate_cast<uchar>(qRed(px) + (1 - a) * 255));
                const bool person = truth.at<std::uint8_t>(crop.y() + y, crop.x() + x) != 0;
                shown.at<cv::Vec3b>(y, 2 * crop.width() + x) =
                    person ? picture.at<cv::Vec3b>(crop.y() + y, crop.x() + x) : cv::Vec3b(255, 0, 255);
            }
    cv::Mat big;
    cv::resize(shown, big, {}, 3, 3, cv::INTER_NEAREST);
    cv::imwrite(std::string(folder) + "/" + name + ".png", big);
}

// `shown`: the case's pictures are written for a look (the click as measured, not a nudged one).
Scored score(const test::FootagePerson& p, cv::Point click, bool shown) {
    const QImage image = test::imageOf(p.picture);
    Scored s;
    Graphic g;
    try {
        g = ClickPlayerCutout::make(image, test::canvasPoint(image, click.x, click.y), std::nullopt, 0.085,
                                    ClickPlayerCutout::standardStrategies(), &s.method);
    } catch (const RenderError&) {
        // A refused click cuts out nothing of him.
        s.refused = true;
        return s;
    }
    s.score = test::scoreCutout(g, image, p.truth);
    if (shown) look(p.name, p.picture, g, p.truth);
    return s;
}

// The move of every click ZB_CUTOUT_NUDGE asks for.
cv::Point nudge() {
    cv::Point by;
    if (const char* text = std::getenv("ZB_CUTOUT_NUDGE");
        text && std::sscanf(text, "%d,%d", &by.x, &by.y) != 2)
        by = {};
    return by;
}

double median(std::vector<double> values) {
    std::ranges::sort(values);
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_CutoutOnFootage(benchmark::State& state) {
    const PeopleFootage* f = PeopleFootage::shared();
    if (!f) {
        state.SkipWithError("no footage");
        return;
    }
    const FootageClick& c = test::checkedClicks().front();
    const QImage image = f->frame(c.frame);
    const Point click = test::canvasPoint(image, c.x, c.y);
    for (auto _ : state)
        benchmark::DoNotOptimize(ClickPlayerCutout::make(image, click, std::nullopt, 0.085));
}
BENCHMARK(BM_CutoutOnFootage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (!PeopleFootage::shared()) {
        std::printf("skip cutout-footage: the people footage is not installed (Debian package opencv-doc)\n");
        return 1;
    }
    return zb::bench::runAll(argc, argv, [](const zb::bench::Times&) {
        const PeopleFootage& f = *PeopleFootage::shared();
        const char* only = std::getenv("ZB_CUTOUT_ONLY");
        const auto chosen = [&](std::vector<test::FootagePerson> people) {
            std::erase_if(people, [&](const test::FootagePerson& p) {
                return only && *only && p.name.find(only) == std::string::npos;
            });
            return people;
        };
        const std::vector<test::FootagePerson> sets[] = {
            chosen(test::measuredPeople(f, kFirstSearched, kSearchStep)), chosen(test::heldOutPeople(f))};
        const char* suffix[] = {"", "-heldout"};
        for (int set = 0; set < 2; ++set) {
            // The medians at the click as measured (and ZB_CUTOUT_NUDGE), then the worst of them with
            // the click two pixels off either way.
            double worstIou = 2, worstFeet = 2;
            for (const cv::Point by :
                 {cv::Point(), cv::Point(-2, 0), cv::Point(2, 0), cv::Point(0, -2), cv::Point(0, 2)}) {
                std::vector<double> ious, feet;
                for (const test::FootagePerson& p : sets[set]) {
                    const Scored s = score(p, p.click + nudge() + by, by == cv::Point());
                    if (by == cv::Point())
                        std::printf("info cutout-footage %s IoU %.3f feet %.3f %s\n", p.name.c_str(),
                                    s.score.iou, s.score.feet,
                                    s.refused ? "refused" : std::string(cutoutMethodName(s.method)).c_str());
                    ious.push_back(s.score.iou);
                    feet.push_back(s.score.feet);
                }
                if (ious.empty()) break;
                if (by == cv::Point()) {
                    std::printf("info cutout-footage%s %zu people\n", suffix[set], ious.size());
                    zb::bench::printRatio((std::string("cutout-footage-median-iou") + suffix[set]).c_str(),
                                          median(ious), ">=", 0.85);
                    zb::bench::printRatio((std::string("cutout-footage-feet") + suffix[set]).c_str(),
                                          median(feet), ">=", 0.7);
                    continue;
                }
                std::printf("info cutout-footage%s nudged %+d,%+d IoU %.3f feet %.3f\n", suffix[set], by.x,
                            by.y, median(ious), median(feet));
                worstIou = std::min(worstIou, median(ious));
                worstFeet = std::min(worstFeet, median(feet));
            }
            if (worstIou > 1) continue;
            zb::bench::printRatio((std::string("cutout-footage-nudged-median-iou") + suffix[set]).c_str(),
                                  worstIou, ">=", 0.85);
            zb::bench::printRatio((std::string("cutout-footage-nudged-feet") + suffix[set]).c_str(),
                                  worstFeet, ">=", 0.7);
        }
    });
}
