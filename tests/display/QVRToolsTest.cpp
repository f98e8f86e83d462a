/*
 * Checks the marker renderer for team fills, team rings, vision cones and lofted arcs. A Graphic
 * and its canvas points go through the renderer, and the resulting image is pasted back onto a
 * 1280 by 720 canvas, where it is compared with shading formulas fed from a separately built set
 * of inputs. A second renderer that draws the whole canvas serves as the reference for the cropped
 * rectangles and for the overlay. Further tests cover single telling pixels, cache reuse and
 * eviction, and concurrent callers. Each test gets a fresh fixture renderer, which the exact cache
 * counts depend on.
 */
#include "render/QVRTools.h"

#include "MarkerShading.h"
#include "model/Graphic.h"
#include "model/Model.h"
#include "platform/gpu/GlThread.h"
#include "render/OverlayDrawing.h"
#include "render/RendererGeometry.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <thread>

namespace zb {
namespace qvr_tools_test {

using namespace test::shading;

// The preset numbers each kind draws with, as the marker presets list them (lengths before
// the 2/3 scale to the canvas).
struct Preset {
    // The rows below fill these fields by position, and nearly all are doubles, so reordering them
    // would shift values without a compile error. Perspective, gap, glow and the opacities are
    // percentages, which inputsFor divides by 100.
    double size, perspective, segments, gap, rotation, glow, lineMode, lineWidth, lineOpacity, fillOpacity;
    double arrowWidth, arrowStyle, ringStyle, spaceShape;
    V4 arrowColor;
};
// Turns a preset length into canvas pixels: a size of 75 becomes 50, and 75 again for a graphic of
// size 1.5.
constexpr double kScale = 0.6666667;
const V4 kOrange{1, 0.578105, 0, 1};

Preset presetOf(GraphicKind kind) {
    switch (kind) {
    case GraphicKind::teamFill:
        return {75, 15, 14, 36, 0.35, 55, 2, 3, 100, 25, 70, 0, 1, 0, kOrange};
    case GraphicKind::teamRings:
        return {75, 15, 14, 36, 0.35, 55, 1, 3, 100, 0, 70, 0, 1, 0, kOrange};
    case GraphicKind::visionCone:
        return {75, 15, 14, 36, 0.35, 15, 0, 2, 75, 22, 70, 0, 3, 4, kOrange};
    default:
        // Lofted arcs take this row. Its arrow colour is black where the others are orange, and it
        // applies only while the graphic has no colour of its own.
        return {35, 30, 10, 20, 1, 25, 0, 4, 100, 0, 100, 4, 3, 0, {0, 0, 0, 1}};
    }
}

// Builds the expected shader inputs independently of the renderer, so a changed preset or scale
// has to be changed here as well. At least one point is required, because the first and last are
// read unconditionally.
ToolsInputs inputsFor(const Graphic& g, const std::vector<QPointF>& points, double t, double progress) {
    const Preset preset = presetOf(g.kind);
    const double s = g.size;
    ToolsInputs in;
    for (const auto& p : points)
        in.points.push_back({p.x(), p.y()});
    const V2 first = in.points.front();
    const V2 last = in.points.back();
    in.color1 = kOrange;
    in.color2 = {1, 1, 1, 1};
    in.geometry = {first.x, first.y, preset.size * kScale * s, preset.perspective / 100};
    // The last value is an angle in radians that grows with time: a rotation of 0.35 turns per
    // second at 1.25 s gives 0.4375 turns, about 2.75.
    in.shape = {18 * kScale * s, preset.segments, preset.gap / 100, preset.rotation * t * 2 * 3.1415925};
    in.look = {preset.glow / 100, 1, 0.6666667, 0};
    in.tactics = {double(points.size()), preset.lineMode, preset.lineWidth * kScale * s,
                  preset.lineOpacity / 100};
    in.fill = {preset.fillOpacity / 100, 0, 1, g.shadowOpacity.value_or(0.4)};
    in.tacticalColor = kOrange;
    in.arrowEnds = {first.x, first.y, last.x, last.y};
    // The width follows the graphic's size, but the third value does not: it stays at 18 * 2/3 =
    // 12 for any size.
    in.arrowShape = {preset.arrowWidth * kScale * s, 0.3, 18 * kScale, 0.45};
    in.arrowStyle = {preset.arrowStyle, t, 0, 1};
    in.arrowColor =
        g.colorRGB ? V4{(*g.colorRGB)[0], (*g.colorRGB)[1], (*g.colorRGB)[2], 1} : preset.arrowColor;
    // A height set on the graphic is used as it is, in canvas pixels; only the default of 260 is
    // scaled, to about 173.3. Progress is passed on without a clamp.
    in.arrowPath = {g.arcHeight.value_or(260 * kScale), progress, 1, preset.ringStyle};
    in.space = {preset.spaceShape, 700 * kScale, 280 * kScale, 3 * kScale};
    in.viewport = {1280, 720, 0, 0};
    // The angle is set in degrees and handed over in radians: 90 becomes about 1.571. The default
    // 1.134464 is 65 degrees.
    in.vision = {g.coneAngle ? *g.coneAngle * 3.1415925 / 180 : 1.134464, 120, 0.5, 0};
    in.wave = {0.65 * t, 0.3, 0.75, 0.12};
    // A lofted arc has no team shapes, so the point count and line settings filled in above are
    // cleared again. The fill opacity and ring style assigned here equal what its preset row
    // already gives.
    if (g.kind == GraphicKind::loftedArc) {
        in.look.y = 0;
        in.tactics = {};
        in.fill.x = 0;
        in.arrowPath.w = 3;
    }
    return in;
}

Graphic graphicOf(GraphicKind kind, double size = 1) {
    Graphic g;
    g.kind = kind;
    g.size = size;
    return g;
}

// The arrow tests define a function with this same signature; the separate namespaces let both be
// linked into one program.
bool transparent(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) return false;
    return true;
}

// Rounds to the nearest pixel, so a y of 426.67 reads row 427.
QRgb at(const QImage& image, QPointF p) {
    return image.pixel(p.toPoint());
}

// The marker placed on an otherwise transparent canvas, as a caller composes it.
QImage onCanvas(const RenderedMarker& marker) {
    QImage canvas(1280, 720, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so without this fill the area around the marker would
    // hold random values.
    canvas.fill(Qt::transparent);
    // Copies the premultiplied values unchanged, without blending. The marker's rectangle has to
    // lie within the canvas, as setPixel cannot write outside it.
    for (int y = 0; y < marker.image.height(); ++y)
        for (int x = 0; x < marker.image.width(); ++x)
            canvas.setPixel(marker.rect.x() + x, marker.rect.y() + y, marker.image.pixel(x, y));
    return canvas;
}

// Pixels of `image` outside `rect` that are not fully transparent (all four channels zero).
int visibleOutside(const QImage& image, const QRect& rect) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        // Tests the whole 32-bit value, so a pixel with colour but zero alpha counts too, which
        // transparent() would miss.
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (row[x] != 0 && !rect.contains(x, y)) ++count;
    }
    return count;
}

