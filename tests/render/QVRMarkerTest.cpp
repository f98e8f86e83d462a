// The tactical-marker renderers without a GPU: the arrow's raster rectangle, the preset tables and
// the "no image" answers that make the callers fall back (the arrow to its polyline, the other
// markers to nothing). The drawing itself is checked under a display server (tests/display).

#include "model/Graphic.h"
#include "platform/gpu/GlThread.h"
#include "render/QVRArrow.h"
#include "render/QVRTools.h"

#include <gtest/gtest.h>

#include <limits>

namespace zb {
namespace qvr_marker_test {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// An empty `expected` means that there is nothing to draw for these inputs, which is a different
// answer from an empty rectangle.
struct RectCase {
    const char* name;
    QPointF start, end;
    double size, progress;
    std::optional<QRectF> expected;
};

TEST(QVRArrowRasterRect, CoversTheReachedArrowWithItsMarginCutToTheCanvas) {
    // The margin in these numbers is 75 pixels times the size, rounded up and at least 40: size
    // 1.5 gives 113, size 0.2 gives 40. The origin keeps its fraction while the extent is rounded
    // up, so 200.4 − 75 = 125.4 and a width of 649.6 becomes 650. The result is cut to the canvas
    // grown by the same margin: with size 1.5 the right edge stops at 1280 + 113 = 1393, and 1393
    // − 887 = 506.
    const RectCase cases[] = {
        {"whole arrow, fractional start", {200.4, 500.2}, {700, 300}, 1, 1, QRectF(125.4, 225, 650, 351)},
        {"progress 0: the margin square", {400, 300}, {900, 500}, 1, 0, QRectF(325, 225, 150, 150)},
        {"negative progress counts as 0", {400, 300}, {900, 500}, 1, -3, QRectF(325, 225, 150, 150)},
        {"progress above 1 counts as 1", {400, 300}, {500, 350}, 1, 2, QRectF(325, 225, 250, 200)},
        {"half drawn", {400, 300}, {600, 500}, 1, 0.5, QRectF(325, 225, 250, 250)},
        {"small sizes keep a 40 pixel margin", {400, 300}, {500, 300}, 0.2, 1, QRectF(360, 260, 180, 80)},
        {"largest size", {640, 360}, {640, 360}, 4, 1, QRectF(340, 60, 600, 600)},
        {"leaving the canvas", {1000, 100}, {1500, -200}, 1.5, 1, QRectF(887, -113, 506, 326)},
        {"whole canvas and beyond", {-500, -500}, {2000, 1500}, 4, 1, QRectF(-300, -300, 1880, 1320)},
        {"entirely outside", {2000, 2000}, {2100, 2100}, 1, 1, std::nullopt},
        {"only touching the margin", {1430, 300}, {1500, 300}, 1, 1, std::nullopt},
        {"size below range", {400, 300}, {900, 500}, 0.19, 1, std::nullopt},
        {"size above range", {400, 300}, {900, 500}, 4.5, 1, std::nullopt},
        {"not a number", {kNaN, 300}, {900, 500}, 1, 1, std::nullopt},
        {"infinite end", {400, 300}, {kInf, 500}, 1, 1, std::nullopt},
        {"infinite progress", {400, 300}, {900, 500}, 1, kInf, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // QRectF compares with a tolerance, so 200.4 − 75 need not equal 125.4 bit for bit.
        EXPECT_EQ(QVRArrowRenderer::rasterRect(c.start, c.end, c.size, c.progress), c.expected);
    }
}

TEST(QVRMarkerFallback, NoImageWithoutAContext) {
    // This thread refuses its context, so the test gives the same answer on machines with and
    // without a GPU.
    auto gl = std::make_shared<gpu::GlThread>(gpu::GlThread::Options{.refuseContext = true});
    QVRArrowRenderer arrows(gl);
    EXPECT_FALSE(arrows.render({100, 100}, {600, 400}, 1, ArrowStyle::extruded, 0, 1));
    EXPECT_FALSE(arrows.render({100, 100}, {600, 400}, 1, ArrowStyle::inset, 0.5, 0.5));
    // A failed render must not leave an entry in the cache.
    EXPECT_EQ(arrows.cachedImageCount(), 0u);

    QVRToolsRenderer tools(gl);
    for (GraphicKind kind :
         {GraphicKind::teamFill, GraphicKind::teamRings, GraphicKind::visionCone, GraphicKind::loftedArc}) {
        Graphic g;
        g.kind = kind;
        EXPECT_FALSE(tools.render(g, {{300, 300}, {600, 400}, {500, 600}}, 0, 1));
    }
    EXPECT_EQ(tools.cachedImageCount(), 0u);
}

// Both renderers use the shared thread, not one that refuses its context. Where a GPU works, an
// empty answer therefore has to come from the checks on the inputs.
TEST(QVRMarkerFallback, InputsThatCannotBeDrawnGiveNoImage) {
    // These are refused before any GPU work, whatever the machine.
    QVRArrowRenderer arrows(gpu::GlThread::shared());
    // Just under the smallest size, 0.2, that rasterRect accepts.
    EXPECT_FALSE(arrows.render({100, 100}, {600, 400}, 0.19, ArrowStyle::extruded, 0, 1));
    EXPECT_FALSE(arrows.render({100, 100}, {600, 400}, 1, ArrowStyle::extruded, kNaN, 1));
    EXPECT_FALSE(arrows.render({100, 100}, {600, 400}, 1, ArrowStyle::extruded, 153722867280912930.0, 1));
    // These coordinates are finite, so a check for NaN and infinity alone would let them through;
    // the arrow lies far outside the canvas.
    EXPECT_FALSE(arrows.render({1e300, 100}, {1e300, 400}, 1, ArrowStyle::extruded, 0, 1));

    QVRToolsRenderer tools(gpu::GlThread::shared());
    Graphic g;
    g.kind = GraphicKind::teamRings;
    EXPECT_FALSE(tools.render(g, {}, 0, 1));
    EXPECT_FALSE(tools.render(g, {{300, 300}}, kInf, 1));
    // 30 · 3.1e17 = 9.3e18, above the largest signed 64-bit value of about 9.22e18.
    EXPECT_FALSE(tools.render(g, {{300, 300}}, 3.1e17, 1)); // 30·t beyond 64 bits
}

TEST(QVRToolsDefaults, HoldEachKindsPreset) {
    struct Case {
        GraphicKind kind;
        std::size_t rows;
        float size, lineMode, ringStyle;
    };
    // A ring style of -1 means that the kind's table must have no such key, as for the lofted arc.
    for (const auto& c :
         {Case{GraphicKind::teamFill, 92, 75, 2, 1}, Case{GraphicKind::teamRings, 80, 75, 1, 1},
          Case{GraphicKind::visionCone, 94, 75, 0, 3}, Case{GraphicKind::loftedArc, 55, 35, 0, -1}}) {
        SCOPED_TRACE(int(c.kind));
        const auto& table = QVRToolsRenderer::defaults(c.kind);
        EXPECT_EQ(table.size(), c.rows);
        EXPECT_EQ(table.at("Size"), c.size);
        EXPECT_EQ(table.at("Line Mode"), c.lineMode);
        // The key is looked up with count first, because at() throws when it is missing.
        EXPECT_EQ(table.count("Ring Style") ? table.at("Ring Style") : -1.f, c.ringStyle);
    }
    EXPECT_EQ(QVRToolsRenderer::defaults(GraphicKind::visionCone).at("視野の広がり（度）"), 65.f);
    // The f suffix matters: the table holds floats, and the double 0.578105 would not compare
    // equal to its float rounding.
    EXPECT_EQ(QVRToolsRenderer::defaults(GraphicKind::teamFill).at("Line and Fill Color.Green"), 0.578105f);
    EXPECT_EQ(QVRToolsRenderer::defaults(GraphicKind::loftedArc).at("Arrow Color.Red"), 0.f);
    // Kinds without a preset get an empty table, so a caller can ask for any of these without a
    // special case.
    EXPECT_TRUE(QVRToolsRenderer::defaults(GraphicKind::qvrSpotlight).empty());
    EXPECT_TRUE(QVRToolsRenderer::defaults(GraphicKind::arrow).empty());
}

} // namespace qvr_marker_test
} // namespace zb
