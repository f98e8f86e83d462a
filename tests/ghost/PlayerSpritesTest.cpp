#include "support/LanguageScope.h"

#include "ghost/PlayerSprites.h"
#include "render/FrameReader.h"
#include "render/RenderError.h"
#include "repair/StoredPng.h"
#include "store/PreviewSeams.h"

#include <gtest/gtest.h>

namespace zb {
namespace player_sprites_test {

Graphic material(GraphicKind kind, QRectF box) {
    Graphic g = Graphic::newMaterial(kind);
    g.points = {{box.left() / 1280, box.top() / 720},
                {box.right() / 1280, box.bottom() / 720},
                {box.center().x() / 1280, box.center().y() / 720}};
    return g;
}

QImage filled(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

TEST(PlayerSprites, TheCropFollowsTheFittedFrameAndFailsOutsideIt) {
    const test::LanguageScope english(DisplayLanguage::en);
    // A 4:3 frame of 960 × 720 pixels shows at x 160 … 1120 of the canvas.
    const QImage base = filled(960, 720, Qt::green);
    const QImage crop =
        PlayerMovement::sourceCrop(0, material(GraphicKind::playerMove, {600.5, 300, 60, 100}), base);
    EXPECT_EQ(crop.size(), QSize(61, 100)); // widened outwards to whole pixels
    try {
        PlayerMovement::sourceCrop(0, material(GraphicKind::playerMove, {20, 300, 60, 100}), base);
        FAIL();
    } catch (const RenderError& e) {
        EXPECT_STREQ(e.what(), "The cutout area is outside the video.");
    }
}

TEST(PlayerSprites, ASubjectNeedsMoreThanTwoAndMoreThanHalfAPercentOfOpaquePixels) {
    struct Case {
        QSize size;
        int opaque;
        int alpha;
        bool subject;
    };
    const Case cases[] = {
        {{100, 100}, 50, 255, false},                              // exactly 0.5 %
        {{100, 100}, 51, 255, true},  {{100, 100}, 60, 64, false}, // alpha must be above 64
        {{100, 100}, 60, 65, true},   {{10, 10}, 2, 255, false},
        {{10, 10}, 3, 255, true},     {{0, 0}, 0, 0, false},
    };
    for (const Case& c : cases) {
        QImage image(c.size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        for (int i = 0; i < c.opaque; ++i)
            image.setPixel(i % c.size.width(), i / c.size.width(), qRgba(255, 0, 0, c.alpha));
        EXPECT_EQ(PlayerMovement::hasSubject(image), c.subject) << c.opaque << " at " << c.alpha;
    }
}

TEST(PlayerSprites, StrokesAreDrawnOverTheStoredCutout) {
    PlayerMovement::clearSpriteCaches();
    Media media;
    media.id = Uuid::random();
    Graphic g = material(GraphicKind::playerMove, {600, 300, 60, 100});
    g.playerCutoutPNG = StoredPng::encode(filled(60, 100, QColor(0, 0, 255)));
    const QImage base = filled(1280, 720, QColor(255, 0, 0));
    const QImage plain = PlayerMovement::extract(media, 0, g, base);
    EXPECT_EQ(plain.pixel(30, 50), qRgb(0, 0, 255));
    g.cutoutStrokes = std::vector<ProtectionStroke>{{{{0.5, 0.5}}, 40, ProtectionStroke::Mode::restore}};
    const QImage refined = PlayerMovement::extract(media, 0, g, base);
    EXPECT_EQ(refined.pixel(30, 50), qRgb(255, 0, 0));
    EXPECT_EQ(refined.pixel(2, 2), qRgb(0, 0, 255));
}

// A failing erase material is left out; a failing glow or movement fails the frame.
TEST(PlayerSprites, PlayerFramesDropFailingErasesOnly) {
    PlayerMovement::clearSpriteCaches();
    Media media;
    media.id = Uuid::random();
    media.path = "clip.mp4";
    const QImage base = filled(960, 720, QColor(40, 140, 60)); // bars left and right
    Graphic good = material(GraphicKind::playerMove, {600, 300, 60, 100});
    good.playerCutoutPNG = StoredPng::encode(filled(60, 100, Qt::blue));
    struct Case {
        GraphicKind failing;
        bool fails;
    };
    for (const Case c : {Case{GraphicKind::playerErase, false}, Case{GraphicKind::playerMove, true},
                         Case{GraphicKind::playerGlow, true}}) {
        Segment clip;
        clip.id = Uuid::random();
        clip.graphics = {material(c.failing, {20, 300, 60, 100}), good};
        FrameReader reader(true);
        if (c.fails) {
            EXPECT_THROW(playerFrames(reader, media, 0, clip, nullptr, &base), RenderError);
        } else {
            const auto sprites = playerFrames(reader, media, 0, clip, nullptr, &base);
            EXPECT_EQ(sprites.size(), 1u);
            EXPECT_TRUE(sprites.contains(good.id));
        }
    }
    // The clip's own material wins over one of the same id in the previous clip.
    Segment clip, previous;
    clip.graphics = {good};
    Graphic twin = good;
    twin.playerCutoutPNG = StoredPng::encode(filled(60, 100, Qt::red));
    previous.graphics = {twin};
    FrameReader reader(true);
    const auto sprites = playerFrames(reader, media, 0, clip, &previous, &base);
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_EQ(sprites.at(good.id).pixel(5, 5), QColor(Qt::blue).rgb());
}

TEST(PlayerSprites, TheThirtyThirdSpriteEvictsTheLeastRecentlyUsed) {
    PlayerMovement::clearSpriteCaches();
    Media media;
    media.id = Uuid::random();
    const QImage base = filled(1280, 720, Qt::green);
    std::vector<Graphic> materials;
    for (int i = 0; i < 33; ++i) {
        Graphic g = material(GraphicKind::playerMove, {600, 300, 60, 100});
        g.playerCutoutPNG = StoredPng::encode(filled(6, 10, QColor(i, 0, 0)));
        materials.push_back(g);
    }
    std::vector<qint64> keys;
    for (int i = 0; i < 32; ++i)
        keys.push_back(PlayerMovement::extract(media, 0, materials[std::size_t(i)], base).cacheKey());
    // Reading the oldest makes it the most recent; the 33rd then pushes out the second.
    EXPECT_EQ(PlayerMovement::extract(media, 0, materials[0], base).cacheKey(), keys[0]);
    PlayerMovement::extract(media, 0, materials[32], base);
    EXPECT_EQ(PlayerMovement::extract(media, 0, materials[0], base).cacheKey(), keys[0]);
    EXPECT_EQ(PlayerMovement::extract(media, 0, materials[2], base).cacheKey(), keys[2]);
    EXPECT_NE(PlayerMovement::extract(media, 0, materials[1], base).cacheKey(), keys[1]);
}

} // namespace player_sprites_test
} // namespace zb