class QVRToolsTest : public ::testing::Test {
  protected:
    QVRToolsRenderer renderer{std::make_shared<gpu::GlThread>()};

    // Returns void because the ASSERT macros leave the function on failure. They leave only this
    // helper, so a caller's loop goes on to its next case.
    void expectShading(const Graphic& g, const std::vector<QPointF>& points, double time, double progress) {
        const auto marker = renderer.render(g, points, time, progress);
        ASSERT_TRUE(marker);
        ASSERT_EQ(marker->image.size(), marker->rect.size());
        EXPECT_EQ(marker->image.format(), QImage::Format_ARGB32_Premultiplied);
        // Compared over the whole canvas, so a marker cut short by its rectangle shows too.
        const QImage image = onCanvas(*marker);
        const ToolsInputs inputs = inputsFor(g, points, time, progress);
        const auto result = compare(
            image, [&](const Fragment& f) { return toolsPixel(inputs, f); }, 5, 2);
        // Up to one probe in a thousand may disagree, and the next line limits how far off even
        // those can be.
        EXPECT_LE(result.mismatches, result.probes / 1000) << result.firstMismatches;
        EXPECT_LE(result.worst, 40) << result.firstMismatches;
    }
};

struct ToolsCase {
    const char* name;
    Graphic graphic;
    std::vector<QPointF> points;
    double time, progress;
};

