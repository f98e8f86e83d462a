/*
 * Checks three painted effects, the glow round a player cut-out, the shading beside a line and the
 * rising laser wall, through their geometry and through single pixels read back. Builder functions
 * place points on a 1280 × 720 canvas and leave the other Graphic fields at their defaults, so a
 * test sets just what it is about. Drawing tests paint into an offscreen image and compare
 * premultiplied pixels with hand-worked colours. The glow tests also exercise a raster cache
 * shared by all callers, so their fixture empties it around each test. The closing tests cover the
 * caller's painter state and unusable numbers.
 */
#include "render/MaterialEffects.h"

#include "model/Graphic.h"
#include "model/Model.h"
#include "render/RendererGeometry.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <limits>
#include <string>
#include <vector>

namespace zb {
namespace material_effects_test {

// Non-finite inputs for the rejection and clamping cases. NaN compares false with everything, so a
// plain range check can let it through, which is why it gets cases of its own.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Fields that are not set here keep the Graphic's defaults, and several expected values below rest
// on that: an absent glow width acts as 4, and an absent wall height as 160.
Graphic material(GraphicKind kind, std::vector<Point> points, double size = 1) {
    Graphic g;
    g.kind = kind;
    g.points = std::move(points);
    g.size = size;
    return g;
}

// A point given in canvas units.
Point at(double x, double y) {
    // Graphic points are fractions of the canvas, so at(640, 360) is {0.5, 0.5}. The division can
    // leave a rounding error, hence the tolerances in most comparisons.
    return {x / 1280, y / 720};
}

// A default Segment has no perspective, so points map straight to the canvas by 1280 and 720. The
// expected coordinates in the flat cases depend on this.
Segment flatClip() {
    return Segment{};
}

// A clip whose pitch quad is not the unit square, seen in perspective.
Segment perspectiveClip() {
    // The quad is a trapezoid, 0.6 wide at the top and 0.96 at the bottom. A projection that was
    // skipped by mistake would therefore move points visibly and fail the comparison.
    Segment s;
    s.perspective = true;
    s.pitch = {{0.2, 0.25}, {0.8, 0.25}, {0.98, 0.95}, {0.02, 0.95}};
    return s;
}

// The fill is needed even for a transparent canvas, because a new QImage holds uninitialised
// pixels. The premultiplied format decides how the expected colours must be written throughout
// this file.
QImage canvas(QColor fill = Qt::transparent) {
    QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

// Every channel of the premultiplied pixel within `tolerance` of the expected one.
::testing::AssertionResult pixelNear(const QImage& image, int x, int y, QRgb expected, int tolerance = 3) {
    // For this format pixel() hands back the stored premultiplied value, so callers must give
    // premultiplied colours too. Green 255 at alpha 51 is expected as green 51, not 255.
    const QRgb got = image.pixel(x, y);
    const int d =
        std::max({std::abs(qRed(got) - qRed(expected)), std::abs(qGreen(got) - qGreen(expected)),
                  std::abs(qBlue(got) - qBlue(expected)), std::abs(qAlpha(got) - qAlpha(expected))});
    if (d <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is "
           << QColor::fromRgba(got).name(QColor::HexArgb).toStdString() << ", expected "
           << QColor::fromRgba(expected).name(QColor::HexArgb).toStdString();
}

// Uses EXPECT rather than ASSERT, so both coordinates are reported and the calling loop goes on to
// its next case; the label tells which case failed.
void expectPointNear(const QPointF& got, const QPointF& expected, const std::string& what,
                     double eps = 1e-9) {
    EXPECT_NEAR(got.x(), expected.x(), eps) << what;
    EXPECT_NEAR(got.y(), expected.y(), eps) << what;
}

// ---------------------------------------------------------------------------------------------
// Player glow

// A glow whose rectangle is `w` × `h` canvas units around (640, 360).
Graphic glow(double w, double h, double size = 1) {
    // The first two points only give the rectangle's width and height by their distance; the third
    // is its centre. Moving the first pair together would change nothing, which is why a fixed
    // corner at (100, 100) will do.
    return material(GraphicKind::playerGlow, {at(100, 100), at(100 + w, 100 + h), at(640, 360)}, size);
}

QImage opaqueSprite(int w, int h) {
    QImage sprite(w, h, QImage::Format_ARGB32_Premultiplied);
    sprite.fill(qRgba(200, 30, 30, 255));
    return sprite;
}

// The cache outlives a single test, and the tests count its entries exactly. Clearing before keeps
// out rasters left by earlier code, and clearing after gives back the memory and leaves later
// tests an empty cache.
class PlayerGlow : public ::testing::Test {
  protected:
    void SetUp() override { PlayerGlowEffect::clearCache(); }
    void TearDown() override { PlayerGlowEffect::clearCache(); }
};

// Fewer than three points leave no centre, so the result is the empty rectangle. In the second
// case the corners run right to left, which shows that the span is taken without its sign, and the
// fourth point has no effect.
TEST_F(PlayerGlow, Bounds) {
    EXPECT_EQ(PlayerGlowEffect::bounds(material(GraphicKind::playerGlow, {at(0, 0), at(10, 10)})), QRectF());
    // The first two points span 128 × 144 canvas units; size 2 doubles them about the centre.
    const QRectF b = PlayerGlowEffect::bounds(
        material(GraphicKind::playerGlow, {{0.5, 0.2}, {0.4, 0.4}, {0.25, 0.5}, {0.9, 0.9}}, 2));
    expectPointNear(b.topLeft(), {320 - 128, 360 - 144}, "top left");
    EXPECT_NEAR(b.width(), 256, 1e-9);
    EXPECT_NEAR(b.height(), 288, 1e-9);
}

// Each case is one width and the margin it must give. An absent or NaN width counts as 4: 7·4 + 4
// = 32. A width of 30 is cut to 18, giving 130, and 0.2 is raised to 1, giving 11.
TEST_F(PlayerGlow, MarginFollowsTheClampedOutlineWidth) {
    const QImage sprite = opaqueSprite(40, 80);
    const struct {
        std::optional<double> width;
        double margin; // ⌈7·o + 4⌉ with o the clamped width
    } cases[] = {{std::nullopt, 32}, {4, 32}, {30, 130}, {18, 130}, {0.2, 11}, {1, 11}, {nan, 32}};
    for (const auto& c : cases) {
        Graphic g = glow(20, 40);
        g.glowWidth = c.width;
        const auto r = PlayerGlowEffect::raster(sprite, g);
        const std::string what = c.width ? std::to_string(*c.width) : "absent";
        ASSERT_TRUE(r) << what;
        // The raster's rectangle is relative to the glow's centre, not to the canvas. Half of 20 ×
        // 40 plus the margin gives the negative top left corner, so the same raster serves a
        // player wherever he stands.
        expectPointNear(r->rect.topLeft(), {-10 - c.margin, -20 - c.margin}, what);
        // The image is whole pixels at the raster scale, so it may reach a fraction further.
        EXPECT_GE(r->rect.width(), 20 + 2 * c.margin - 1e-9) << what;
        EXPECT_LT(r->rect.width(), 20 + 2 * c.margin + 1) << what;
        EXPECT_GE(r->rect.height(), 40 + 2 * c.margin - 1e-9) << what;
    }
    // Widths that clamp to the same outline share one raster: outlines 4, 18 and 1.
    EXPECT_EQ(PlayerGlowEffect::cachedRasterCount(), 3u);
}

// The raster has a pixel budget of about two million. Here 2064 × 2064 units would need 4,260,096
// pixels at scale 1, so the scale falls to about 0.685 and each side to about 1415 pixels.
TEST_F(PlayerGlow, LargeRectangleLowersTheRasterScale) {
    // 1000 × 1000 at size 2: 2000 × 2000 canvas units, plus 32 on every side.
    const auto r = PlayerGlowEffect::raster(opaqueSprite(300, 300), glow(1000, 1000, 2));
    ASSERT_TRUE(r);
    const double scale = r->image.width() / r->rect.width();
    EXPECT_LT(scale, 1);
    // Rounding both sides up to whole pixels can pass the budget by less than one row, one column
    // and a corner pixel: (w + 1)(h + 1) = wh + w + h + 1, with sides near 1415.
    EXPECT_LE(double(r->image.width()) * r->image.height(), 2'000'000 + 2 * 1415 + 1);
    // The lower bound catches a scale that was reduced further than the budget asks, which would
    // blur the glow for no gain.
    EXPECT_GT(double(r->image.width()) * r->image.height(), 1'990'000);
    // 1000 is half of the doubled rectangle and 32 the margin. The margin is the same as at size
    // 1, so the graphic's size scales the rectangle but not the outline.
    expectPointNear(r->rect.topLeft(), {-1032, -1032}, "top left");
    EXPECT_GE(r->rect.width(), 2064 - 1e-9);
    EXPECT_GE(r->rect.height(), 2064 - 1e-9);
    // Both axes must share one scale, or the outline would be thicker in one direction than in the
    // other when the raster is painted.
    EXPECT_NEAR(r->image.width() / r->rect.width(), r->image.height() / r->rect.height(), 1e-12);
}

// Covers the ways to end up without a drawable rectangle: a missing centre, a zero side, a zero or
// non-finite size and a NaN corner. The null sprite is tried apart, with a rectangle that is
// itself valid.
TEST_F(PlayerGlow, NoRasterWithoutArea) {
    const QImage sprite = opaqueSprite(10, 10);
    const Graphic cases[] = {
        material(GraphicKind::playerGlow, {at(0, 0), at(10, 10)}),
        glow(0, 50),
        glow(50, 0),
        glow(50, 50, 0),
        glow(50, 50, nan),
        glow(50, 50, inf),
        material(GraphicKind::playerGlow, {{nan, 0}, at(10, 10), at(5, 5)}),
    };
    for (const Graphic& g : cases)
        EXPECT_FALSE(PlayerGlowEffect::raster(sprite, g));
    EXPECT_FALSE(PlayerGlowEffect::raster(QImage(), glow(50, 50)));
    // A refused request must not leave an entry behind, since it would take a place from a usable
    // raster.
    EXPECT_EQ(PlayerGlowEffect::cachedRasterCount(), 0u);
}

// The coverage the glow gives a pixel of sprite alpha `a` at distance `d` from the player, for
// outline radius `r` and intensity `i` (raster pixels).
double coverage(double d, int a, double r, double i) {
    // The outline is solid up to half a pixel before its radius and then falls to zero over one
    // pixel. With r = 8 a distance of 7.5 gives 1, 8 gives 0.5 and 8.5 gives 0.
    const double core = std::clamp(r + 0.5 - d, 0.0, 1.0);
    // The halo is a Gaussian that starts at the outline's end, with a spread of 1.7·r but at least
    // one pixel, so that a tiny radius does not divide by almost nothing.
    const double g = d >= r ? (d - r) / std::max(1.7 * r, 1.0) : 0;
    // The halo stops at four spreads. For r = 8 the spread is 13.6, so it ends 54.4 pixels past
    // the outline, at 62.4; the case at distance 64 must therefore be fully transparent.
    const double halo = g < 4 ? 0.55 * i * std::exp(-g * g / 2) : 0;
    // The halo fills just what the outline leaves uncovered, and the sum is weakened where the
    // sprite itself covers the pixel. At sprite alpha 200 only 0.216 of the glow remains.
    return (1 - a / 255.0) * (core + (1 - core) * halo);
}

// Every channel is multiplied by the coverage, which is what a premultiplied pixel stores; c(1)
// yields the alpha itself.
QRgb glowPixel(double k, double red, double green, double blue) {
    const auto c = [&](double v) { return static_cast<int>(std::lround(v * k * 255)); };
    return qRgba(c(red), c(green), c(blue), c(1));
}

TEST_F(PlayerGlow, RasterFollowsChamferDistancesFromThePlayer) {
    // A 50 × 45 glow rectangle is drawn at two raster pixels per canvas unit: the 100 × 90
    // sprite lands pixel for pixel at (64, 64) in a 228 × 218 raster, with an outline radius of
    // 8 raster pixels. Its right edge is soft: column 98 has alpha 200 (still the player),
    // column 99 alpha 100 (outside him).
    QImage sprite = opaqueSprite(100, 90);
    // setPixel stores the value as it is given, so these colours are already multiplied by their
    // alpha: red 200 at alpha 200 becomes 200 · 200 / 255 = 156 after dropping the fraction.
    for (int y = 0; y < 90; ++y) {
        sprite.setPixel(98, y, qRgba(156, 23, 23, 200));
        sprite.setPixel(99, y, qRgba(78, 12, 12, 100));
    }
    // Corners with exact binary fractions, so the rectangle is exactly 50 × 45.
    Graphic g = material(GraphicKind::playerGlow, {{0.25, 0.25}, {0.2890625, 0.3125}, {0.5, 0.5}});
    g.colorRGB = RGB{1, 0.5, 0.25};
    g.glowIntensity = 0.6;
    const auto r = PlayerGlowEffect::raster(sprite, g);
    ASSERT_TRUE(r);
    // The size follows from the margin of 32 on each side at two pixels per unit: (50 + 64) · 2 =
    // 228 and (45 + 64) · 2 = 218. It is asserted first because the pixel positions below depend
    // on it.
    ASSERT_EQ(r->image.size(), QSize(228, 218));
    ASSERT_EQ(r->image.format(), QImage::Format_ARGB32_Premultiplied);

    // Distances are sums of steps between neighbouring pixels, 1 for a straight step and √2 for a
    // diagonal one. The pixel 7 across and 2 up costs 5 + 2·1.414 = 7.83, so the outline covers it
    // by 0.67 instead of fully.
    constexpr double diagonal = 1.4142135;
    // A partly transparent pixel of the player starts at the share it lacks, here 0.216, rather
    // than at 0. Going right from column 98 each column adds 1, which gives the soft + n distances
    // in the table.
    const double soft = 1 - 200 / 255.0; // the distance the alpha-200 column starts from
    const struct {
        const char* what;
        int x, y;
        double distance;
        int spriteAlpha;
    } cases[] = {
        {"inside the player", 120, 100, 0, 255},
        {"soft edge, still the player", 64 + 98, 100, soft, 200},
        {"soft edge, outside", 64 + 99, 100, soft + 1, 100},
        {"right of the sprite", 64 + 100, 100, soft + 2, 0},
        {"in the outline band", 64 + 104, 100, soft + 6, 0},
        {"outline's antialiased end", 64 + 107, 100, soft + 9, 0},
        {"halo", 64 + 120, 100, soft + 22, 0},
        {"below the bottom edge", 100, 64 + 90 + 3, 4, 0},
        {"above the top edge", 100, 63, 1, 0},
        {"8 above the top edge", 100, 56, 8, 0},
        {"diagonal from the corner", 63, 63, diagonal, 0},
        {"knight's move from the corner", 61, 63, 2 + diagonal, 0},               // √10 in plain geometry
        {"on the outline's end, 7 across and 2 up", 57, 62, 5 + 2 * diagonal, 0}, // √53 = 7.28 would be solid
        {"far diagonal", 44, 44, 20 * diagonal, 0},
        {"beyond the halo", 0, 100, 64, 0},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(pixelNear(r->image, c.x, c.y,
                              glowPixel(coverage(c.distance, c.spriteAlpha, 8, 0.6), 1, 0.5, 0.25), 1))
            << c.what;
}

TEST_F(PlayerGlow, CacheKeysAndLeastRecentlyUsedEviction) {
    const QImage sprite = opaqueSprite(20, 40);
    // Colour alone separates these requests, so each distinct red value stands for one cache
    // entry.
    const auto coloured = [](double red) {
        Graphic g = glow(10, 20);
        g.colorRGB = RGB{red, 0.5, 0.5};
        return g;
    };

    // The same sprite in two colours makes two rasters; a repeat is a hit.
    ASSERT_TRUE(PlayerGlowEffect::raster(sprite, coloured(0)));
    ASSERT_TRUE(PlayerGlowEffect::raster(sprite, coloured(1)));
    ASSERT_TRUE(PlayerGlowEffect::raster(sprite, coloured(1)));
    EXPECT_EQ(PlayerGlowEffect::cachedRasterCount(), 2u);

    // A copy of the sprite is the same sprite; an edited one is a new cut-out.
    const QImage copy = sprite;
    // The copy shares its pixel data with the sprite, so the cache has to recognise it without a
    // new raster being made.
    EXPECT_TRUE(PlayerGlowEffect::isCached(copy, coloured(0)));
    QImage edited = sprite;
    // Writing a pixel detaches the copy from the shared data first. The original stays unchanged,
    // and its two rasters remain valid under their own keys.
    edited.setPixel(0, 0, 0);
    EXPECT_FALSE(PlayerGlowEffect::isCached(edited, coloured(0)));

    // Fill the cache; the oldest (colour 0) is used again, so colour 1 goes first.
    for (int i = 2; i < 48; ++i)
        ASSERT_TRUE(PlayerGlowEffect::raster(sprite, coloured(i / 100.0)));
    // Two entries from before plus the 46 reds from 0.02 to 0.47 make exactly 48, so nothing has
    // been evicted up to this point.
    EXPECT_EQ(PlayerGlowEffect::cachedRasterCount(), 48u);
    ASSERT_TRUE(PlayerGlowEffect::raster(sprite, coloured(0)));
    // One more entry than fits. Colour 0 was refreshed by the request just before, which leaves
    // colour 1 as the oldest entry.
    ASSERT_TRUE(PlayerGlowEffect::raster(edited, coloured(0)));
    EXPECT_EQ(PlayerGlowEffect::cachedRasterCount(), 48u);
    EXPECT_TRUE(PlayerGlowEffect::isCached(sprite, coloured(0)));
    EXPECT_FALSE(PlayerGlowEffect::isCached(sprite, coloured(1)));
    // Asking whether a raster is cached must not count as using it. If this call refreshed 0.02,
    // the next insertion would evict 0.03 instead and the checks that follow would fail.
    EXPECT_TRUE(PlayerGlowEffect::isCached(sprite, coloured(0.02)));
    ASSERT_TRUE(PlayerGlowEffect::raster(sprite, coloured(1)));
    EXPECT_FALSE(PlayerGlowEffect::isCached(sprite, coloured(0.02)));
    EXPECT_TRUE(PlayerGlowEffect::isCached(sprite, coloured(0.03)));
}

TEST_F(PlayerGlow, CacheStaysWithinItsByteBound) {
    // Rasters of about two million pixels (8 MB) each: the fourth does not fit beside three.
    const QImage sprite = opaqueSprite(200, 400);
    std::vector<Graphic> glows;
    std::vector<std::int64_t> sizes;
    for (int i = 0; i < 5; ++i) {
        glows.push_back(glow(1000, 1000));
        // Intensity is part of the cache key, so five glows of equal size become five entries of
        // equal cost.
        glows.back().glowIntensity = i / 10.0;
        const auto r = PlayerGlowEffect::raster(sprite, glows.back());
        ASSERT_TRUE(r);
        sizes.push_back(r->image.sizeInBytes());
        EXPECT_LE(PlayerGlowEffect::cachedByteCount(), PlayerGlowEffect::maxCachedBytes) << i;
    }
    // These two assertions guard the premise of the test: three rasters fit and four do not. If
    // the bound or the raster size changes, they fail here instead of leaving a misleading count
    // below.
    ASSERT_GT(sizes[0] * 4, PlayerGlowEffect::maxCachedBytes);
    ASSERT_LE(sizes[0] * 3, PlayerGlowEffect::maxCachedBytes);
    EXPECT_EQ(PlayerGlowEffect::cachedRasterCount(), 3u);
    // The byte count must equal the images still held, so an evicted raster has to be subtracted
    // again. The three newest remain, as nothing was requested a second time.
    EXPECT_EQ(PlayerGlowEffect::cachedByteCount(), sizes[2] + sizes[3] + sizes[4]);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(PlayerGlowEffect::isCached(sprite, glows[static_cast<std::size_t>(i)]), i >= 2) << i;
}

// Four threads request overlapping sets of glows, so hits, insertions and evictions happen at the
// same time. The threads only count successes, and the expectations run on the main thread.
TEST_F(PlayerGlow, ConcurrentCallersShareOneCache) {
    const QImage sprite = opaqueSprite(30, 60);
    const auto work = [&](int thread) {
        int made = 0;
        for (int i = 0; i < 40; ++i) {
            Graphic g = glow(15, 30);
            // Each thread covers 40 of 60 intensities, shifted by 7 from the one before. Together
            // they touch all 60, more than the cache may hold, so it must end up exactly full.
            g.glowIntensity = ((i + thread * 7) % 60) / 60.0;
            made += PlayerGlowEffect::raster(sprite, g).has_value();
        }
        return made;
    };
    std::vector<std::future<int>> runs;
    for (int t = 0; t < 4; ++t)
        runs.push_back(std::async(std::launch::async, work, t));
    // get() waits for its thread, so the final count is read after all the work is done.
    for (auto& run : runs)
        EXPECT_EQ(run.get(), 40);
    EXPECT_EQ(PlayerGlowEffect::cachedRasterCount(), PlayerGlowEffect::maxCachedRasters);
}

// ---------------------------------------------------------------------------------------------
// Line and space

Graphic lineAndSpace(std::vector<Point> points) {
    return material(GraphicKind::lineAndSpace, std::move(points));
}

// Only the first two points are the line's ends, so the third is left out of the result. With
// fewer points the result is shorter, and callers must check its size before they index it.
TEST(LineAndSpaceGeometry, EndpointsFollowThePitchPerspective) {
    const Graphic g = lineAndSpace({{0.1, 0.2}, {0.5, 0.5}, {0.3, 0.9}});
    const auto flat = LineAndSpaceGeometry::endpoints(g, flatClip());
    ASSERT_EQ(flat.size(), 2u);
    expectPointNear(flat[0], {128, 144}, "flat start");
    expectPointNear(flat[1], {640, 360}, "flat end");

    const Segment clip = perspectiveClip();
    const auto projected = LineAndSpaceGeometry::endpoints(g, clip);
    ASSERT_EQ(projected.size(), 2u);
    // The projection works in fractions of the picture, and its result is scaled to canvas units
    // afterwards. Scaling first would feed it numbers far outside the pitch quad.
    const Point p = Renderer::project({0.1, 0.2}, clip.pitch);
    expectPointNear(projected[0], {p.x * 1280, p.y * 720}, "projected start");

    EXPECT_EQ(LineAndSpaceGeometry::endpoints(lineAndSpace({{0.1, 0.2}}), flatClip()).size(), 1u);
}

// The first two points are the line and keep their order; only the last two may change places to
// undo a crossing. If neither order is strictly convex, or there are not exactly four finite
// points, the polygon is empty.
TEST(LineAndSpaceGeometry, PolygonTakesTheConvexOrder) {
    const Point a = at(200, 300), b = at(600, 300), c = at(600, 600), d = at(200, 600);
    const std::vector<QPointF> square{{200, 300}, {600, 300}, {600, 600}, {200, 600}};
    const struct {
        const char* what;
        std::vector<Point> points;
        std::vector<QPointF> polygon;
    } cases[] = {
        {"in order", {a, b, c, d}, square},
        {"far corners swapped", {a, b, d, c}, square},
        {"turning the other way", {b, a, d, c}, {{600, 300}, {200, 300}, {200, 600}, {600, 600}}},
        {"a corner inside the others", {a, b, at(400, 400), at(400, 700)}, {}},
        {"three in a row", {a, b, at(800, 300), c}, {}},
        {"two points", {a, b}, {}},
        {"five points", {a, b, c, d, a}, {}},
        {"not a number", {a, b, {nan, 0.5}, d}, {}},
    };
    for (const auto& c : cases) {
        const auto polygon = LineAndSpaceGeometry::polygon(lineAndSpace(c.points), flatClip());
        // The size must match before the loop indexes both lists; an empty expected list means
        // that no polygon is allowed.
        ASSERT_EQ(polygon.size(), c.polygon.size()) << c.what;
        for (std::size_t i = 0; i < polygon.size(); ++i)
            expectPointNear(polygon[i], c.polygon[i], c.what, 1e-6);
    }
}

// In these cases the side does not depend on which end was drawn first: without the flag a
// horizontal line shades down and a vertical one right, and shadeLeft turns that round. With four
// points the flag has no say, and the normal turns towards the space if there is one.
TEST(LineAndSpaceGeometry, NormalPointsToTheShadedSide) {
    // The normal has length 1, so a 45° line has components of √0.5 each. Ends only 0.00005 units
    // apart give no direction, hence no normal.
    const double h = std::sqrt(0.5);
    const struct {
        const char* what;
        std::vector<Point> points;
        bool shadeLeft;
        std::optional<QPointF> normal;
    } cases[] = {
        {"horizontal shades down", {at(100, 300), at(700, 300)}, false, QPointF(0, 1)},
        {"horizontal, left side, shades up", {at(700, 300), at(100, 300)}, true, QPointF(0, -1)},
        {"vertical shades right", {at(300, 100), at(300, 600)}, false, QPointF(1, 0)},
        {"vertical, left side", {at(300, 600), at(300, 100)}, true, QPointF(-1, 0)},
        {"diagonal", {at(100, 100), at(400, 400)}, false, QPointF(h, -h)},
        {"three points take the side flag", {at(100, 300), at(700, 300), at(400, 50)}, true, QPointF(0, -1)},
        {"space below", {at(100, 300), at(700, 300), at(700, 600), at(100, 600)}, true, QPointF(0, 1)},
        {"space above", {at(100, 300), at(700, 300), at(100, 50), at(700, 50)}, false, QPointF(0, -1)},
        {"no convex space: not flipped",
         {at(100, 300), at(700, 300), at(400, 250), at(400, 50)},
         true,
         QPointF(0, 1)},
        {"one point", {at(100, 300)}, false, std::nullopt},
        {"ends together", {at(100, 300), at(100.00005, 300)}, false, std::nullopt},
        {"not a number", {{nan, 0.2}, at(100, 300)}, false, std::nullopt},
    };
    for (const auto& c : cases) {
        Graphic g = lineAndSpace(c.points);
        g.shadeLeft = c.shadeLeft;
        const auto n = LineAndSpaceGeometry::normal(g, flatClip());
        ASSERT_EQ(n.has_value(), c.normal.has_value()) << c.what;
        if (n) expectPointNear(*n, *c.normal, c.what, 1e-12);
    }
}

// The grey a pixel of grey `g` shows under black of `alpha`.
int darkened(int g, double alpha) {
    // Black over an opaque grey only scales it: 200 under the default shade of 0.55 becomes 90,
    // and under half of that 145.
    return static_cast<int>(std::lround(g * (1 - alpha)));
}

TEST(LineAndSpaceEffect, ShadeDeepensAwayFromTheLine) {
    const QColor grey(200, 200, 200);
    const auto draw = [&](const Graphic& g, double alpha) {
        QImage image = canvas(grey);
        QPainter p(&image);
        LineAndSpaceEffect::draw(p, g, flatClip(), alpha);
        return image;
    };
    // The half unit puts the line's middle on the centres of pixel row 200, so the sample there is
    // pure line colour without antialiasing.
    Graphic line = lineAndSpace({at(300, 200.5), at(900, 200.5)});
    line.colorRGB = RGB{1, 0, 0};
    line.lineWidth = 5;

    const QImage down = draw(line, 1);
    EXPECT_TRUE(pixelNear(down, 600, 200, qRgb(255, 0, 0))) << "the line";
    EXPECT_TRUE(pixelNear(down, 600, 150, grey.rgb())) << "the other side";
    // Row 290 has its centre 90 units from the line. It shows half of the full 0.55, so the
    // default falloff is 180 units long.
    EXPECT_TRUE(
        pixelNear(down, 600, 290, qRgb(darkened(200, 0.275), darkened(200, 0.275), darkened(200, 0.275))))
        << "half the falloff away";
    EXPECT_TRUE(
        pixelNear(down, 600, 600, qRgb(darkened(200, 0.55), darkened(200, 0.55), darkened(200, 0.55))))
        << "beyond the falloff";
    EXPECT_TRUE(pixelNear(down, 50, 600, qRgb(darkened(200, 0.55), darkened(200, 0.55), darkened(200, 0.55))))
        << "the half-plane reaches past the line's ends";

    Graphic up = line;
    up.shadeLeft = true;
    up.shadeOpacity = 0.8;
    up.shadeFalloff = 5; // at least 20
    up.opacity = 0.5;
    const QImage upwards = draw(up, 0.5);
    // The graphic's opacity and the alpha passed to draw multiply, 0.5 · 0.5 = 0.25, and that
    // weakens the shade opacity of 0.8 to 0.2. Grey 200 thus becomes 160.
    const int shaded = darkened(200, 0.8 * 0.25);
    EXPECT_TRUE(pixelNear(upwards, 600, 100, qRgb(shaded, shaded, shaded))) << "dark 20 units away";
    EXPECT_TRUE(pixelNear(upwards, 600, 400, grey.rgb()));
    // Red at a quarter over grey 200 gives 200 · 0.75 + 255 · 0.25 = 214 in red and 150 in the
    // other channels.
    EXPECT_TRUE(pixelNear(upwards, 600, 200, qRgb(214, 150, 150), 4)) << "the line at a quarter";
}

TEST(LineAndSpaceEffect, SpaceShadesOnlyItsPolygon) {
    const QColor grey(200, 200, 200);
    // The far corners given in the crossing order still make the quadrilateral below the line.
    Graphic space = lineAndSpace({at(300, 200), at(900, 200), at(300, 500), at(900, 500)});
    // The shorter falloff makes row 400, about 200 units below the line, lie in the fully dark
    // part while still inside the space, which ends at 500.
    space.shadeFalloff = 100;
    QImage image = canvas(grey);
    QPainter p(&image);
    LineAndSpaceEffect::draw(p, space, flatClip(), 1);
    p.end();
    const int full = darkened(200, 0.55);
    EXPECT_TRUE(pixelNear(image, 600, 400, qRgb(full, full, full)));
    EXPECT_TRUE(pixelNear(image, 600, 600, grey.rgb())) << "below the space";
    EXPECT_TRUE(pixelNear(image, 200, 400, grey.rgb())) << "beside the space";

    // No order makes these convex: the line alone is drawn.
    Graphic crossing = lineAndSpace({at(300, 200), at(900, 200), at(600, 250), at(600, 500)});
    QImage lineOnly = canvas(grey);
    QPainter q(&lineOnly);
    LineAndSpaceEffect::draw(q, crossing, flatClip(), 1);
    q.end();
    // Without a colour of its own the line is white. Both sides stay grey: four points that form
    // no space do not fall back to shading a half-plane.
    EXPECT_TRUE(pixelNear(lineOnly, 600, 200, qRgb(255, 255, 255)));
    EXPECT_TRUE(pixelNear(lineOnly, 600, 400, grey.rgb()));
    EXPECT_TRUE(pixelNear(lineOnly, 600, 100, grey.rgb()));
}

// ---------------------------------------------------------------------------------------------
// Laser wall

Graphic laserWall(std::vector<Point> points, double size = 1) {
    return material(GraphicKind::laserWall, std::move(points), size);
}

TEST(LaserWallGeometry, ScreenPoints) {
    const Point b0{0.25, 0.75}, b1{0.75, 0.5};
    Graphic wall = laserWall({b0, b1}, 1.5);
    // The default height of 160 grows with the wall's size: 160 · 1.5 = 240 units, a third of the
    // picture's height.
    const double rise = 160 * 1.5 / 720;
    const auto flat = LaserWallGeometry::screenPoints(wall);
    EXPECT_EQ(flat, (std::vector<Point>{b0, b1, {0.25, 0.75 - rise}, {0.75, 0.5 - rise}}));

    // The limits apply before the size does, so the tallest wall here rises 400 · 1.5 = 600 units
    // and its top may lie above the picture, at a negative y.
    wall.wallHeight = 1000; // at most 400
    EXPECT_NEAR(LaserWallGeometry::screenPoints(wall)[2].y, 0.75 - 400 * 1.5 / 720, 1e-12);
    wall.wallHeight = 5; // at least 20
    EXPECT_NEAR(LaserWallGeometry::screenPoints(wall)[2].y, 0.75 - 20 * 1.5 / 720, 1e-12);

    // The quad maps the base; the computed top stands straight above the mapped base.
    const Segment clip = perspectiveClip();
    wall.wallHeight.reset();
    const auto mapped = LaserWallGeometry::screenPoints(wall, clip.pitch);
    const Point m0 = Renderer::project(b0, clip.pitch);
    ASSERT_EQ(mapped.size(), 4u);
    EXPECT_EQ(mapped[0], m0);
    // The rise is subtracted after the projection and keeps its full length, so a wall further
    // away on the pitch is not made lower.
    EXPECT_EQ(mapped[2], (Point{m0.x, m0.y - rise}));

    // Explicit tops are used as given, only when there are exactly two.
    wall.wallTopPoints = std::vector<Point>{{0.1, 0.1}, {0.9, 0.2}};
    // The given tops are not sent through the pitch quad, although the base is. They are taken as
    // positions on the screen already.
    EXPECT_EQ(LaserWallGeometry::screenPoints(wall, clip.pitch)[3], (Point{0.9, 0.2}));
    wall.wallTopPoints = std::vector<Point>{{0.1, 0.1}};
    EXPECT_EQ(LaserWallGeometry::screenPoints(wall)[2], (Point{0.25, 0.75 - rise}));

    EXPECT_TRUE(LaserWallGeometry::screenPoints(laserWall({b0})).empty());
}

// Unlike screenPoints, the corners run round the outline: both base points, then the tops in
// reverse, so they can be filled as one polygon. The reveal is held between 0 and 1, and NaN
// counts as 0.
TEST(LaserWallGeometry, CornersForAReveal) {
    const Graphic wall = laserWall({at(320, 540), at(960, 500)});
    const struct {
        double reveal;
        double risen; // of the 160 units
    } cases[] = {{0, 0}, {0.875, 140}, {1, 160}, {-1, 0}, {2, 160}, {nan, 0}};
    for (const auto& c : cases) {
        const auto corners = LaserWallGeometry::corners(wall, flatClip(), c.reveal);
        const std::string what = std::to_string(c.reveal);
        ASSERT_EQ(corners.size(), 4u) << what;
        expectPointNear(corners[0], {320, 540}, what, 1e-9);
        expectPointNear(corners[1], {960, 500}, what, 1e-9);
        expectPointNear(corners[2], {960, 500 - c.risen}, what, 1e-9);
        expectPointNear(corners[3], {320, 540 - c.risen}, what, 1e-9);
    }
    // Perspective applies only when the clip has it.
    Segment clip = perspectiveClip();
    const Point p = Renderer::project(at(320, 540), clip.pitch);
    expectPointNear(LaserWallGeometry::corners(wall, clip, 1)[0], {p.x * 1280, p.y * 720}, "perspective");
    clip.perspective = false;
    expectPointNear(LaserWallGeometry::corners(wall, clip, 1)[0], {320, 540}, "pitch without perspective");
    EXPECT_TRUE(LaserWallGeometry::corners(laserWall({at(1, 1)}), flatClip(), 1).empty());
}

// A wall of size 2 whose base lies at y = 540.5 and whose top rises 160 units: at every rise
// fraction the top edge passes through pixel centres.
Graphic probedWall() {
    // Height 80 at size 2 gives the 160 units. The full top lies at 540.5 − 160 = 380.5, and at
    // 87.5 % at 400.5, so rows 380 and 400 are the ones to sample.
    Graphic wall = laserWall({at(320, 540.5), at(960, 540.5)}, 2);
    wall.wallHeight = 80;
    return wall;
}

QImage drawnWall(const Graphic& wall, double time, double alpha = 1) {
    QImage image = canvas();
    QPainter p(&image);
    LaserWallEffect::draw(p, wall, flatClip(), time, alpha);
    return image;
}

bool blank(const QImage& image) {
    const QImage empty = canvas();
    return image == empty;
}

// The rise takes 0.55 and slows down towards its end: the share risen is 1 − (1 − t)³, so half the
// time already gives 1 − 0.125 = 0.875.
TEST(LaserWallEffect, RisesWithItsEntrance) {
    const Graphic wall = probedWall();
    EXPECT_TRUE(blank(drawnWall(wall, 0))) << "invisible at time 0";
    EXPECT_TRUE(blank(drawnWall(wall, -1)));
    EXPECT_TRUE(blank(drawnWall(wall, 1, 0)));

    // Halfway through the rise: 87.5 % risen, the top line at its brightest (0.88 white over the
    // opaque edge).
    const QImage rising = drawnWall(wall, 0.275);
    // White at 0.88 over the wall's (179, 255, 51) gives 179 + 0.88 · 76 = 246 in red and 51 +
    // 0.88 · 204 = 231 in blue.
    EXPECT_TRUE(pixelNear(rising, 640, 400, qRgb(246, 255, 231), 4)) << "top line at 0.88";
    EXPECT_EQ(qAlpha(rising.pixel(640, 320)), 0) << "nothing above the risen top and its glow";

    // Standing: the top line at 0.4; inside, the fill at the gradient's middle stop (0.2 of the
    // wall's colour, 55 % of the way from the top).
    const QImage standing = drawnWall(wall, 0.55);
    EXPECT_TRUE(pixelNear(standing, 640, 380, qRgb(209, 255, 133), 4)) << "top line at 0.4";
    // The middle stop lies at 380.5 + 0.55 · 160 = 468.5, hence row 468. An alpha of 0.2 is 51,
    // and the colour is multiplied by it: 179 becomes 36 and 51 becomes 10.
    EXPECT_TRUE(pixelNear(standing, 640, 468, qRgba(36, 51, 10, 51), 2)) << "fill";
    EXPECT_TRUE(pixelNear(standing, 640, 540, qRgb(179, 255, 51), 4)) << "base edge";
    EXPECT_EQ(qAlpha(standing.pixel(640, 300)), 0);
    EXPECT_EQ(drawnWall(wall, 3), standing) << "still after the rise";

    // Early on the whole wall fades in: at a tenth of the rise it shows at half strength.
    const QImage early = drawnWall(wall, 0.055);
    // At a tenth of the rise the share risen is 1 − 0.9³ = 0.271, which puts the top at about
    // 497.1. The edge there is opaque once standing, so its alpha shows the fade directly.
    const double reveal = 1 - std::pow(0.9, 3);
    const int topY = static_cast<int>(540.5 - 160 * reveal);
    EXPECT_NEAR(qAlpha(early.pixel(640, topY)), 128, 3);

    // Without an entrance the wall stands from the start with the quiet top line.
    Graphic still = wall;
    still.entranceEnabled = false;
    EXPECT_EQ(drawnWall(still, 0), standing);
}

TEST(LaserWallEffect, ColourFillAndOpacity) {
    Graphic wall = probedWall();
    wall.colorRGB = RGB{0, 0, 1};
    wall.wallFillOpacity = 0.5;
    wall.opacity = 0.5;
    // Time 1 is past the rise, so only the opacities matter: 0.5 · 0.8 · 0.5 = 0.2, an alpha of
    // 51.
    const QImage image = drawnWall(wall, 1, 0.8);
    // Fill 0.5 of blue at the middle stop, then the layer at 0.8 × 0.5.
    EXPECT_TRUE(pixelNear(image, 640, 468, qRgba(0, 0, 51, 51), 2));
}

// ---------------------------------------------------------------------------------------------
// Both effects

TEST(MaterialEffects, DrawingLeavesThePainterAsItWas) {
    QImage image = canvas();
    QPainter p(&image);
    const QTransform transform = QTransform::fromScale(0.5, 0.5);
    p.setTransform(transform);
    p.setOpacity(0.7);
    const QPen pen(Qt::blue, 3);
    p.setPen(pen);
    p.setClipRect(QRect(10, 10, 500, 500));
    // Taken after the transform and the clip are set, because the rectangle is reported in the
    // painter's current coordinates. An effect that restored only one of the two would change it.
    const QRectF clip = p.clipBoundingRect();
    Graphic space = lineAndSpace({at(300, 200), at(900, 200), at(900, 500), at(300, 500)});
    LineAndSpaceEffect::draw(p, space, flatClip(), 1);
    // A time of 0.2 falls inside the rise, so the wall really paints, along with its fade and
    // glow, before the state is compared.
    LaserWallEffect::draw(p, probedWall(), flatClip(), 0.2, 1);
    EXPECT_EQ(p.transform(), transform);
    EXPECT_EQ(p.opacity(), 0.7);
    EXPECT_EQ(p.pen(), pen);
    EXPECT_EQ(p.clipBoundingRect(), clip);
    // Smoothing and blending were never set here, so both must be back at QPainter's defaults.
    EXPECT_FALSE(p.testRenderHint(QPainter::Antialiasing));
    EXPECT_EQ(p.compositionMode(), QPainter::CompositionMode_SourceOver);
}

TEST(MaterialEffects, BadValuesDrawNothing) {
    const Graphic lines[] = {
        lineAndSpace({{nan, 0.5}, {0.5, 0.5}}),
        lineAndSpace({{0.5, 0.5}, {inf, 0.5}}),
        lineAndSpace({{0.5, 0.5}}),
        lineAndSpace({{0.5, 0.5}, {0.5, 0.5}}),
    };
    for (const Graphic& g : lines) {
        QImage image = canvas();
        QPainter p(&image);
        LineAndSpaceEffect::draw(p, g, flatClip(), 1);
        // A valid line with a NaN alpha, so the alpha alone has to stop the drawing.
        LineAndSpaceEffect::draw(p, lineAndSpace({{0.1, 0.5}, {0.9, 0.5}}), flatClip(), nan);
        p.end();
        EXPECT_TRUE(blank(image));
    }
    const Graphic walls[] = {
        laserWall({{nan, 0.5}, {0.5, 0.5}}),
        laserWall({{0.5, 0.5}, {0.7, -inf}}),
        laserWall({{0.2, 0.5}, {0.7, 0.5}}, nan),
        laserWall({{0.2, 0.5}, {0.7, 0.5}}, 0),
        laserWall({{0.2, 0.5}}),
    };
    for (const Graphic& g : walls)
        EXPECT_TRUE(blank(drawnWall(g, 1)));
    EXPECT_TRUE(blank(drawnWall(probedWall(), nan)));

    // Values far outside their ranges are clamped, not drawn wildly.
    Graphic wild = probedWall();
    wild.wallHeight = 1e300;
    // A negative fill opacity is raised to 0. The sampled point at row 20 lies inside the 800 unit
    // tall wall, so it is transparent because of this clamp.
    wild.wallFillOpacity = -5;
    // Each channel is clamped by itself: NaN and −1 become 0 and 7 becomes 1, which leaves pure
    // green at the base edge.
    wild.colorRGB = RGB{nan, 7, -1};
    const QImage clamped = drawnWall(wild, 1);
    EXPECT_EQ(qAlpha(clamped.pixel(640, 20)), 0) << "at most 400 × 2 units tall: the top at y = -259.5";
    EXPECT_TRUE(pixelNear(clamped, 640, 540, qRgb(0, 255, 0), 4)) << "colour clamped to (0, 1, 0)";
}

} // namespace material_effects_test
} // namespace zb
