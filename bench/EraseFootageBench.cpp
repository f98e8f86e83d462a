// Erasing people from real footage: each person of the fixed-camera clip (support/PeopleFootage)
// clicked on the chest with the erase tool on a freeze, the ground patch composed on the canvas
// and compared with the empty ground the camera saw behind him (the median of frames), over all
// his pixels: those the erase area does not reach are left. The people are those the cut-out bench
// measures: the checked clicks and everyone background subtraction finds standing alone on a dozen
// frames, at full size and in the smaller picture (the frame at half size, people 30 to 50 canvas
// units tall, other frames of the clip around it). Apart from them, the held-out cases no constant
// was tuned on (figures ending in "-heldout"): the checked people pasted on a real pitch's grass,
// standing on a bright painted line, the empty ground the grass and its line.
//
// - erase-footage-left: the share of his pixels that stay visibly different from the empty
//   ground (more than 30 of 255 on a channel), median over the people; goal 0.05.
// - erase-footage-error: the mean difference to the empty ground over his pixels, against the
//   same with him in the picture, median over the people; goal 0.35.
// - erase-footage-line: on the held-out cases, the same along the painted line over his bounds
//   and the erase area: a patch that takes the line away across the box scores above 1; goal 0.35.
// The timed case is one patch on the footage. ZB_ERASE_FOOTAGE_PNG names a folder to write each
// case's before, after and empty ground into, to look at them; ZB_ERASE_FOOTAGE_ONLY a part of
// the names of the cases to run.

#include "BenchSupport.h"

#include "ghost/PlayerMovement.h"
#include "repair/PlayerGroundRepair.h"
#include "repair/StoredPng.h"
#include "support/PeopleFootage.h"

#include <QDir>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>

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
        std::vector<double> left, error, sizes[2][2], heldLeft, heldError, line;
        const auto erase = [&](const test::FootagePerson& p) {
            const test::ErasedPerson e = test::erasePerson(f, p);
            std::printf("info erase-footage %s left %.3f error %.3f", p.name.c_str(), e.left, e.error);
            if (e.line >= 0) std::printf(" line %.3f", e.line);
            std::printf("%s\n", e.patched ? "" : " (no patch)");
            if (!folder.isEmpty()) {
                const QRect around = e.box.adjusted(-40, -30, 40, 30).intersected(QRect(0, 0, 1280, 720));
                const QString stem = folder + "/" + QString::fromStdString(p.name);
                e.before.copy(around).save(stem + "-before.png");
                e.after.copy(around).save(stem + "-after.png");
                e.empty.copy(around).save(stem + "-empty.png");
            }
            return e;
        };
        for (const test::FootagePerson& p : test::measuredPeople(f, kFirstSearched, kSearchStep)) {
            if (!only.empty() && p.name.find(only) == std::string::npos) continue;
            const test::ErasedPerson e = erase(p);
            left.push_back(e.left);
            error.push_back(e.error);
            sizes[p.half][0].push_back(e.left);
            sizes[p.half][1].push_back(e.error);
        }
        for (const test::FootagePerson& p : test::heldOutPeople(f)) {
            if (!only.empty() && p.name.find(only) == std::string::npos) continue;
            const test::ErasedPerson e = erase(p);
            heldLeft.push_back(e.left);
            heldError.push_back(e.error);
            if (e.line >= 0) line.push_back(e.line);
        }
        for (const bool half : {false, true})
            std::printf("info erase-footage-%s people %zu left %.3f error %.3f\n", half ? "half" : "full",
                        sizes[half][0].size(), median(sizes[half][0]), median(sizes[half][1]));
        std::printf("info erase-footage-heldout people %zu, %zu hiding the line\n", heldLeft.size(),
                    line.size());
        zb::bench::printRatio("erase-footage-left", median(left), "<=", 0.05);
        zb::bench::printRatio("erase-footage-error", median(error), "<=", 0.35);
        zb::bench::printRatio("erase-footage-left-heldout", median(heldLeft), "<=", 0.05);
        zb::bench::printRatio("erase-footage-error-heldout", median(heldError), "<=", 0.35);
        zb::bench::printRatio("erase-footage-line", median(line), "<=", 0.35);
    });
}