TEST_F(QVRToolsTest, MatchesTheShadingFormulas) {
    Graphic coloredArc = graphicOf(GraphicKind::loftedArc, 1.5);
    coloredArc.colorRGB = RGB{0.2, 0.6, 1};
    coloredArc.arcHeight = 120;
    coloredArc.shadowOpacity = 0.8;
    Graphic rightAngle = graphicOf(GraphicKind::visionCone);
    rightAngle.coneAngle = 90;
    // The second point, at y 420, dips below the straight line between its neighbours at y 250,
    // which gives the outline a notch that a fill of the convex hull would cover.
    const std::vector<QPointF> concave{{300, 250}, {640, 420}, {980, 250}, {900, 600}, {380, 600}};
    const ToolsCase cases[] = {
        {"team fill, concave", graphicOf(GraphicKind::teamFill), concave, 0.4, 1},
        {"team fill, two points: no area",
         graphicOf(GraphicKind::teamFill, 1.5),
         {{300, 400}, {900, 300}},
         2.0,
         1},
        {"team rings", graphicOf(GraphicKind::teamRings), {{200, 500}, {640, 300}, {1100, 450}}, 1.25, 1},
        {"vision cone, 65 degrees", graphicOf(GraphicKind::visionCone), {{400, 500}, {900, 350}}, 0.7, 1},
        {"vision cone, 90 degrees", rightAngle, {{640, 600}, {640, 200}}, 3.1, 1},
        {"lofted arc, default black", graphicOf(GraphicKind::loftedArc), {{200, 600}, {1000, 550}}, 0, 1},
        {"lofted arc, half drawn", coloredArc, {{300, 650}, {640, 500}, {1100, 600}}, 0.5, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectShading(c.graphic, c.points, c.time, c.progress);
    }
}

TEST_F(QVRToolsTest, ShowsWhatEachKindPromises) {
    // Two team-fill points: the line between them but no area.
    const auto pair = renderer.render(graphicOf(GraphicKind::teamFill), {{300, 400}, {900, 400}}, 0, 1);
    ASSERT_TRUE(pair);
    // The first probe is the midpoint of the line; the second lies 100 pixels above it, where a
    // filled area would show.
    EXPECT_GT(qAlpha(at(onCanvas(*pair), {600, 400})), 200);
    EXPECT_EQ(qAlpha(at(onCanvas(*pair), {600, 300})), 0);

    // A cone whose ends coincide is shorter than a pixel: nothing.
    const auto cone =
        renderer.render(graphicOf(GraphicKind::visionCone), {{500, 400}, {700, 300}, {500, 400}}, 0, 1);
    ASSERT_TRUE(cone);
    // The cone runs from the first point to the last, so the middle point at (700, 300) does not
    // give it a length.
    EXPECT_TRUE(transparent(cone->image));

    // A lofted arc before its start draws nothing; half drawn its head sits at the middle of the
    // path, 4·h·¼ = h above the chord, black without a colour.
    Graphic arc = graphicOf(GraphicKind::loftedArc);
    // Without a shadow, the alpha values read below can only come from the arc itself.
    arc.shadowOpacity = 0;
    const auto none = renderer.render(arc, {{200, 600}, {1000, 600}}, 0, 0);
    ASSERT_TRUE(none);
    EXPECT_TRUE(transparent(none->image));
    const auto half = renderer.render(arc, {{200, 600}, {1000, 600}}, 0, 0.5);
    ASSERT_TRUE(half);
    const double h = 260 * kScale;
    const QImage halfCanvas = onCanvas(*half);
    // With h about 173.3 the head is expected at (600, 426.67), halfway along the chord from x 200
    // to 1000.
    const QRgb tip = at(halfCanvas, {600, 600 - h});
    EXPECT_EQ(qAlpha(tip), 255);
    EXPECT_EQ(qRed(tip) + qGreen(tip) + qBlue(tip), 0);
    // x 760 is 0.7 of the way along the chord, where the path stands 4 * h * 0.7 * 0.3, about
    // 145.6, above it.
    EXPECT_EQ(qAlpha(at(halfCanvas, {760, 600 - 4 * h * 0.7 * 0.3})), 0); // the second half is not drawn yet

    // The head is three tube widths long and wide, the width taken at the nearest point of the
    // path: on a short, wide, nearly flat arc its wings reach where a head sized by the narrower
    // tip would not.
    Graphic stubby = graphicOf(GraphicKind::loftedArc, 3);
    stubby.arcHeight = 1;
    stubby.shadowOpacity = 0;
    const auto wide = renderer.render(stubby, {{560, 500}, {720, 500}}, 0, 1);
    ASSERT_TRUE(wide);
    const QImage wideCanvas = onCanvas(*wide);
    // This probe and the next lie 38 pixels above and below the chord at y 500, one for each wing.
    EXPECT_GT(qAlpha(at(wideCanvas, {642, 462})), 200);
    EXPECT_GT(qAlpha(at(wideCanvas, {642, 538})), 200);
}

// Only the marker's neighbourhood is shaded and read back. It must hold everything a render of
// the whole canvas shows, bit for bit, edges of the rectangle included, and stay small enough
// to pay off.
TEST_F(QVRToolsTest, ShadesOnlyTheMarkersNeighbourhoodWithTheWholeCanvasPixels) {
    // The reference renderer has its own GL thread and cache, so it cannot hand back an image the
    // bounded one made.
    QVRToolsRenderer whole{std::make_shared<gpu::GlThread>(), {.wholeCanvas = true}};
    Graphic big = graphicOf(GraphicKind::teamRings, 3);
    Graphic coloredArc = graphicOf(GraphicKind::loftedArc, 2);
    coloredArc.colorRGB = RGB{0.2, 0.6, 1};
    coloredArc.shadowOpacity = 1;
    Graphic lowArc = graphicOf(GraphicKind::loftedArc);
    lowArc.arcHeight = -80; // a dipping path
    Graphic wideCone = graphicOf(GraphicKind::visionCone, 2);
    wideCone.coneAngle = 300;
    std::vector<QPointF> twelve;
    // The y values cycle through 150 to 290 in steps of 35, so the points zigzag across the canvas
    // from x 100 to 1140.
    for (int i = 0; i < 14; ++i) // two beyond the twelve drawn
        twelve.push_back({100.0 + 80 * i, 150.0 + 35 * (i % 5)});
    struct Case {
        const char* name;
        Graphic graphic;
        std::vector<QPointF> points;
        double time, progress;
        double maxShare; // of the canvas the rectangle may cover; 1: no promise
    };
    // The cases push the rectangle to its limits: markers at or beyond the canvas edges, a cone
    // opening past 180 degrees, a path that bends downwards and a progress above 1. A share of
    // 0.05 allows 46,080 of the 921,600 canvas pixels.
    const Case cases[] = {
        {"team fill",
         graphicOf(GraphicKind::teamFill),
         {{300, 260}, {620, 420}, {980, 280}, {900, 600}},
         0.4,
         1,
         0.7},
        {"team fill, one player", graphicOf(GraphicKind::teamFill), {{640, 360}}, 0.2, 1, 0.05},
        {"team rings, two players",
         graphicOf(GraphicKind::teamRings),
         {{500, 300}, {560, 330}},
         1.3,
         1,
         0.05},
        {"team rings, twelve players", graphicOf(GraphicKind::teamRings), twelve, 2.5, 1, 0.5},
        {"big rings over the corners", big, {{5, 3}, {1277, 718}}, 0.9, 1, 1},
        {"rings partly off the canvas",
         graphicOf(GraphicKind::teamRings),
         {{-40, 200}, {1300, 740}},
         0.1,
         1,
         1},
        {"vision cone", graphicOf(GraphicKind::visionCone), {{400, 560}, {900, 330}}, 0.7, 1, 0.7},
        {"vision cone, upwards", graphicOf(GraphicKind::visionCone), {{640, 700}, {660, 100}}, 1.1, 1, 1},
        {"vision cone, wider than a half turn", wideCone, {{640, 360}, {800, 380}}, 0.3, 1, 1},
        {"lofted arc", graphicOf(GraphicKind::loftedArc), {{200, 620}, {1080, 520}}, 0, 1, 0.5},
        {"lofted arc, coloured, a third drawn", coloredArc, {{300, 650}, {1100, 600}}, 0.5, 0.33, 0.3},
        {"lofted arc, dipping", lowArc, {{100, 300}, {1200, 200}}, 0.1, 1, 0.4},
        {"lofted arc, overdrawn", graphicOf(GraphicKind::loftedArc), {{600, 500}, {700, 500}}, 0.1, 1.4, 0.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bounded = renderer.render(c.graphic, c.points, c.time, c.progress);
        const auto reference = whole.render(c.graphic, c.points, c.time, c.progress);
        ASSERT_TRUE(bounded && reference);
        ASSERT_EQ(reference->rect, QRect(0, 0, 1280, 720));
        const QRect rect = bounded->rect;
        ASSERT_TRUE(QRect(0, 0, 1280, 720).contains(rect)) << rect.x() << "," << rect.y();
        ASSERT_EQ(bounded->image.size(), rect.size());
        // Equality covers only what lies inside the rectangle; the count after it shows that the
        // crop left nothing visible outside. Both are needed to prove that the rectangle is large
        // enough.
        EXPECT_EQ(bounded->image, reference->image.copy(rect));
        EXPECT_EQ(visibleOutside(reference->image, rect), 0);
        EXPECT_LE(double(rect.width()) * rect.height(), c.maxShare * 1280 * 720)
            << rect.width() << "×" << rect.height();
        // Two blank renders would pass the checks above, so the marker has to show something.
        EXPECT_FALSE(transparent(bounded->image));
    }
}

// The overlay places the marker's rectangle where it belongs on the canvas.
TEST_F(QVRToolsTest, OverlayDrawsTheMarkerInItsPlace) {
    Graphic g = graphicOf(GraphicKind::teamFill);
    g.points = {{0.3, 0.4}, {0.55, 0.7}, {0.7, 0.35}};
    // The graphic stores its points as fractions, while the renderer takes canvas pixels.
    // Converting them with the same default Segment that the overlay receives keeps both drawings
    // comparable.
    std::vector<QPointF> points;
    for (const Point& p : g.points)
        points.push_back(Renderer::canvasPoint(Segment{}, g, p));
    const auto reference =
        QVRToolsRenderer(std::make_shared<gpu::GlThread>(), {.wholeCanvas = true}).render(g, points, 0.5, 1);
    ASSERT_TRUE(reference);

    QImage canvas(1280, 720, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        // The inner block destroys the painter, and so ends painting on the canvas, before the
        // canvas is compared.
        QPainter painter(&canvas);
        OverlayDrawing::qvrTools(painter, g, Segment{}, 0.5, 1);
    }
    // Comparing the full canvas catches a marker drawn at the wrong offset as well as wrong
    // pixels.
    EXPECT_EQ(canvas, reference->image);
}

TEST_F(QVRToolsTest, CachesPerThirtiethOfASecondAndEmptiesAboveTwelve) {
    const Graphic g = graphicOf(GraphicKind::teamRings);
    const std::vector<QPointF> points{{300, 400}, {700, 400}};
    const auto first = renderer.render(g, points, 0.01, 1);
    const auto second = renderer.render(g, points, 0.03, 1);
    ASSERT_TRUE(first && second);
    // In thirtieths of a second 0.01 and 0.03 are 0.3 and 0.9, the same slot, so the second call
    // returns the cached image.
    EXPECT_EQ(first->image.cacheKey(), second->image.cacheKey());
    EXPECT_NE(renderer.render(g, points, 0.01 + 1.0 / 30, 1)->image.cacheKey(), first->image.cacheKey());
    EXPECT_NE(renderer.render(g, points, 0.01, 0.9)->image.cacheKey(), first->image.cacheKey());
    Graphic moved = g;
    // Only the size changes here, which is enough for a separate cache entry.
    moved.size = 1.1;
    EXPECT_NE(renderer.render(moved, points, 0.01, 1)->image.cacheKey(), first->image.cacheKey());
    // The four entries are the first image, the next time slot, the progress of 0.9 and the size
    // of 1.1.
    EXPECT_EQ(renderer.cachedImageCount(), 4u);

    // Times 4 to 12 add nine entries, 4 + 9 = 13. The thirteenth still fits because the cache is
    // emptied only when a new image meets more than twelve.
    for (int i = 4; i < 13; ++i)
        ASSERT_TRUE(renderer.render(g, points, i, 1));
    EXPECT_EQ(renderer.cachedImageCount(), 13u);
    ASSERT_TRUE(renderer.render(g, points, 0.01, 1)); // a hit
    EXPECT_EQ(renderer.cachedImageCount(), 13u);
    // A fourteenth distinct marker clears the thirteen held and is stored alone.
    ASSERT_TRUE(renderer.render(g, points, 20, 1));
    EXPECT_EQ(renderer.cachedImageCount(), 1u);
}

TEST_F(QVRToolsTest, CallersOnSeveralThreadsGetTheirOwnMarkers) {
    auto gl = std::make_shared<gpu::GlThread>();
    QVRToolsRenderer tools{gl};
    // Both renderers use one GL thread but keep separate caches, so the expected markers are
    // rendered again and not looked up.
    QVRToolsRenderer reference{gl};
    const Graphic g = graphicOf(GraphicKind::teamFill);
    const std::vector<QPointF> points{{300, 250}, {900, 300}, {700, 600}};
    // Has its full length before the threads start, so each one writes a different element and no
    // reallocation can move them.
    std::vector<std::optional<RenderedMarker>> results(3);
    std::vector<std::thread> callers;
    for (int i = 0; i < 3; ++i)
        callers.emplace_back([&, i] { results[i] = tools.render(g, points, i, 1); });
    // All threads must be joined before the results are read, and a std::thread destroyed while
    // still joinable would end the program.
    for (auto& t : callers)
        t.join();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(results[i]);
        const auto expected = reference.render(g, points, i, 1);
        ASSERT_TRUE(expected);
        EXPECT_EQ(results[i]->rect, expected->rect);
        EXPECT_EQ(results[i]->image, expected->image);
    }
}

} // namespace qvr_tools_test
} // namespace zb
