// The click cut-out on real footage of people (support/PeopleFootage.h: a fixed camera over
// pedestrians on tarmac and grass, each person's true silhouette what differs from the empty
// ground). Skipped when the clip is absent; scripts/bench installs it.
//
// The cases: the checked chest clicks of support/PeopleFootage, each looked at with its mask drawn over it
// (two people walking shoulder to shoulder were left out, as a chest click cannot tell which one is meant),
// and every person standing alone on a further dozen frames, found by the same background
// subtraction, at full size and in the smaller picture (half size, people 30 to 50 canvas
// units tall, other frames of the clip around it; the figures of both sizes pooled, then "-full" and
// "-half" apart). Then people on a bright painted line, each set apart: the checked people pasted on
// a real pitch's grass ("-line"), the two stills of tests/fixtures/erase-on-painted-line
// ("-fixture"), the checked people on a second real grass ("-grass2"), and with ZB_FOOTAGE_HELD_OUT
// set (scripts/bench --held-out) the held-out people no constant was tuned on ("-heldout"). Two figures: the overlap of the cut-out (alpha above one half) with
// the truth over the cut-out's crop and the truth's bounds (what the crop does not reach is lost), and
// the share of the truth's lowest 15 % (his feet and shins) that the cut-out covers, wherever they
// are: feet below the box count as lost. A user's click lands a pixel or two either way, and a
// cut-out that holds only at the measured click is luck: the "nudged" figures are the worst medians
// with every click moved two pixels left, right, up or down. The timed case is one click on the
// footage. ZB_CUTOUT_LOOK names a folder to write each case's pictures to, ZB_CUTOUT_ONLY a part of
// the names of the cases to run, ZB_CUTOUT_NUDGE ("DX,DY", pixels) moves every click.
// ZB_FOOTAGE_TRUTH_SHEET names a folder to write contact sheets of every set's truths to instead of
// measuring: each person beside his truth drawn over him, and what it leaves out as his shadow.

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

