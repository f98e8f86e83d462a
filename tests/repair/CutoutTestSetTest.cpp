// The click cut-out on the synthetic test set (people 40 to 100 pixels tall in two-tone clothing,
// with skin and hair, on grass with lines, on a grey road, in shade, beside a second person):
// each cut-out (alpha above one half) against the clicked person's known mask inside the crop.

#include "support/SyntheticPeople.h"

#include "ghost/PlayerSprites.h"
#include "render/RendererGeometry.h"
#include "repair/ClickPlayerCutout.h"
#include "repair/StoredPng.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cstdio>
#include <optional>

namespace zb {
namespace cutout_test_set_test {

// Overlap of the cut-out's visible pixels with the mask over the crop at `crop` of the frame.
double iou(const QImage& cutout, const QImage& mask, const QRect& crop) {
    int both = 0, either = 0;
    for (int y = 0; y < crop.height(); ++y)
        for (int x = 0; x < crop.width(); ++x) {
            const bool cut = qAlpha(cutout.pixel(x, y)) > 127;
            const bool truth = mask.constScanLine(crop.y() + y)[crop.x() + x] > 127;
            both += cut && truth;
            either += cut || truth;
        }
    return either == 0 ? 1 : double(both) / either;
}

Point canvasPoint(const QImage& frame, QPointF pixel) {
    const QRectF fit = Renderer::fit(frame, Renderer::canvasRect);
    return {(fit.left() + pixel.x() / frame.width() * fit.width()) / Renderer::canvasWidth,
            (fit.top() + pixel.y() / frame.height() * fit.height()) / Renderer::canvasHeight};
}

TEST(CutoutTestSet, ChestClicksCutTheWholePersonOut) {
    double sum = 0;
    int count = 0;
    for (const auto& [name, scene] : test::cutoutTestSet()) {
        CutoutMethod method = CutoutMethod::manual;
        const Graphic g =
            ClickPlayerCutout::make(scene.frame, canvasPoint(scene.frame, scene.chest), std::nullopt, 0.085,
                                    ClickPlayerCutout::standardStrategies(), &method);
        ASSERT_TRUE(g.playerCutoutPNG) << name;
        const auto cut = StoredPng::decode(*g.playerCutoutPNG);
        ASSERT_TRUE(cut) << name;
        const QRect crop = PlayerMovement::sourcePixels(g, scene.frame);
        ASSERT_EQ(crop.size(), cut->size()) << name;
        const double score = iou(*cut, scene.mask, crop);
        std::printf("%-38s IoU %.3f (%s)\n", name.c_str(), score, cutoutMethodName(method).data());
        EXPECT_EQ(method, CutoutMethod::recognize) << name;
        // Head, body and legs to their edges: a cut-out that loses the legs or the head of
        // these people scores below 0.75, one that keeps a line between his legs or the ground
        // round his boots, or takes half a pixel too much all round a 40-pixel player, below 0.9.
        EXPECT_GE(score, 0.9) << name;
        sum += score;
        ++count;
    }
    ASSERT_GT(count, 0);
    std::printf("mean IoU %.3f\n", sum / count);
    EXPECT_GE(sum / count, 0.9);
}

// The graph cut starts from random numbers: the same click gives the same cut-out whatever the
// thread's random numbers were before.
TEST(CutoutTestSet, TheSameClickGivesTheSameCutout) {
    const auto set = test::cutoutTestSet();
    const test::PeopleScene& scene = set.front().scene;
    std::optional<Blob> first;
    for (const std::uint64_t state : {1u, 12345u, 987654321u}) {
        cv::theRNG().state = state;
        const Graphic g =
            ClickPlayerCutout::make(scene.frame, canvasPoint(scene.frame, scene.chest), std::nullopt, 0.085);
        ASSERT_TRUE(g.playerCutoutPNG);
        if (!first) first = *g.playerCutoutPNG;
        EXPECT_EQ(*g.playerCutoutPNG, *first) << state;
    }
}

// The fall-backs see the same ground: where they answer, they answer with the person (what
// they keep is mostly him), not with a block of the crop or a piece of the road.
TEST(CutoutTestSet, FallbacksCutPersonShapedRegions) {
    for (const auto& [name, scene] : test::cutoutTestSet()) {
        const Graphic g = ClickPlayerCutout::make(scene.frame, canvasPoint(scene.frame, scene.chest),
                                                  std::nullopt, 0.085, {});
        const QRect crop = PlayerMovement::sourcePixels(g, scene.frame);
        const QImage image = scene.frame.copy(crop);
        const Point seed{(scene.chest.x() - crop.x()) / crop.width(),
                         (scene.chest.y() - crop.y()) / crop.height()};
        for (const bool contrast : {false, true}) {
            QImage cut;
            try {
                cut = contrast ? ClickPlayerCutout::localContrast(image, seed)
                               : ClickPlayerCutout::personMask(image, seed);
            } catch (const std::exception&) {
                continue; // refusing is allowed: the chain goes on
            }
            int kept = 0, person = 0;
            for (int y = 0; y < crop.height(); ++y)
                for (int x = 0; x < crop.width(); ++x)
                    if (qAlpha(cut.pixel(x, y)) > 127) {
                        ++kept;
                        person += scene.mask.constScanLine(crop.y() + y)[crop.x() + x] > 127;
                    }
            const double precision = kept ? double(person) / kept : 0;
            std::printf("%-38s %-13s IoU %.3f, of it the person %.3f\n", name.c_str(),
                        contrast ? "localContrast" : "personMask", iou(cut, scene.mask, crop), precision);
            EXPECT_GE(precision, 0.85) << name << (contrast ? " localContrast" : " personMask");
        }
    }
}

} // namespace cutout_test_set_test
} // namespace zb
