/*
 * Checks which player materials of a clip get a ground patch, when and how strongly a patch is
 * shown, and what base picture results. The tests follow that path in parts: repairs() picks the
 * materials and makes patches keyed by graphic id, active() turns a graphic and its patch into an
 * opacity for a given time, and cleanedBase() produces the picture with the active patches. Media
 * without a file use demo frames from a small cache that outlives a single test, so the cache test
 * must not assume it starts empty.
 */
#include "repair/PlayerRepairComposition.h"

#include "model/Graphic.h"
#include "model/Model.h"

#include <QImage>

#include <gtest/gtest.h>

namespace zb {
namespace player_repair_composition_test {

PlayerGroundRepair::Patch patch() {
    // The pixels are left unset: the tests using this patch look at presence, opacity and picture
    // size, not at colours.
    PlayerGroundRepair::Patch p;
    p.image = QImage(10, 10, QImage::Format_ARGB32_Premultiplied);
    p.mask = p.image;
    p.rect = QRectF(0, 0, 10, 10);
    return p;
}

Graphic erasing(GraphicKind kind) {
    Graphic g = Graphic::make(kind, 1);
    // The first two points are the box's corners, which puts its centre at (0.45, 0.5). The third
    // is the destination of a move.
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
    // The opacity is the graphic's own, limited to 1, times the alpha passed in: 1.5 becomes 1
    // here, and 0.5 × 0.5 gives 0.25 below.
    EXPECT_DOUBLE_EQ(PlayerRepairComposition::active(erase, &p, 0, 1)->opacity, 1);
    erase.opacity = 0.5;
    EXPECT_DOUBLE_EQ(PlayerRepairComposition::active(erase, &p, 0, 0.5)->opacity, 0.25);
    erase.eraseOriginal.reset();
    EXPECT_FALSE(PlayerRepairComposition::active(erase, &p, 0, 1)) << "erasing is off";

    Graphic move = erasing(GraphicKind::playerMove);
    move.moveDelay = 1;
    // The move must be past its delay: at exactly 1.0 the player still stands on the ground that
    // the patch would cover.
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
    // The bases are 2:1 on purpose, so the expected sizes show that the height comes from the
    // width as 16:9. Widths are kept between 1280 and 3840: 1000 is raised and 5000 is lowered.
    for (const auto& c : cases) {
        const QImage base(c.width, c.width / 2, QImage::Format_ARGB32_Premultiplied);
        const auto cleaned = PlayerRepairComposition::cleanedBase(&base, 0, {&repair, 1});
        ASSERT_TRUE(cleaned);
        EXPECT_EQ(cleaned->size(), c.expected) << c.width;
    }
    const QImage base(64, 36, QImage::Format_ARGB32_Premultiplied);
    // With nothing to repair the base comes back as it is, with the same cacheKey and without
    // being scaled up to 1280.
    EXPECT_EQ(PlayerRepairComposition::cleanedBase(&base, 0, {})->cacheKey(), base.cacheKey());
    EXPECT_FALSE(PlayerRepairComposition::cleanedBase(nullptr, 0, {}));
    // A repair without a base still gives a picture, at the smallest size.
    EXPECT_EQ(PlayerRepairComposition::cleanedBase(nullptr, 0, {&repair, 1})->size(), QSize(1280, 720));
}

} // namespace player_repair_composition_test
} // namespace zb