double median(std::vector<double> values) {
    std::ranges::sort(values);
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Contact sheets of the truth of `people`, 24 to a sheet, into ZB_FOOTAGE_TRUTH_SHEET (a folder):
// each person as the picture shows him and with his truth drawn over him, his pixels green and
// what the truth leaves out of the change joined to him as his cast shadow red.
void truthSheets(const PeopleFootage& f, const std::vector<test::FootagePerson>& people, const std::string& set) {
    const char* folder = std::getenv("ZB_FOOTAGE_TRUTH_SHEET");
    if (!folder || !*folder) return;
    constexpr int kTileW = 120, kTileH = 240, kColumns = 6, kRows = 4, kPerSheet = kColumns * kRows;
    const cv::Size tile(2 * kTileW + 8, kTileH + 16);
    // What the truth leaves out as his shadow, a share of what differs from the ground joined to him
    // on his lowest 15 % (of the height of him and it together).
    // The same with the truth of before, which took the shoes for shadow too.
    std::vector<double> shares, before;
    for (const test::FootagePerson& p : people) {
        if (!p.line.empty()) {
            const cv::Rect line = cv::boundingRect(p.line);
            std::printf("info footage-truth %s line %d pixels over %d,%d %dx%d\n", p.name.c_str(),
                        cv::countNonZero(p.line), line.x, line.y, line.width, line.height);
            continue;
        }
        const cv::Mat shadow = f.shadowOf(p.picture, p.click, p.half), all = p.truth | shadow;
        const cv::Mat shadowBefore = all & ~f.personMaskFeetAsShadow(p.picture, p.click, p.half);
        const cv::Rect box = cv::boundingRect(all);
        const cv::Rect feet(box.x, box.br().y - int(std::ceil(0.15 * box.height)), box.width,
                            int(std::ceil(0.15 * box.height)));
        const int there = cv::countNonZero(all(feet));
        if (there == 0) continue;
        shares.push_back(double(cv::countNonZero(shadow(feet))) / there);
        before.push_back(double(cv::countNonZero(shadowBefore(feet))) / there);
        std::printf("info footage-truth %s shadow %.3f of his feet's rows (before %.3f)\n", p.name.c_str(),
                    shares.back(), before.back());
    }
    if (!shares.empty())
        std::printf("info footage-truth %s shadow share min %.3f median %.3f max %.3f (before %.3f, %.3f, %.3f)\n",
                    set.c_str(), *std::ranges::min_element(shares), median(shares),
                    *std::ranges::max_element(shares), *std::ranges::min_element(before), median(before),
                    *std::ranges::max_element(before));
    for (std::size_t first = 0; first < people.size(); first += kPerSheet) {
        cv::Mat sheet(tile.height * kRows, tile.width * kColumns, CV_8UC3, cv::Scalar(40, 40, 40));
        for (std::size_t i = first; i < std::min(people.size(), first + kPerSheet); ++i) {
            const test::FootagePerson& p = people[i];
            const cv::Mat shadow = p.ground.empty() || p.line.empty() ? f.shadowOf(p.picture, p.click, p.half)
                                                                      : cv::Mat::zeros(p.truth.size(), CV_8UC1);
            const cv::Rect all = cv::boundingRect(p.truth | shadow);
            const cv::Rect crop =
                cv::Rect(all.x - 4, all.y - 4, all.width + 8, all.height + 8) & cv::Rect(0, 0, p.picture.cols, p.picture.rows);
            cv::Mat drawn = p.picture(crop).clone();
            for (int y = 0; y < crop.height; ++y)
                for (int x = 0; x < crop.width; ++x) {
                    cv::Vec3b& c = drawn.at<cv::Vec3b>(y, x);
                    const bool him = p.truth.at<std::uint8_t>(crop.y + y, crop.x + x) != 0;
                    const bool cast = shadow.at<std::uint8_t>(crop.y + y, crop.x + x) != 0;
                    if (him) c = cv::Vec3b(c[0] / 2, std::uint8_t(c[1] / 2 + 127), c[2] / 2);
                    if (cast) c = cv::Vec3b(c[0] / 3, c[1] / 3, std::uint8_t(c[2] / 3 + 170));
                }
            const double scale = std::min(double(kTileW) / crop.width, double(kTileH) / crop.height);
            const cv::Size size(std::max(1, int(crop.width * scale)), std::max(1, int(crop.height * scale)));
            const int slot = int(i - first);
            const cv::Point at((slot % kColumns) * tile.width, (slot / kColumns) * tile.height + 16);
            cv::Mat a, b;
            cv::resize(p.picture(crop), a, size, 0, 0, cv::INTER_NEAREST);
            cv::resize(drawn, b, size, 0, 0, cv::INTER_NEAREST);
            a.copyTo(sheet(cv::Rect(at, size)));
            b.copyTo(sheet(cv::Rect(at + cv::Point(kTileW + 4, 0), size)));
            cv::putText(sheet, p.name, at + cv::Point(0, -4), cv::FONT_HERSHEY_PLAIN, 0.8, cv::Scalar(255, 255, 255));
        }
        cv::imwrite(std::string(folder) + "/" + set + "-" + std::to_string(first / kPerSheet) + ".png", sheet);
    }
}

// The move of every click ZB_CUTOUT_NUDGE asks for.
cv::Point nudge() {
    cv::Point by;
    if (const char* text = std::getenv("ZB_CUTOUT_NUDGE");
        text && std::sscanf(text, "%d,%d", &by.x, &by.y) != 2)
        by = {};
    return by;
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
        struct Set {
            const char* suffix;
            std::vector<test::FootagePerson> people;
        };
        std::vector<Set> sets{{"", chosen(test::measuredPeople(f, kFirstSearched, kSearchStep))},
                              {"-line", chosen(test::linePeople(f))},
                              {"-fixture", chosen(test::fixturePeople())},
                              {"-grass2", chosen(test::secondGrassPeople(f))}};
        const bool heldOut = zb::bench::heldOutAsked();
        if (heldOut) sets.push_back({"-heldout", chosen(test::heldOutPeople(f))});
        if (const char* sheets = std::getenv("ZB_FOOTAGE_TRUTH_SHEET"); sheets && *sheets) {
            for (const Set& set : sets)
                truthSheets(f, set.people, set.suffix[0] ? set.suffix + 1 : "tuned");
            return;
        }
        for (const Set& set : sets) {
            const std::string suffix = set.suffix;
            // The medians at the click as measured (and ZB_CUTOUT_NUDGE), then the worst of them with
            // the click two pixels off either way.
            double worstIou = 2, worstFeet = 2;
            for (const cv::Point by :
                 {cv::Point(), cv::Point(-2, 0), cv::Point(2, 0), cv::Point(0, -2), cv::Point(0, 2)}) {
                std::vector<double> ious, feet, sized[2][2];
                for (const test::FootagePerson& p : set.people) {
                    const Scored s = score(p, p.click + nudge() + by, by == cv::Point());
                    if (by == cv::Point())
                        std::printf("info cutout-footage %s IoU %.3f feet %.3f missed %.3f extra %.3f %s\n",
                                    p.name.c_str(), s.score.iou, s.score.feet, s.score.missed, s.score.extra,
                                    s.refused ? "refused" : std::string(cutoutMethodName(s.method)).c_str());
                    ious.push_back(s.score.iou);
                    feet.push_back(s.score.feet);
                    sized[p.half][0].push_back(s.score.iou);
                    sized[p.half][1].push_back(s.score.feet);
                }
                if (ious.empty()) break;
                if (by == cv::Point()) {
                    std::printf("info cutout-footage%s %zu people\n", set.suffix, ious.size());
                    zb::bench::printRatio(("cutout-footage-median-iou" + suffix).c_str(), median(ious), ">=", 0.85);
                    zb::bench::printRatio(("cutout-footage-feet" + suffix).c_str(), median(feet), ">=", 0.7);
                    // The pooled figures of a set of both sizes, and each size against the goals apart.
                    if (!sized[0][0].empty() && !sized[1][0].empty())
                        for (const bool half : {false, true}) {
                            const std::string size = half ? "-half" : "-full";
                            std::printf("info cutout-footage%s%s %zu people\n", set.suffix, size.c_str(),
                                        sized[half][0].size());
                            zb::bench::printRatio(("cutout-footage-median-iou" + suffix + size).c_str(),
                                                  median(sized[half][0]), ">=", 0.85);
                            zb::bench::printRatio(("cutout-footage-feet" + suffix + size).c_str(),
                                                  median(sized[half][1]), ">=", 0.7);
                        }
                    continue;
                }
                std::printf("info cutout-footage%s nudged %+d,%+d IoU %.3f feet %.3f\n", set.suffix, by.x,
                            by.y, median(ious), median(feet));
                worstIou = std::min(worstIou, median(ious));
                worstFeet = std::min(worstFeet, median(feet));
            }
            if (worstIou > 1) continue;
            zb::bench::printRatio(("cutout-footage-nudged-median-iou" + suffix).c_str(), worstIou, ">=", 0.85);
            zb::bench::printRatio(("cutout-footage-nudged-feet" + suffix).c_str(), worstFeet, ">=", 0.7);
        }
    });
}
