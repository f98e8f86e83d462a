/*
 * Checks how a pitch cover is cut from a picture and turned into a patch: the raster size, the
 * feathered mask, the inputs that give no patch, and when a cached result is reused. The tests
 * pass a one-colour picture and a cover centred on the canvas to cached(), then inspect the image,
 * mask and rectangles that come back. Expected rectangles are in units of a 1280 × 720 canvas,
 * whatever the picture's resolution.
 */
#include "repair/PlayerPitchCoverRaster.h"

#include "model/Primitives.h"

#include <gtest/gtest.h>

namespace zb {
namespace player_pitch_cover_raster_test {

QImage picture(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(70, 140, 55));
    return image;
}

PlayerPitchCover cover(Point size, double feather = 12) {
    PlayerPitchCover c;
    c.source = {{0.1, 0.1}, {0.3, 0.4}};
    c.center = {0.5, 0.5};
    c.size = size;
    c.feather = feather;
    return c;
}

TEST(PlayerPitchCoverRaster, RasterSizeFollowsCoverAndSource) {
    const struct {
        QSize picture;
        Point size;
        QSize raster;
    } cases[] = {
        {{1920, 1080}, {0.5, 0.5}, {960, 540}}, // 1.5 source pixels a canvas unit
        {{3840, 2160}, {1, 1}, {1920, 1080}},   // the 1920 cap, although the source allows 3
        {{640, 360}, {0.5, 0.5}, {320, 180}},   // never finer than the source
    };
    for (const auto& c : cases) {
        const auto patch =
            PlayerPitchCoverRaster::cached(picture(c.picture.width(), c.picture.height()), cover(c.size));
        ASSERT_TRUE(patch) << c.picture.width();
        EXPECT_EQ(patch->image.size(), c.raster) << c.picture.width();
        // The rectangle depends on the cover alone: size 0.5 gives left 640 - 320 = 320, top 360 -
        // 180 = 180 and 640 × 360 units for each picture width.
        EXPECT_EQ(patch->rect, QRectF(0.5 * 1280 - c.size.x * 640, 0.5 * 720 - c.size.y * 360,
                                      c.size.x * 1280, c.size.y * 720));
    }
}

TEST(PlayerPitchCoverRaster, FeatherFadesTheEdges) {
    const QImage base = picture(1280, 720);
    const auto hard = PlayerPitchCoverRaster::cached(base, cover({0.2, 0.2}, 0));
    ASSERT_TRUE(hard);
    // The raster is 256 × 144 here (0.2 of 1280 × 720 at one pixel a unit), so these are its first
    // pixel, one near the middle and its last.
    for (const QPoint p : {QPoint(0, 0), QPoint(127, 70), QPoint(255, 143)}) {
        EXPECT_EQ(hard->image.pixel(p), base.pixel(0, 0));
        EXPECT_EQ(qAlpha(hard->mask.pixel(p)), 255);
    }
    const auto soft = PlayerPitchCoverRaster::cached(base, cover({0.2, 0.2}, 20));
    ASSERT_TRUE(soft);
    EXPECT_LT(qAlpha(soft->mask.pixel(0, 72)), 10);
    EXPECT_EQ(qAlpha(soft->mask.pixel(128, 72)), 255);
    // The fade must be in the image's own alpha too, not just in the separate mask.
    EXPECT_EQ(qAlpha(soft->image.pixel(0, 72)), qAlpha(soft->mask.pixel(0, 72)));
    // A feather beyond half the shorter side (here 36) is limited to that half.
    const auto limited = PlayerPitchCoverRaster::cached(base, cover({0.2, 0.1}, 60));
    const auto half = PlayerPitchCoverRaster::cached(base, cover({0.2, 0.1}, 36));
    ASSERT_TRUE(limited && half);
    EXPECT_EQ(limited->mask, half->mask);
    // Row 20 is within 36 rows of the top edge, so it must still be fading.
    EXPECT_LT(qAlpha(limited->mask.pixel(128, 20)), 255);
}

TEST(PlayerPitchCoverRaster, RefusesWhatCannotBeCut) {
    const QImage base = picture(1280, 720);
    PlayerPitchCover sameX = cover({0.2, 0.2});
    // Equal x in both corners leaves a source of no width.
    sameX.source[1].x = sameX.source[0].x;
    EXPECT_FALSE(PlayerPitchCoverRaster::cached(base, sameX));
    EXPECT_FALSE(PlayerPitchCoverRaster::cached(base, cover({0.00005, 0.2}))) << "under 0.1 canvas units";
    // A 4:3 picture leaves bars at the sides: a source wholly in a bar gives nothing, one partly
    // in it copies only the part inside, and the patch still fills the whole cover.
    const QImage narrow = picture(960, 720);
    // The 960-wide picture is centred in 1280 units, so each bar is 160 wide. This source spans x
    // 12.8 to 128, all of it in the left bar; the next one spans 64 to 384 and is clipped to start
    // at 160.
    PlayerPitchCover inBar = cover({0.2, 0.2});
    inBar.source = {{0.01, 0.1}, {0.1, 0.3}};
    EXPECT_FALSE(PlayerPitchCoverRaster::cached(narrow, inBar));
    PlayerPitchCover partly = inBar;
    partly.source = {{0.05, 0.1}, {0.3, 0.3}};
    const auto patch = PlayerPitchCoverRaster::cached(narrow, partly);
    ASSERT_TRUE(patch);
    EXPECT_DOUBLE_EQ(patch->donorRect.left(), 160);
    EXPECT_EQ(patch->rect.width(), 0.2 * 1280);
}

TEST(PlayerPitchCoverRaster, CachedByPictureIdentity) {
    const QImage base = picture(1280, 720);
    const auto first = PlayerPitchCoverRaster::cached(base, cover({0.2, 0.2}, 5));
    ASSERT_TRUE(first);
    EXPECT_EQ(PlayerPitchCoverRaster::cached(base, cover({0.2, 0.2}, 5))->image.cacheKey(),
              first->image.cacheKey());
    // copy() has equal pixels but its own cacheKey, so it must miss the cache: pictures are told
    // apart by identity, not by content.
    EXPECT_NE(PlayerPitchCoverRaster::cached(base.copy(), cover({0.2, 0.2}, 5))->image.cacheKey(),
              first->image.cacheKey());
    EXPECT_NE(PlayerPitchCoverRaster::cached(base, cover({0.2, 0.2}, 6))->image.cacheKey(),
              first->image.cacheKey());
}

} // namespace player_pitch_cover_raster_test
} // namespace zb
