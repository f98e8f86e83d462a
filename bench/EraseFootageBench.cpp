// Erasing people from real footage: each person of the fixed-camera clip (support/PeopleFootage)
// clicked on the chest with the erase tool on a freeze, the ground patch composed on the canvas
// and compared with the empty ground the camera saw behind him (the median of frames), over his
// pixels inside the erase area. The people are the hand-checked cut-out cases and those that
// background subtraction finds standing alone across the clip, each with the frame fitted to the
// canvas and with the frame at half size inside a black 1280 × 720 picture.
//
// - erase-footage-left: the share of his pixels that stay visibly different from the empty
//   ground (more than 30 of 255 on a channel), median over the people; goal 0.05.
// - erase-footage-error: the mean difference to the empty ground over his pixels, against the
//   same with him in the picture, median over the people; goal 0.35.
// The timed case is one patch on the footage. ZB_ERASE_FOOTAGE_PNG names a folder to write each
// case's before, after and empty ground into, to look at them.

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
namespace people = zb::test::PeopleFootage;

double median(std::vector<double> v) {
    if (v.empty()) return 1;
    std::ranges::sort(v);
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::vector<people::Case> cases(const people::Footage& f) {
    std::vector<people::Case> all = people::checkedCases();
    for (const people::Case& c : people::foundCases(f))
        if (std::none_of(all.begin(), all.end(), [&](const people::Case& o) {
                return o.frame == c.frame && std::abs(o.x - c.x) < 20 && std::abs(o.y - c.y) < 30;
            }))
            all.push_back(c);
    return all;
}

void BM_PatchOnFootage(benchmark::State& state) {
    const people::Footage* f = people::footage();
    const people::Case c = people::checkedCases().front();
    const people::Erased e = people::erase(*f, c, people::Layout::full);
    const QImage picture = f->frame(c.frame);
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
    if (!people::footage()) {
        std::fprintf(stderr, "erase-footage: %s is missing (scripts/setup installs Debian's opencv-doc)\n",
                     people::path());
        return 1;
    }
    return zb::bench::runAll(argc, argv, [](const zb::bench::Times&) {
        const people::Footage& f = *people::footage();
        const QString folder = qEnvironmentVariable("ZB_ERASE_FOOTAGE_PNG");
        if (!folder.isEmpty()) QDir().mkpath(folder);
        // One case alone, named as its pictures are (layout-frame-x-y), to look into it.
        const QString only = qEnvironmentVariable("ZB_ERASE_FOOTAGE_CASE");
        std::vector<double> left, error;
        for (const people::Layout layout : {people::Layout::full, people::Layout::half}) {
            const char* name = layout == people::Layout::full ? "full" : "half";
            std::vector<double> layoutLeft, layoutError;
            for (const people::Case& c : cases(f)) {
                if (!only.isEmpty() &&
                    only != QString("%1-%2-%3-%4").arg(name).arg(c.frame).arg(c.x).arg(c.y))
                    continue;
                const people::Erased e = people::erase(f, c, layout);
                std::printf(
                    "info erase-footage %s frame %3d at %3d,%3d left %.3f error %.3f uncovered %.3f%s\n",
                    name, c.frame, c.x, c.y, e.left, e.error, e.uncovered, e.patched ? "" : " (no patch)");
                layoutLeft.push_back(e.left);
                layoutError.push_back(e.error);
                if (!folder.isEmpty()) {
                    const QRect around = e.box.adjusted(-40, -30, 40, 30).intersected(QRect(0, 0, 1280, 720));
                    const QString stem =
                        QString("%1/%2-%3-%4-%5").arg(folder, name).arg(c.frame).arg(c.x).arg(c.y);
                    e.before.copy(around).save(stem + "-before.png");
                    e.after.copy(around).save(stem + "-after.png");
                    e.empty.copy(around).save(stem + "-empty.png");
                }
            }
            std::printf("info erase-footage-%s people %zu left %.3f error %.3f\n", name, layoutLeft.size(),
                        median(layoutLeft), median(layoutError));
            left.insert(left.end(), layoutLeft.begin(), layoutLeft.end());
            error.insert(error.end(), layoutError.begin(), layoutError.end());
        }
        zb::bench::printRatio("erase-footage-left", median(left), "<=", 0.05);
        zb::bench::printRatio("erase-footage-error", median(error), "<=", 0.35);
    });
}