namespace zb {
namespace player_repair_composition_test {

QImage grassFrame() {
    QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(70, 140, 55));
    return image;
}

QImage cutout() {
    QImage image(20, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgba(200, 30, 40, 255));
    return image;
}

Graphic player(GraphicKind kind, double x, bool erase) {
    Graphic g = Graphic::make(kind, 1);
    // The box is 20 × 40 pixels of a 1280 × 720 frame, the size of cutout(): x = 0.2 spans pixels
    // 256 to 276. The third point is far from the box, so a playerMove really moves.
    g.points = {{x, 300 / 720.0}, {x + 20 / 1280.0, 340 / 720.0}, {0.9, 0.9}};
    if (erase) g.eraseOriginal = true;
    return g;
}

PlayerPitchCover coverAt(QPointF centre) {
    PlayerPitchCover c;
    c.source = {{0.1, 0.1}, {0.2, 0.2}};
    c.center = {centre.x(), centre.y()};
    c.size = {0.05, 0.1};
    return c;
}

TEST(PlayerRepairChoice, OnlyErasingMaterialsOfFreezesArePatched) {
    Media media;
    media.path = "match.mp4";
    const Graphic erase = player(GraphicKind::playerErase, 0.2, true);
    const Graphic notErasing = player(GraphicKind::playerErase, 0.4, false);
    const Graphic glow = player(GraphicKind::playerGlow, 0.6, false);
    const Graphic move = player(GraphicKind::playerMove, 0.8, true);
    const QImage base = grassFrame();
    std::unordered_map<Uuid, QImage> sprites;
    // Each graphic gets a cut-out, so one left without a patch was refused for its kind, its erase
    // setting or its clip, not for a missing sprite.
    for (const Graphic* g : {&erase, &notErasing, &glow, &move})
        sprites[g->id] = cutout();

    const struct {
        const char* name;
        Segment::Kind kind;
        std::vector<Graphic> graphics;
        std::vector<Uuid> patched;
    } cases[] = {
        {"a video clip", Segment::Kind::video, {erase, move}, {}},
        {"a freeze", Segment::Kind::freeze, {erase, notErasing, glow, move}, {erase.id, move.id}},
        {"nothing erasing", Segment::Kind::freeze, {notErasing, glow}, {}},
    };
    for (const auto& c : cases) {
        Segment clip;
        clip.kind = c.kind;
        clip.graphics = c.graphics;
        const auto repairs = PlayerRepairComposition::repairs(media, 7, clip, nullptr, &base, sprites);
        // The equal count together with the lookups below proves that exactly the listed ids are
        // patched.
        EXPECT_EQ(repairs.size(), c.patched.size()) << c.name;
        for (const Uuid& id : c.patched)
            EXPECT_TRUE(repairs.contains(id)) << c.name;
    }
    // The id joins the media id, the path and the frame, so another path gives another id. Without
    // a path, "demo" takes its place.
    EXPECT_EQ(PlayerRepairComposition::repairCacheID(media, 7), media.id.toString() + ":match.mp4:7");
    media.path.reset();
    EXPECT_EQ(PlayerRepairComposition::repairCacheID(media, 7), media.id.toString() + ":demo:7");
}

TEST(PlayerRepairChoice, TheClipsVersionWinsAndACoverNeverFallsBack) {
    Media media;
    const QImage base = grassFrame();
    Graphic inClip = player(GraphicKind::playerErase, 0.2, true);
    inClip.pitchCover = coverAt({0.3, 0.3});
    // The copy keeps the id, so both clips hold a version of the same graphic and one has to win.
    // The clip's cover is centred at 0.3 × 1280 = 384, the previous one's at 896.
    Graphic inPrevious = inClip;
    inPrevious.pitchCover = coverAt({0.7, 0.7});
    Segment clip, previous;
    clip.kind = previous.kind = Segment::Kind::freeze;
    clip.graphics = {inClip};
    previous.graphics = {inPrevious};
    const std::unordered_map<Uuid, QImage> sprites{{inClip.id, cutout()}};

    auto repairs = PlayerRepairComposition::repairs(media, 3, clip, &previous, &base, sprites);
    ASSERT_EQ(repairs.size(), 1u);
    EXPECT_NEAR(repairs.at(inClip.id).rect.center().x(), 0.3 * 1280, 1e-9);

    // A cover whose source lies outside the picture (in the bars of a 4:3 frame) gives no patch,
    // although a cut-out for the automatic patch is there.
    QImage narrow(960, 720, QImage::Format_ARGB32_Premultiplied);
    narrow.fill(QColor(70, 140, 55));
    // The picture starts at x = 160 of 1280, while this source ends at 128.
    clip.graphics[0].pitchCover->source = {{0.01, 0.1}, {0.1, 0.3}};
    EXPECT_TRUE(PlayerRepairComposition::repairs(media, 3, clip, nullptr, &narrow, sprites).empty());
}

TEST(PlayerRepairChoice, MediaWithoutFileRepairAgainstTheDemoPitch) {
    Media media; // no path: the demo pitch stands in for footage
    Segment clip;
    clip.kind = Segment::Kind::freeze;
    clip.graphics = {player(GraphicKind::playerErase, 0.2, true)};
    clip.graphics[0].pitchCover = coverAt({0.5, 0.5});
    EXPECT_EQ(PlayerRepairComposition::repairs(media, 1001, clip, nullptr, nullptr, {}).size(), 1u);

    // Four demo frames are kept; a fifth empties the cache before it is stored. New frames are
    // asked for until one of them empties the cache (the frame before it is gone): then it holds
    // that frame and the one before.
    std::int64_t frame = 3000;
    qint64 before = PlayerRepairComposition::demoFrame(frame)->cacheKey();
    // Asking for the frame before shows whether it was dropped: a new cacheKey means it was
    // rendered again. From an empty cache, 3000 to 3003 fill it, 3004 empties it, and asking for
    // 3003 stores that again, so the loop ends at 3004 with two frames held.
    for (;;) {
        PlayerRepairComposition::demoFrame(++frame);
        const qint64 previous = PlayerRepairComposition::demoFrame(frame - 1)->cacheKey();
        if (previous != before) break;
        before = PlayerRepairComposition::demoFrame(frame)->cacheKey();
    }
    const qint64 kept = PlayerRepairComposition::demoFrame(frame)->cacheKey();
    // With two frames held, these two bring the cache to four, and 4003 is the fifth.
    PlayerRepairComposition::demoFrame(4001);
    PlayerRepairComposition::demoFrame(4002);
    EXPECT_EQ(PlayerRepairComposition::demoFrame(frame)->cacheKey(), kept) << "four frames are kept";
    PlayerRepairComposition::demoFrame(4003);
    EXPECT_NE(PlayerRepairComposition::demoFrame(frame)->cacheKey(), kept) << "the fifth empties the cache";
    EXPECT_EQ(PlayerRepairComposition::demoFrame(frame)->size(), QSize(1280, 720));
}

} // namespace player_repair_composition_test
} // namespace zb
