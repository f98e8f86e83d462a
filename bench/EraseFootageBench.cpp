// Erasing people from real footage: each person of the fixed-camera clip (support/PeopleFootage)
// clicked on the chest with the erase tool on a freeze, the ground patch composed on the canvas
// and compared with the empty ground the camera saw behind him (the median of frames), over all
// his pixels: those the erase area does not reach are left. The people are those the cut-out bench
// measures: the checked clicks and everyone background subtraction finds standing alone on a dozen
// frames, at full size and in the smaller picture (the frame at half size, people 30 to 50 canvas
// units tall, other frames of the clip around it); the figures pool both sizes and give each apart
// ("-full", "-half"). Then people standing on a bright painted line, the empty ground known
// exactly: the checked people pasted on a real pitch's grass ("-line"), the two stills of
// tests/fixtures/erase-on-painted-line ("-fixture"), the checked people on a second real grass
// ("-grass2"), and with ZB_FOOTAGE_HELD_OUT set (scripts/bench --held-out) the held-out people no
// constant was tuned on, on other photos toned to grass ("-heldout"; support/PeopleFootage.h).
//
// - erase-footage-left: the share of his pixels that stay visibly different from the empty
//   ground (more than 30 of 255 on a channel), median over the people; goal 0.05.
// - erase-footage-error: the mean difference to the empty ground over his pixels, against the
//   same with him in the picture, median over the people; goal 0.35.
// - erase-footage-line: on the people standing on a line, the same along the painted line over his
//   bounds and the erase area: a patch that takes the line away across the box scores above 1;
//   goal 0.35, on each set apart.
// - erase-footage-chosen-ground-left: the same share when the user chose the ground to fill
//   from, a click on clear ground of the kind he stands on (its empty ground within 20 of 255 of
//   the ground below his feet and joined up with it, nobody within 20 pixels) 50 to 100 canvas
//   units beside him at his waist's height; median over the people at full size, goal 0.10, and
//   the worst, goal 0.30. A person with no such ground beside him is not measured.
// With ZB_ERASE_FOOTAGE_FLOOR set, each chosen-ground case also prints what the frame and the
// clip hold for him: the least share of his pixels any copy of the same frame's ground could
// leave (moved by up to 300 × 200 frame pixels, clear of every person), and the share the same
// place leaves in the nearest frame of the clip where nobody stands there. The worst case's floor
// is found in every run: the worst meets its goal at 0.30 or within 0.10 of that floor
// (erase-footage-chosen-ground-worst-over-floor), and the bench says which.
// The timed case is one patch on the footage. ZB_ERASE_FOOTAGE_PNG names a folder to write each
// case's before, after, empty ground and his pixels left into, to look at them;
// ZB_ERASE_FOOTAGE_ONLY a part of the names of the cases to run.

#include "BenchSupport.h"

#include "ghost/PlayerMovement.h"
#include "repair/PlayerGroundRepair.h"
#include "repair/StoredPng.h"
#include "support/PeopleFootage.h"

#include <QDir>
#include <QGuiApplication>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

