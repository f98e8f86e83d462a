#include "repair/RepairPatchCache.h"
#include "repair/PlayerGroundRepair.h"

#include "model/Graphic.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zb {
namespace repair_patch_cache_test {

// A cache of numbers whose `make` counts its runs, so hits and misses can be told apart.
struct Counting {
    RepairPatchCache<int, int> cache;
    int made = 0;
    std::optional<int> get(int key, std::int64_t cost = 1) {
        return cache.get(key, [&]() -> std::optional<std::pair<int, std::int64_t>> {
            ++made;
            return std::pair{key * 10, cost};
        });
    }
    bool hits(int key) {
        const int before = made;
        get(key);
        return made == before;
    }
};

TEST(RepairPatchCache, EvictsTheLeastRecentlyUsed) {
    Counting c;
    for (int key = 1; key <= 12; ++key)
        c.get(key);
    EXPECT_TRUE(c.hits(1)); // the oldest, now saved from the next eviction
    c.get(13);              // evicts 2, the least recently used
    EXPECT_EQ(c.cache.size(), 12u);
    EXPECT_TRUE(c.hits(1));
    EXPECT_TRUE(c.hits(13));
    EXPECT_FALSE(c.hits(2));
}

TEST(RepairPatchCache, ByteBudgetCountsEveryEntry) {
    const std::int64_t budget = RepairPatchCache<int, int>::mostBytes;
    const struct {
        std::int64_t first, second;
        bool bothKept;
    } cases[] = {
        {budget / 2, budget / 2, true},      // exactly the budget
        {budget / 2, budget / 2 + 1, false}, // one byte over: the first goes
    };
    for (const auto& row : cases) {
        Counting c;
        c.get(1, row.first);
        c.get(2, row.second);
        EXPECT_TRUE(c.hits(2));
        EXPECT_EQ(c.hits(1), row.bothKept);
    }
    // An entry above the budget alone empties the cache and is returned without being kept.
    Counting c;
    c.get(1);
    EXPECT_EQ(c.get(99, budget + 1), 990);
    EXPECT_EQ(c.cache.size(), 0u);
    EXPECT_FALSE(c.hits(99));
}

QImage grass(int width = 1280, int height = 720) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(70, 140, 55));
    QPainter p(&image); // a little texture, so donors are scored on more than their distance
    for (int x = 0; x < width; x += 40)
        p.fillRect(x, 0, 20, height, QColor(76, 150, 60));
    return image;
}

QImage sprite() {
    QImage image(20, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgba(200, 30, 40, 255));
    return image;
}

Graphic eraser() {
    Graphic g = Graphic::make(GraphicKind::playerErase, 1);
    g.points = {{600 / 1280.0, 300 / 720.0}, {620 / 1280.0, 340 / 720.0}, {0.5, 0.5}};
    g.eraseOriginal = true;
    return g;
}

