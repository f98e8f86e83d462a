#include "repair/PlayerRepairComposition.h"

#include "model/Graphic.h"

#include <QImage>

#include <gtest/gtest.h>

namespace zb {
namespace player_repair_composition_test {

PlayerGroundRepair::Patch patch() {
    PlayerGroundRepair::Patch p;
    p.image = QImage(10, 10, QImage::Format_ARGB32_Premultiplied);
    p.mask = p.image;
    p.rect = QRectF(0, 0, 10, 10);
    return p;
}

Graphic erasing(GraphicKind kind) {
    Graphic g = Graphic::make(kind, 1);
    g.points = {{0.4, 0.4}, {0.5, 0.6}, {0.8, 0.5}};
    g.eraseOriginal = true;
    return g;
}

TEST(PlayerRepairActivation, ErasesShowAlwaysAndMovesOnceStarted) {
    const auto p = patch();
    Graphic erase = erasing(GraphicKind::playerErase);
    ASSERT_TRUE(PlayerRepairComposition::active(erase, &p, 0, 1));
    EXPECT_FALSE(PlayerRepairComposition::active(erase, nullptr, 0, 1)) << "no patch";
    EXPECT_FALSE(PlayerRepairComposition::active(erase, &p, 0, 0)) << "no alpha";
    erase.opacity = 1.5;
    EXPECT_DOUBLE_EQ(PlayerRepairComposition::active(erase, &p, 0, 1)->opacity, 1);
    erase.opacity = 0.5;
    EXPECT_DOUBLE_EQ(PlayerRepairComposition::active(erase, &p, 0, 0.5)->opacity, 0.25);
    erase.eraseOriginal.reset();
    EXPECT_FALSE(PlayerRepairComposition::active(erase, &p, 0, 1)) << "erasing is off";

    Graphic move = erasing(GraphicKind::playerMove);
    move.moveDelay = 1;
    EXPECT_FALSE(PlayerRepairComposition::active(move, &p, 1.0, 1));
    EXPECT_TRUE(PlayerRepairComposition::active(move, &p, 1.01, 1));
    move.points[2] = {0.45, 0.5}; // the destination is the box's centre: no move
    EXPECT_FALSE(PlayerRepairComposition::active(move, &p, 5, 1));
    move.moveScale = 1.5;
    EXPECT_TRUE(PlayerRepairComposition::active(move, &p, 5, 1)) << "a rescale also uncovers the ground";
}

TEST(PlayerRepairActivation, CleanedBaseIsSixteenByNineWithinLimits) {
    const PlayerRepairComposition::Active repair{patch(), 1};
    const struct {
        int width;
        QSize expected;
    } cases[] = {{1920, {1920, 1080}}, {1000, {1280, 720}}, {5000, {3840, 2160}}};
    for (const auto& c : cases) {
        const QImage base(c.width, c.width / 2, QImage::Format_ARGB32_Premultiplied);
        const auto cleaned = PlayerRepairComposition::cleanedBase(&base, 0, {&repair, 1});
        ASSERT_TRUE(cleaned);
        EXPECT_EQ(cleaned->size(), c.expected) << c.width;
    }
    const QImage base(64, 36, QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(PlayerRepairComposition::cleanedBase(&base, 0, {})->cacheKey(), base.cacheKey());
    EXPECT_FALSE(PlayerRepairComposition::cleanedBase(nullptr, 0, {}));
    EXPECT_EQ(PlayerRepairComposition::cleanedBase(nullptr, 0, {&repair, 1})->size(), QSize(1280, 720));
}

} // namespace player_repair_composition_test
} // namespace zb
