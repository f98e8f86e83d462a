#include "support/LanguageScope.h"

#include "ghost/BlobKey.h"
#include "ghost/PlayerSprites.h"
#include "render/FrameReader.h"
#include "render/RenderError.h"
#include "repair/StoredPng.h"
#include "store/PreviewSeams.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>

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

TEST(PlayerSprites, AStoredCutoutIsKnownByItsBufferWithoutReadingIt) {
    // Sprites are asked for on every frame: the key recognises the buffer the document's copies
    // share, and compares the bytes of another buffer only once.
    const Blob png = *StoredPng::encode(filled(60, 100, Qt::blue));
    BlobKey key(png);
    EXPECT_TRUE(key.sameBuffer(Blob(png)));
    const Blob reopened(png.bytes());
    EXPECT_FALSE(key.sameBuffer(reopened));
    EXPECT_TRUE(key.sameBytes(reopened));
    EXPECT_TRUE(key.sameBuffer(reopened));
    const Blob other = *StoredPng::encode(filled(60, 100, Qt::red));
    EXPECT_FALSE(key.sameBuffer(other));
    EXPECT_FALSE(key.sameBytes(other));
    EXPECT_FALSE(key.sameBuffer(Blob()));

    PlayerMovement::clearSpriteCaches();
    Media media;
    media.id = Uuid::random();
    const QImage base = filled(1280, 720, Qt::green);
    Graphic g = material(GraphicKind::playerMove, {600, 300, 60, 100});
    g.playerCutoutPNG = png;
    const qint64 sprite = PlayerMovement::extract(media, 0, g, base).cacheKey();
    g.playerCutoutPNG = reopened;
    EXPECT_EQ(PlayerMovement::extract(media, 0, g, base).cacheKey(), sprite);
    g.playerCutoutPNG = other;
    EXPECT_EQ(PlayerMovement::extract(media, 0, g, base).pixel(30, 50), qRgb(255, 0, 0));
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

std::string failure(const std::function<void()>& run) {
    try {
        run();
    } catch (const RenderError& e) {
        return e.what();
    }
    return "";
}

// Generated footage: a box around a demo player gives the plain crop, one on empty grass the
// request to box the whole player. A stored cut-out claiming a huge picture is not decoded and
// counts as none.
TEST(PlayerSprites, DemoFootageAndStoredCutoutsBeyondTheBound) {
    const test::LanguageScope english(DisplayLanguage::en);
    PlayerMovement::clearSpriteCaches();
    Media demo;
    demo.id = Uuid::random();
    QImage huge(4096, 4096, QImage::Format_Grayscale8); // 67 MB once decoded to 32-bit pixels
    huge.fill(200);
    const auto hugePng = StoredPng::encode(huge);
    ASSERT_TRUE(hugePng);
    struct Case {
        QRectF box;
        bool hugeStored;
        std::string error;
    };
    const std::string boxHim = "Draw a box around the player's whole body.";
    const Case cases[] = {
        {{226, 296, 60, 70}, false, ""},    // the first demo player at frame 0
        {{50, 50, 60, 100}, false, boxHim}, // grass
        {{50, 50, 60, 100}, true, boxHim},  // grass, with the huge cut-out refused
        {{226, 296, 60, 70}, true, ""},
    };
    for (const Case& c : cases) {
        Graphic g = material(GraphicKind::playerMove, c.box);
        if (c.hugeStored) g.playerCutoutPNG = *hugePng;
        QImage sprite;
        EXPECT_EQ(failure([&] { sprite = PlayerMovement::extract(demo, 0, g, std::nullopt); }), c.error);
        if (c.error.empty()) {
            EXPECT_EQ(sprite.size(), QSize(60, 70));
            EXPECT_EQ(sprite, PlayerMovement::sourceCrop(0, g, std::nullopt));
        }
    }
    // Within the bound a stored cut-out is used as it is.
    Graphic g = material(GraphicKind::playerMove, {50, 50, 60, 100});
    g.playerCutoutPNG = StoredPng::encode(filled(3000, 3000, Qt::blue));
    EXPECT_EQ(PlayerMovement::extract(demo, 0, g, std::nullopt).size(), QSize(3000, 3000));
}

TEST(PlayerSprites, TheThirtySecondAutomaticCutoutEmptiesTheirCache) {
    PlayerMovement::clearSpriteCaches();
    Media demo;
    demo.id = Uuid::random();
    std::vector<std::size_t> counts;
    for (int i = 0; i < 33; ++i) {
        // Boxes a pixel apart around the same demo player: each its own cut-out.
        PlayerMovement::extract(demo, 0, material(GraphicKind::playerMove, {226.0 - i, 296, 60, 70}),
                                std::nullopt);
        counts.push_back(PlayerMovement::automaticCutoutCount());
    }
    EXPECT_EQ(counts[30], 31u);
    EXPECT_EQ(counts[31], 1u);
    EXPECT_EQ(counts[32], 2u);
}

TEST(PlayerSprites, SpritesAreBoundedByBytesAndAnOversizedOneIsNeverKept) {
    PlayerMovement::clearSpriteCaches();
    Media media;
    media.id = Uuid::random();
    const QImage base = filled(1280, 720, Qt::green);
    const auto extracted = [&](const Graphic& g) {
        return PlayerMovement::extract(media, 0, g, base).cacheKey();
    };
    // Four sprites of 16,000,000 bytes fill the 64,000,000; a fifth pushes out the oldest.
    std::vector<Graphic> large;
    for (int i = 0; i < 5; ++i) {
        Graphic g = material(GraphicKind::playerMove, {600, 300, 60, 100});
        QImage picture(1000, 4000, QImage::Format_Grayscale8);
        picture.fill(i * 10);
        g.playerCutoutPNG = StoredPng::encode(picture);
        large.push_back(g);
    }
    std::vector<qint64> keys;
    for (const Graphic& g : large)
        keys.push_back(extracted(g));
    EXPECT_EQ(PlayerMovement::spriteCount(), 4u);
    EXPECT_EQ(extracted(large[4]), keys[4]);
    EXPECT_EQ(extracted(large[1]), keys[1]);
    EXPECT_NE(extracted(large[0]), keys[0]);

    // Refinement strokes over a 4,200 × 4,000 frame give a sprite above the bound: made every time.
    PlayerMovement::clearSpriteCaches();
    const QImage bigBase = filled(4200, 4000, QColor(90, 90, 90));
    Graphic whole = material(GraphicKind::playerMove, {0, 0, 1280, 720});
    whole.cutoutStrokes = std::vector<ProtectionStroke>{{{{0.5, 0.5}}, 40, ProtectionStroke::Mode::restore}};
    const QImage first = PlayerMovement::extract(media, 0, whole, bigBase);
    EXPECT_GT(qint64(first.bytesPerLine()) * first.height(), 64'000'000);
    EXPECT_EQ(PlayerMovement::spriteCount(), 0u);
    EXPECT_NE(PlayerMovement::extract(media, 0, whole, bigBase).cacheKey(), first.cacheKey());
}

// The preview worker, the export and the main thread extract at once: the same and different
// sprites, with and without strokes (which take both locks). Run under ThreadSanitizer too.
TEST(PlayerSprites, ExtractionFromSeveralThreadsAtOnce) {
    PlayerMovement::clearSpriteCaches();
    Media demo;
    demo.id = Uuid::random();
    std::vector<Graphic> materials;
    for (int i = 0; i < 40; ++i) {
        Graphic g = material(GraphicKind::playerMove, {226.0 - i % 8, 296, 60, 70});
        if (i % 3 == 0)
            g.cutoutStrokes =
                std::vector<ProtectionStroke>{{{{0.5, 0.5}}, 20 + double(i), ProtectionStroke::Mode::erase}};
        if (i % 5 == 0) g.points[0].x = -1, g.points[1].x = -0.5; // outside the picture: fails
        materials.push_back(g);
    }
    std::atomic<int> made = 0;
    const auto work = [&](int offset) {
        for (int round = 0; round < 3; ++round)
            for (std::size_t i = 0; i < materials.size(); ++i) {
                const Graphic& g = materials[(i + std::size_t(offset)) % materials.size()];
                try {
                    if (!PlayerMovement::extract(demo, round, g, std::nullopt).isNull()) ++made;
                } catch (const RenderError&) {
                }
            }
    };
    std::vector<std::future<void>> runs;
    for (int t = 0; t < 3; ++t)
        runs.push_back(std::async(std::launch::async, work, t * 13));
    for (auto& run : runs)
        ASSERT_EQ(run.wait_for(std::chrono::seconds(120)), std::future_status::ready) << "deadlock";
    EXPECT_GT(made.load(), 0);
    EXPECT_LE(PlayerMovement::spriteCount(), 32u);
    EXPECT_LE(PlayerMovement::automaticCutoutCount(), 31u);
}

} // namespace player_sprites_test
} // namespace zb
