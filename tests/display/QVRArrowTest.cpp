/*
 * Holds the arrow renderer to four things: pixels that agree with the shading formulas evaluated
 * in C++, the expected raster rectangle, the reuse of cached images, and correct results for
 * concurrent callers. The fixture gives each test a fresh renderer on its own GL thread, so cached
 * image counts start from nothing. Whether two results are one cached image is read from
 * QImage::cacheKey, which matches only while the images share the same data.
 */
#include "render/QVRArrow.h"

#include "MarkerShading.h"
#include "platform/gpu/GlThread.h"

#include <gtest/gtest.h>

#include <thread>

namespace zb {
namespace qvr_arrow_test {

using namespace test::shading;

struct ArrowCase {
    const char* name;
    QPointF start, end;
    double size;
    ArrowStyle style;
    double time, progress;
};

// The shader inputs as the renderer must fill them: geometry local to the raster, the fixed
// orange colour and the style's mode.
ArrowInputs inputsFor(const ArrowCase& c, const QRectF& rect) {
    // Progress shortens the arrow before the shift into raster coordinates. From (900, 150) to
    // (300, 600) at 0.6 the tip is (540, 420); the clamp keeps a progress outside 0 to 1 on the
    // segment.
    const QPointF reached = c.start + (c.end - c.start) * std::clamp(c.progress, 0.0, 1.0);
    const QPointF a = c.start - rect.topLeft();
    const QPointF b = reached - rect.topLeft();
    const double mode = c.style == ArrowStyle::extruded ? 2 : c.style == ArrowStyle::inset ? 3 : 0;
    return {{a.x(), a.y(), b.x(), b.y()},
            {46.666668 * c.size, 0.3, 12 * c.size, 0.45},
            {mode, c.time, 100 * c.size, 1},
            {1, 0.578105, 0, 1}};
}

// Looks at alpha alone, and an image without pixels counts as transparent.
bool transparent(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) return false;
    return true;
}

class QVRArrowTest : public ::testing::Test {
  protected:
    // Must stay declared before the renderer: members are initialised in declaration order, and
    // the renderer's initialiser reads this pointer.
    std::shared_ptr<gpu::GlThread> gl = std::make_shared<gpu::GlThread>();
    QVRArrowRenderer renderer{gl};
};

TEST_F(QVRArrowTest, MatchesTheShadingFormulas) {
    const ArrowCase cases[] = {
        {"extruded diagonal", {200.4, 500.2}, {700, 300}, 1, ArrowStyle::extruded, 0.3, 1},
        {"extruded half drawn, large", {900, 150}, {300, 600}, 2.5, ArrowStyle::extruded, 1.7, 0.6},
        {"inset tapering", {100, 360}, {1100, 380}, 1, ArrowStyle::inset, 0.05, 1},
        {"inset leaving the canvas", {1000, 100}, {1500, -200}, 1.5, ArrowStyle::inset, 2.25, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto arrow = renderer.render(c.start, c.end, c.size, c.style, c.time, c.progress);
        ASSERT_TRUE(arrow);
        // Takes neither style nor time, so the rectangle follows from the ends, the size and the
        // progress alone.
        const auto rect = QVRArrowRenderer::rasterRect(c.start, c.end, c.size, c.progress);
        ASSERT_TRUE(rect);
        EXPECT_EQ(arrow->rect, *rect);
        ASSERT_EQ(arrow->image.size(), rect->size().toSize());
        EXPECT_EQ(arrow->image.format(), QImage::Format_ARGB32_Premultiplied);
        const ArrowInputs inputs = inputsFor(c, *rect);
        const auto result = compare(
            arrow->image, [&](const Fragment& f) { return arrowPixel(inputs, f); }, 3, 2);
        // One probe in a thousand may disagree; the next check limits how far off such a probe can
        // be.
        EXPECT_LE(result.mismatches, result.probes / 1000) << result.firstMismatches;
        EXPECT_LE(result.worst, 40) << result.firstMismatches;
        // The arrow is really there: its middle is opaque.
        const QPointF middle = (c.start + (c.start + (c.end - c.start) * c.progress)) / 2 - rect->topLeft();
        // For the arrow that leaves the canvas the middle is (1250, -50), above the top edge, so
        // the raster has to reach past the canvas for this pixel to exist.
        EXPECT_EQ(qAlpha(arrow->image.pixel(middle.toPoint())), 255);
    }
}

TEST_F(QVRArrowTest, NothingDrawnBeforeTheArrowStarts) {
    const auto arrow = renderer.render({400, 300}, {900, 500}, 1, ArrowStyle::extruded, 0, 0);
    ASSERT_TRUE(arrow);
    // At progress 0 both ends fall on (400, 300), leaving only the margin of 75 on each side: 400
    // - 75 = 325, 300 - 75 = 225, and 150 across.
    EXPECT_EQ(arrow->rect, QRectF(325, 225, 150, 150));
    EXPECT_TRUE(transparent(arrow->image));
}

TEST_F(QVRArrowTest, CachesPerThirtiethOfASecond) {
    auto at = [&](double time) {
        return renderer.render({100, 100}, {600, 400}, 1, ArrowStyle::extruded, time, 1)->image.cacheKey();
    };
    // In thirtieths these times are 0.3 and 0.9, both in slot 0, so the slot is cut off, not
    // rounded; 0.01 + 1/30 gives 1.3, slot 1.
    EXPECT_EQ(at(0.01), at(0.03));
    EXPECT_NE(at(0.01), at(0.01 + 1.0 / 30));
    EXPECT_NE(at(0.5), at(0.5 + 1.0 / 30));
    // The same arrow moved by whole pixels inside the canvas is the same raster.
    const auto moved = renderer.render({110, 120}, {610, 420}, 1, ArrowStyle::extruded, 0.02, 1);
    EXPECT_EQ(moved->image.cacheKey(), at(0.01));
    // The image is shared but the rectangle belongs to the call: 110 - 75 = 35 and 120 - 75 = 45.
    EXPECT_EQ(moved->rect.topLeft(), QPointF(35, 45));
    // Another style is another image.
    EXPECT_NE(renderer.render({100, 100}, {600, 400}, 1, ArrowStyle::inset, 0.01, 1)->image.cacheKey(),
              at(0.01));
}

TEST_F(QVRArrowTest, TheEighthDistinctArrowEmptiesTheCache) {
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(renderer.render({100, 100}, {300.0 + 10 * i, 200}, 1, ArrowStyle::inset, 0, 1));
        EXPECT_EQ(renderer.cachedImageCount(), std::size_t(i + 1));
    }
    ASSERT_TRUE(renderer.render({100, 100}, {300, 200}, 1, ArrowStyle::inset, 0, 1)); // a hit
    EXPECT_EQ(renderer.cachedImageCount(), 7u);
    // A new arrow that meets seven cached images clears them and is then stored itself, hence 1
    // and not 8.
    ASSERT_TRUE(renderer.render({100, 100}, {400, 200}, 1, ArrowStyle::inset, 0, 1));
    EXPECT_EQ(renderer.cachedImageCount(), 1u);
}

TEST_F(QVRArrowTest, CallersOnSeveralThreadsGetTheirOwnArrows) {
    // Shares the GL thread but not the cache, so the expected arrows are drawn anew.
    QVRArrowRenderer reference{gl};
    // Sized before the threads start: each writes only its own element, and nothing reallocates
    // under them.
    std::vector<std::optional<RenderedArrow>> results(4);
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i)
        callers.emplace_back([&, i] {
            results[i] = renderer.render({100.0 + 50 * i, 600}, {900, 100.0 + 40 * i}, 1,
                                         ArrowStyle::extruded, 0.1 * i, 1);
        });
    for (auto& t : callers)
        t.join();
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(results[i]);
        const auto alone = reference.render({100.0 + 50 * i, 600}, {900, 100.0 + 40 * i}, 1,
                                            ArrowStyle::extruded, 0.1 * i, 1);
        EXPECT_EQ(results[i]->rect, alone->rect);
        EXPECT_EQ(results[i]->image, alone->image);
    }
}

} // namespace qvr_arrow_test
} // namespace zb