namespace {

using namespace zb;
using test::PeopleFootage;

// The frames searched for people standing alone, as the cut-out bench searches them.
constexpr int kFirstSearched = 110, kSearchStep = 60;

double median(std::vector<double> v) {
    if (v.empty()) return 1;
    std::ranges::sort(v);
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A point of clear ground of the kind under his feet beside the person (frame pixels), 50 to 100
// canvas units to his left or right at his waist's height, the nearer first; none when there is
// no such ground (he walks on the pavement and at his waist's height beside him lie the tarmac
// and the tape across it).
std::optional<cv::Point> groundBeside(const PeopleFootage& f, const test::FootagePerson& p) {
    const cv::Mat truth = f.personMask(p.picture, p.click);
    const cv::Rect him = cv::boundingRect(truth);
    if (him.height < 20) return std::nullopt;
    const cv::Mat& empty = f.background();
    const cv::Mat& nobody = f.changed(p.picture);
    // The ground below his feet: the median of the empty ground in a strip under them.
    std::vector<cv::Vec3b> under;
    for (int y = him.br().y; y < std::min(empty.rows, him.br().y + 4); ++y)
        for (int x = him.x; x < him.br().x; ++x)
            under.push_back(empty.at<cv::Vec3b>(y, x));
    if (under.empty()) return std::nullopt;
    cv::Vec3b feet;
    for (int c = 0; c < 3; ++c) {
        std::vector<int> v;
        for (const cv::Vec3b& u : under)
            v.push_back(u[c]);
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        feet[c] = std::uint8_t(v[v.size() / 2]);
    }
    const double perUnit = double(p.picture.cols) / 960; // frame pixels per canvas unit (4:3 fitted)
    const int waist = him.y + int(std::lround(0.55 * him.height));
    constexpr int kClear = 20, kSameGround = 20;
    // Ground of his kind: empty ground within kSameGround of the ground below his feet on every
    // channel that joins up with that ground, so a tape or a kerb that only shares its colour,
    // with other ground all round it, is none.
    cv::Mat same;
    cv::inRange(empty, cv::Scalar(std::max(0, feet[0] - kSameGround), std::max(0, feet[1] - kSameGround),
                                  std::max(0, feet[2] - kSameGround)),
                cv::Scalar(std::min(255, feet[0] + kSameGround), std::min(255, feet[1] + kSameGround),
                           std::min(255, feet[2] + kSameGround)),
                same);
    cv::Mat parts;
    cv::connectedComponents(same, parts, 8, CV_32S);
    // The part most of the strip under his feet lies in.
    std::map<int, int> underFeet;
    for (int y = him.br().y; y < std::min(empty.rows, him.br().y + 4); ++y)
        for (int x = him.x; x < him.br().x; ++x)
            if (const int part = parts.at<int>(y, x); part > 0) ++underFeet[part];
    if (underFeet.empty()) return std::nullopt;
    const int feetPart =
        std::ranges::max_element(underFeet, {}, [](const auto& partCount) { return partCount.second; })->first;
    for (int units = 50; units <= 100; units += 5)
        for (const int side : {-1, 1}) {
            const int x = side < 0 ? him.x - int(std::lround(units * perUnit))
                                   : him.br().x + int(std::lround(units * perUnit));
            const cv::Rect around(x - kClear, waist - kClear, 2 * kClear + 1, 2 * kClear + 1);
            if ((around & cv::Rect(0, 0, empty.cols, empty.rows)) != around) continue;
            if (cv::countNonZero(nobody(around)) > 0) continue;
            const cv::Rect point(x - 2, waist - 2, 5, 5);
            if (cv::countNonZero(parts(point) == feetPart) == point.area()) return cv::Point(x, waist);
        }
    return std::nullopt;
}

// The share of `pixels` where `from`, moved by (dx, dy), is visibly different from the empty ground.
double leftFrom(const cv::Mat& from, const cv::Mat& empty, const std::vector<cv::Point>& pixels, int dx, int dy) {
    std::size_t left = 0;
    for (const cv::Point& q : pixels) {
        const cv::Vec3b a = from.at<cv::Vec3b>(q.y + dy, q.x + dx), e = empty.at<cv::Vec3b>(q.y, q.x);
        left += test::difference(qRgb(a[2], a[1], a[0]), qRgb(e[2], e[1], e[0])) > test::kVisible;
    }
    return pixels.empty() ? 1 : double(left) / double(pixels.size());
}

// What the frame and the clip hold for the ground behind him (frame pixels, over his truth): the
// best copy of the frame's own ground, which no donor search can better, and the nearest frame
// where nobody stands over him.
double printFloor(const PeopleFootage& f, const test::FootagePerson& p) {
    constexpr int kRim = 3, kMostX = 300, kMostY = 200, kMostFrames = 150;
    const cv::Mat truth = f.personMask(p.picture, p.click);
    const cv::Mat& empty = f.background();
    std::vector<cv::Point> pixels;
    cv::findNonZero(truth, pixels);
    const cv::Rect him = cv::boundingRect(truth);
    cv::Mat people;
    cv::dilate(f.changed(p.picture) > 0, people, cv::Mat(), {-1, -1}, kRim);
    cv::Mat sums;
    cv::integral(people / 255, sums, CV_32S);
    const cv::Rect frame(0, 0, p.picture.cols, p.picture.rows);
    double copy = 1;
    cv::Point best;
    for (int dy = -kMostY; dy <= kMostY; ++dy)
        for (int dx = -kMostX; dx <= kMostX; ++dx) {
            const cv::Rect area(him.x + dx - kRim, him.y + dy - kRim, him.width + 2 * kRim, him.height + 2 * kRim);
            if ((area & frame) != area) continue;
            if (sums.at<int>(area.br().y, area.br().x) - sums.at<int>(area.y, area.br().x) -
                    sums.at<int>(area.br().y, area.x) + sums.at<int>(area.y, area.x) >
                0)
                continue;
            if (const double left = leftFrom(p.picture, empty, pixels, dx, dy); left < copy) {
                copy = left;
                best = {dx, dy};
            }
        }
    int clearFrame = -1;
    double clear = 1;
    const cv::Rect around = cv::Rect(him.x - 2 * kRim, him.y - 2 * kRim, him.width + 4 * kRim, him.height + 4 * kRim) & frame;
    for (int k = 1; k <= kMostFrames && clearFrame < 0; ++k)
        for (const int n : {p.frame - k, p.frame + k}) {
            if (n < 0 || n >= f.frameCount() || clearFrame >= 0) continue;
            const cv::Mat other = test::bgrOf(f.frame(n));
            if (cv::countNonZero(f.changed(other)(around)) > 0) continue;
            clearFrame = n;
            clear = leftFrom(other, empty, pixels, 0, 0);
        }
    std::printf("info erase-footage-chosen-ground %s best copy %.3f at %+d,%+d, clear frame %d %.3f\n",
                p.name.c_str(), copy, best.x, best.y, clearFrame, clear);
    return copy;
}

// The case's before, after, empty ground and which of his pixels are left, around his box, into
// `folder` when one is named.
void savePictures(const QString& folder, const std::string& name, const test::ErasedPerson& e) {
    if (folder.isEmpty()) return;
    const QRect around = e.box.adjusted(-40, -30, 40, 30).intersected(QRect(0, 0, 1280, 720));
    const QString stem = folder + "/" + QString::fromStdString(name);
    e.before.copy(around).save(stem + "-before.png");
    e.after.copy(around).save(stem + "-after.png");
    e.empty.copy(around).save(stem + "-empty.png");
    e.leftPixels.copy(around).save(stem + "-left.png");
}

// Each person at full size erased with the ground chosen beside him.
void chosenGroundFigures(const PeopleFootage& f, const std::vector<test::FootagePerson>& people,
                         const QString& folder) {
    const bool floors = !qEnvironmentVariableIsEmpty("ZB_ERASE_FOOTAGE_FLOOR");
    std::vector<double> left, floor;
    std::vector<test::FootagePerson> measured;
    for (test::FootagePerson p : people) {
        if (p.half) continue;
        const auto at = groundBeside(f, p);
        if (!at) continue;
        p.chosenGround = test::canvasPoint(test::imageOf(p.picture), at->x, at->y);
        const test::ErasedPerson e = test::erasePerson(f, p);
        std::printf("info erase-footage-chosen-ground %s at %d,%d left %.3f%s\n", p.name.c_str(), at->x, at->y,
                    e.left, e.patched ? "" : " (no patch)");
        savePictures(folder, p.name + "-chosen", e);
        floor.push_back(floors ? printFloor(f, p) : -1);
        left.push_back(e.left);
        measured.push_back(p);
    }
    std::printf("info erase-footage-chosen-ground people %zu\n", left.size());
    zb::bench::printRatio("erase-footage-chosen-ground-left", median(left), "<=", 0.10);
    if (left.empty()) {
        zb::bench::printRatio("erase-footage-chosen-ground-worst", 1.0, "<=", 0.30);
        return;
    }
    const std::size_t worst = std::size_t(std::max_element(left.begin(), left.end()) - left.begin());
    zb::bench::printRatio("erase-footage-chosen-ground-worst", left[worst], "<=", 0.30);
    // The worst meets its goal at 0.30, or within 0.10 of what the best copy of the frame's own ground
    // leaves of him (the floor no fill can better); the floor of that one case is found here either way.
    const double best = floor[worst] >= 0 ? floor[worst] : printFloor(f, measured[worst]);
    const char* holds = left[worst] <= 0.30          ? "holds by its goal (<= 0.30)"
                        : left[worst] - best <= 0.10 ? "holds within 0.10 of the floor"
                                                     : "holds neither way";
    std::printf("info erase-footage-chosen-ground-worst %s left %.3f floor %.3f: %s\n",
                measured[worst].name.c_str(), left[worst], best, holds);
    zb::bench::printRatio("erase-footage-chosen-ground-worst-over-floor", left[worst] - best, "<=", 0.10);
}

void BM_PatchOnFootage(benchmark::State& state) {
    const PeopleFootage* f = PeopleFootage::shared();
    const test::FootageClick c = test::checkedClicks().front();
    const QImage picture = f->frame(c.frame);
    const test::ErasedPerson e =
        test::erasePerson(*f, {c.frame, {c.x, c.y}, false, "timed", test::bgrOf(picture)});
    const auto sprite =
        e.material.playerCutoutPNG ? StoredPng::decode(*e.material.playerCutoutPNG) : std::nullopt;
    if (!sprite) {
        state.SkipWithError("no cut-out");
        return;
    }
    const QRectF source = PlayerMovement::sourceRect(e.material);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            PlayerGroundRepair::make(picture, *sprite, source, std::nullopt, std::nullopt, {}, {}));
}
BENCHMARK(BM_PatchOnFootage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (!PeopleFootage::shared()) {
        std::fprintf(stderr, "erase-footage: the people footage is missing (scripts/setup installs Debian's "
                             "opencv-doc)\n");
        return 1;
    }
    return zb::bench::runAll(argc, argv, [](const zb::bench::Times&) {
        const PeopleFootage& f = *PeopleFootage::shared();
        const QString folder = qEnvironmentVariable("ZB_ERASE_FOOTAGE_PNG");
        if (!folder.isEmpty()) QDir().mkpath(folder);
        // A part of the cases' names (as their pictures are named) to run only those.
        const std::string only = qEnvironmentVariable("ZB_ERASE_FOOTAGE_ONLY").toStdString();
        std::vector<double> left, error, sizes[2][2];
        const auto erase = [&](const test::FootagePerson& p) {
            const test::ErasedPerson e = test::erasePerson(f, p);
            std::printf("info erase-footage %s left %.3f error %.3f", p.name.c_str(), e.left, e.error);
            if (e.line >= 0) std::printf(" line %.3f", e.line);
            std::printf("%s\n", e.patched ? "" : " (no patch)");
            savePictures(folder, p.name, e);
            return e;
        };
        const std::vector<test::FootagePerson> people = test::measuredPeople(f, kFirstSearched, kSearchStep);
        for (const test::FootagePerson& p : people) {
            if (!only.empty() && p.name.find(only) == std::string::npos) continue;
            const test::ErasedPerson e = erase(p);
            left.push_back(e.left);
            error.push_back(e.error);
            sizes[p.half][0].push_back(e.left);
            sizes[p.half][1].push_back(e.error);
        }
        // The clip's people pooled, then at full size and at half size, each against the goals apart.
        zb::bench::printRatio("erase-footage-left", median(left), "<=", 0.05);
        zb::bench::printRatio("erase-footage-error", median(error), "<=", 0.35);
        for (const bool half : {false, true}) {
            const std::string size = half ? "half" : "full";
            std::printf("info erase-footage-%s people %zu\n", size.c_str(), sizes[half][0].size());
            zb::bench::printRatio(("erase-footage-left-" + size).c_str(), median(sizes[half][0]), "<=", 0.05);
            zb::bench::printRatio(("erase-footage-error-" + size).c_str(), median(sizes[half][1]), "<=", 0.35);
        }
        // The people standing on a painted line, a set at a time: the clip's checked people on the
        // match photo's grass ("erase-footage-line"), the fixture's two stills, the checked people on
        // a second real grass, and, when asked, the held-out people on photos toned to grass.
        struct LineSet {
            const char* suffix;
            std::vector<test::FootagePerson> people;
        };
        std::vector<LineSet> sets{{"", test::linePeople(f)},
                                  {"-fixture", test::fixturePeople()},
                                  {"-grass2", test::secondGrassPeople(f)}};
        if (zb::bench::heldOutAsked()) sets.push_back({"-heldout", test::heldOutPeople(f)});
        for (const LineSet& set : sets) {
            std::vector<double> setLeft, setError, line;
            for (const test::FootagePerson& p : set.people) {
                if (!only.empty() && p.name.find(only) == std::string::npos) continue;
                const test::ErasedPerson e = erase(p);
                setLeft.push_back(e.left);
                setError.push_back(e.error);
                if (e.line >= 0) line.push_back(e.line);
            }
            if (setLeft.empty()) continue;
            const std::string name = set.suffix[0] ? set.suffix : "-line";
            std::printf("info erase-footage%s people %zu, %zu hiding the line\n", name.c_str(), setLeft.size(),
                        line.size());
            zb::bench::printRatio(("erase-footage-left" + name).c_str(), median(setLeft), "<=", 0.05);
            zb::bench::printRatio(("erase-footage-error" + name).c_str(), median(setError), "<=", 0.35);
            zb::bench::printRatio((std::string("erase-footage-line") + set.suffix).c_str(), median(line), "<=", 0.35);
        }
        std::vector<test::FootagePerson> chosen;
        for (const test::FootagePerson& p : people)
            if (only.empty() || p.name.find(only) != std::string::npos) chosen.push_back(p);
        chosenGroundFigures(f, chosen, folder);
    });
}