TEST(PlayerGroundPatchCache, RefusesInvalidMaterialData) {
    const QImage base = grass(), cutout = sprite();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        std::function<void(Graphic&, std::vector<QRectF>&)> change;
        bool patched;
    } cases[] = {
        {"valid", [](Graphic&, std::vector<QRectF>&) {}, true},
        {"erasing off", [](Graphic& g, std::vector<QRectF>&) { g.eraseOriginal = false; }, false},
        {"erasing absent", [](Graphic& g, std::vector<QRectF>&) { g.eraseOriginal.reset(); }, false},
        {"a glow", [](Graphic& g, std::vector<QRectF>&) { g.kind = GraphicKind::playerGlow; }, false},
        {"one point", [](Graphic& g, std::vector<QRectF>&) { g.points.resize(1); }, false},
        {"a point off the frame", [](Graphic& g, std::vector<QRectF>&) { g.points[1].x = 1.2; }, false},
        {"zero width", [](Graphic& g, std::vector<QRectF>&) { g.points[1].x = g.points[0].x; }, false},
        {"256 boxes", [](Graphic&, std::vector<QRectF>& r) { r.assign(256, QRectF(10, 10, 5, 5)); }, true},
        {"257 boxes", [](Graphic&, std::vector<QRectF>& r) { r.assign(257, QRectF(10, 10, 5, 5)); }, false},
        {"negative width", [](Graphic&, std::vector<QRectF>& r) { r = {QRectF(10, 10, -5, 5)}; }, false},
        {"infinite edge", [inf](Graphic&, std::vector<QRectF>& r) { r = {QRectF(10, 10, inf, 5)}; }, false},
        {"chosen ground off the frame",
         [](Graphic& g, std::vector<QRectF>&) {
             g.repairSource = Point{1.5, 0.5};
         },
         false},
        {"two ground values",
         [](Graphic& g, std::vector<QRectF>&) {
             g.groundRGB = RGB{0.3, 0.5};
         },
         false},
        {"four ground values",
         [](Graphic& g, std::vector<QRectF>&) {
             g.groundRGB = RGB{0.3, 0.5, 0.2, 1};
         },
         false},
        {"a ground value above 1",
         [](Graphic& g, std::vector<QRectF>&) {
             g.groundRGB = RGB{0.3, 1.5, 0.2};
         },
         false},
        {"the ground given",
         [](Graphic& g, std::vector<QRectF>&) {
             g.groundRGB = RGB{70 / 255.0, 140 / 255.0, 55 / 255.0};
         },
         true},
    };
    for (const auto& c : cases) {
        Graphic g = eraser();
        std::vector<QRectF> boxes;
        c.change(g, boxes);
        EXPECT_EQ(bool(PlayerGroundRepair::cached(base, cutout, g, boxes, std::string("refuses:") + c.name,
                                                  nullptr)),
                  c.patched)
            << c.name;
    }
}

TEST(PlayerGroundPatchCache, KeyedByImageIdentityNotPixels) {
    const QImage base = grass(), cutout = sprite();
    const Graphic g = eraser();
    const auto first = PlayerGroundRepair::cached(base, cutout, g, {}, "identity", nullptr);
    ASSERT_TRUE(first);
    // The same frame again (the preview refreshed): the stored patch, not a new search.
    const QImage sameFrame = base;
    EXPECT_EQ(PlayerGroundRepair::cached(sameFrame, cutout, g, {}, "identity", nullptr)->image.cacheKey(),
              first->image.cacheKey());
    // A third point (the move's destination) is not part of the key; passing the boxes as the
    // preserved list is the same as leaving it out.
    Graphic moved = g;
    moved.points[2] = {0.9, 0.9};
    const std::vector<QRectF> none;
    EXPECT_EQ(PlayerGroundRepair::cached(base, cutout, moved, none, "identity", &none)->image.cacheKey(),
              first->image.cacheKey());
    // The same pixels decoded again into a new image: computed anew.
    const QImage decodedAgain = base.copy();
    const auto again = PlayerGroundRepair::cached(decodedAgain, cutout, g, {}, "identity", nullptr);
    ASSERT_TRUE(again);
    EXPECT_NE(again->image.cacheKey(), first->image.cacheKey());
    EXPECT_EQ(again->image, first->image);
}

TEST(PlayerGroundPatchCache, OversizedFrameIsNotKept) {
    // A 7680 × 4320 frame alone costs 132,710,400 bytes: returned, never stored.
    const QImage base = grass(7680, 4320), cutout = sprite();
    const Graphic g = eraser();
    const auto first = PlayerGroundRepair::cached(base, cutout, g, {}, "oversized", nullptr);
    ASSERT_TRUE(first);
    EXPECT_NE(PlayerGroundRepair::cached(base, cutout, g, {}, "oversized", nullptr)->image.cacheKey(),
              first->image.cacheKey());
}

} // namespace repair_patch_cache_test
} // namespace zb
