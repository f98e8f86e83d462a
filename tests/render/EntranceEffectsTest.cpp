/*
 * Runs the entrance animations on an offscreen 1280×720 image and checks both what they ask the
 * content to draw and which pixels get painted. The shared runner hands the entrance a recording
 * callback, so a test can read the changed graphic, alpha, progress, transform and clip, or look
 * at the image where the entrance paints by itself. Expected values are worked out from phases: a
 * broadcast lasts 0.55 s and a trace 0.8 s, and these durations appear as literals in the tests.
 * The last tests check the path-cutting and bounds helpers directly, without a painter.
 */
#include "render/MaterialEntranceEffects.h"

#include "model/Graphic.h"
#include "model/Model.h"
#include "render/RendererGeometry.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace zb {
namespace entrance_effects_test {

namespace Entrance = MaterialEntranceEffects;

// Switches the entrance on with an explicit style and leaves other fields at their defaults, so a
// test sets only what it is about.
Graphic entering(GraphicKind kind, MaterialEntranceStyle style, std::vector<Point> points, double size = 1) {
    Graphic g;
    g.kind = kind;
    g.points = std::move(points);
    g.size = size;
    g.entranceEnabled = true;
    g.entranceStyle = style;
    return g;
}

// What the entrance asked the content to draw, and the painter it was drawn with.
struct Call {
    Graphic graphic;
    double alpha;
    double drawProgress;
    // Copied while the callback runs, because the entrance restores the painter before the runner
    // gets control back.
    QTransform transform;
    bool clipped;
};

// Runs an entrance on a blank canvas; the content records its calls and paints the whole canvas
// opaque white, so the pixels show the clip the entrance set.
struct Drawn {
    std::vector<Call> calls;
    QImage image;
};

// Calls the entrance once at the given time and returns its recorded calls with the finished
// image. No call means the content was not asked to draw, and group kinds give one call per ring.
// The painter checks run for each test that comes through here, and they must precede the end of
// painting, while the painter still has state to inspect.
Drawn run(const Graphic& graphic, double time, const Segment& segment = {}, double alpha = 1,
          double drawProgress = 1) {
    Drawn r;
    r.image = QImage(1280, 720, QImage::Format_ARGB32_Premultiplied);
    r.image.fill(Qt::transparent);
    QPainter painter(&r.image);
    Entrance::draw(painter, graphic, segment, time, alpha, drawProgress,
                   [&](const Graphic& g, double a, double progress) {
                       r.calls.push_back({g, a, progress, painter.transform(), painter.hasClipping()});
                       painter.fillRect(Renderer::canvasRect, Qt::white);
                   });
    EXPECT_EQ(painter.transform(), QTransform()) << "painter restored";
    EXPECT_FALSE(painter.hasClipping()) << "painter restored";
    painter.end();
    return r;
}

// Cubic ease-out, written out again here so expected values don't come from the code under test.
// Two values recur below: phase 0.5 gives 1 − 0.5³ = 0.875, and phase 0.2 gives 1 − 0.8³ = 0.488.
double ease(double phase) {
    return 1 - std::pow(1 - phase, 3);
}

// Sums the straight segments of a path in pixels. An empty or single-point path gives 0, since the
// loop starts at the second point.
double screenLength(const std::vector<QPointF>& points) {
    double total = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
        total += std::hypot(points[i].x() - points[i - 1].x(), points[i].y() - points[i - 1].y());
    return total;
}

// An entrance is handled only if it is explicitly enabled, its style is broadcast or trace, and
// the kind supports one. An unset enabled flag counts as off even with a style present. With no
// style set, the outcome depends on the kind's default.
TEST(EntranceEffects, HandlesOnlyEnabledBroadcastAndTrace) {
    struct Case {
        GraphicKind kind;
        std::optional<bool> enabled;
        std::optional<MaterialEntranceStyle> style;
        std::optional<std::int64_t> defaultsVersion;
        bool handled;
    };
    const Case cases[] = {
        {GraphicKind::ring, true, MaterialEntranceStyle::broadcast, std::nullopt, true},
        {GraphicKind::line, true, MaterialEntranceStyle::trace, std::nullopt, true},
        {GraphicKind::ring, true, MaterialEntranceStyle::flash, std::nullopt, false},
        {GraphicKind::ring, std::nullopt, MaterialEntranceStyle::trace, std::nullopt, false},
        {GraphicKind::ring, false, MaterialEntranceStyle::trace, std::nullopt, false},
        {GraphicKind::trail, true, MaterialEntranceStyle::trace, std::nullopt, false}, // no entrance
        {GraphicKind::simpleArrow, true, std::nullopt, 1, true},                       // traces by default
        {GraphicKind::space, true, std::nullopt, 1, false},                            // flash by default
    };
    for (const Case& c : cases) {
        // The flash style is only a filler: the lines below overwrite every entrance field, also
        // with empty values.
        Graphic g = entering(c.kind, MaterialEntranceStyle::flash, {{0.5, 0.5}});
        g.entranceEnabled = c.enabled;
        g.entranceStyle = c.style;
        g.entranceDefaultsVersion = c.defaultsVersion;
        EXPECT_EQ(Entrance::handles(g), c.handled) << static_cast<int>(c.kind);
    }
}

TEST(EntranceEffects, NothingBeforeTheStartOrForNonFiniteInput) {
    const Graphic g = entering(GraphicKind::ring, MaterialEntranceStyle::broadcast, {{0.5, 0.5}});
    // The start itself is excluded, so time 0 draws nothing. Infinity is rejected too, although a
    // large finite time shows the finished graphic.
    for (double t : {0.0, -0.5, double(NAN), double(INFINITY)})
        EXPECT_TRUE(run(g, t).calls.empty()) << t;
    // At 0.2 s the broadcast is in mid-run, so an empty result here comes from the one bad
    // argument: alpha NaN, alpha 0, then progress NaN.
    EXPECT_TRUE(run(g, 0.2, {}, NAN).calls.empty());
    EXPECT_TRUE(run(g, 0.2, {}, 0).calls.empty());
    EXPECT_TRUE(run(g, 0.2, {}, 1, NAN).calls.empty());
    Graphic broken = g;
    broken.points = {{0.5, NAN}};
    EXPECT_TRUE(run(broken, 0.2).calls.empty());

    // Without an entrance the content draws as it is, whatever the time.
    Graphic plain = g;
    plain.entranceEnabled = false;
    // Time −1 would suppress a running entrance, so a recorded call shows that the time is ignored
    // when the entrance is off.
    const Drawn r = run(plain, -1, {}, 0.4, 0.3);
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0].graphic, plain);
    EXPECT_EQ(r.calls[0].alpha, 0.4);
}

TEST(EntranceEffects, BroadcastFadesInOverAThirdAndGrowsUntilTheEnd) {
    Graphic g = entering(GraphicKind::ring, MaterialEntranceStyle::broadcast, {{0.5, 0.5}}, 2);
    g.opacity = 0.5;
    struct Case {
        double time, alpha, size;
    };
    const double third = 0.55 / 3;
    const Case cases[] = {
        {0.55 / 6, 0.5, 2 * (0.72 + 0.28 * ease(1.0 / 6) + 0.025 * std::sin(std::numbers::pi / 6))},
        {third, 1, 2 * (0.72 + 0.28 * ease(1.0 / 3) + 0.025 * std::sin(std::numbers::pi / 3))},
        {0.55, 1, 2},
        {3, 1, 2},
    };
    for (const Case& c : cases) {
        const Drawn r = run(g, c.time);
        ASSERT_EQ(r.calls.size(), 1u) << c.time;
        const Call& call = r.calls[0];
        EXPECT_NEAR(call.alpha, c.alpha, 1e-9) << c.time;
        EXPECT_NEAR(call.graphic.size, c.size, 1e-9) << c.time;
        // The copy handed on has its entrance switched off, so the handling check would refuse it
        // if it were asked again.
        EXPECT_EQ(call.graphic.entranceEnabled, false);
        EXPECT_EQ(call.graphic.opacity, 0.5) << "the content applies the opacity, once";
        EXPECT_EQ(call.transform, QTransform());
    }
    // Once over, the content gets the material exactly as without an entrance.
    Graphic done = g;
    done.entranceEnabled = false;
    EXPECT_EQ(run(g, 0.6).calls[0].graphic, done);
}

// Kinds without a size-based broadcast are scaled through the painter instead. Here p ≈ 0.364 and
// the ease is about 0.742, so the scale is about 0.979 and the drop about 1.8 pixels.
TEST(EntranceEffects, BroadcastZoomsOtherKindsAboutTheirBounds) {
    const Graphic g =
        entering(GraphicKind::simpleArrow, MaterialEntranceStyle::broadcast, {{0.25, 0.5}, {0.75, 0.5}});
    const double time = 0.2, phase = time / 0.55, e = ease(phase);
    const Drawn r = run(g, time);
    ASSERT_EQ(r.calls.size(), 1u);
    const QPointF mid = Entrance::bounds(g, {}).center();
    EXPECT_NEAR(mid.x(), 640, 1e-9);
    const double k = 0.92 + 0.08 * e;
    const QTransform& t = r.calls[0].transform;
    EXPECT_NEAR(t.m11(), k, 1e-9);
    EXPECT_NEAR(t.m22(), k, 1e-9);
    // The middle stays put but dropped by 7(1 − ease).
    const QPointF moved = t.map(mid);
    EXPECT_NEAR(moved.x(), 640, 1e-9);
    EXPECT_NEAR(moved.y(), mid.y() + 7 * (1 - e), 1e-9);

    // The light cone grows its own size instead.
    const Graphic cone = entering(GraphicKind::qvrSpotlight, MaterialEntranceStyle::broadcast, {{0.5, 0.8}});
    // Taking the element with a checked access makes the test fail with an exception if nothing
    // was drawn, instead of reading past the end.
    const Call call = run(cone, time).calls.at(0);
    // The input sets no light size, yet the output must carry one: 100 × 220 are the full
    // dimensions here. Width and height start from different fractions, giving roughly 92.8 ×
    // 210.9 at this time.
    EXPECT_NEAR(*call.graphic.lightWidth, (0.72 + 0.28 * e) * 100, 1e-9);
    EXPECT_NEAR(*call.graphic.lightHeight, (0.84 + 0.16 * e) * 220, 1e-9);
    EXPECT_EQ(call.transform, QTransform());
}

TEST(EntranceEffects, TraceLineShowsItsEasedShareOfScreenLength) {
    // Half-way (p = 0.5, ease 0.875), measured on screen after the pitch mapping.
    Segment clip;
    clip.perspective = true;
    Graphic g =
        entering(GraphicKind::line, MaterialEntranceStyle::trace, {{0.1, 0.1}, {0.9, 0.2}, {0.5, 0.9}});
    // Alpha and progress are deliberately not 1, so the checks below can tell passing them through
    // from resetting them.
    const Drawn r = run(g, 0.4, clip, 0.8, 0.6);
    ASSERT_EQ(r.calls.size(), 1u);
    const Call& call = r.calls[0];
    EXPECT_EQ(call.graphic.lineAnimated, false) << "the trace replaces the line's own draw-in";
    EXPECT_NEAR(call.alpha, 0.8, 1e-9) << "fade is complete after a third";
    EXPECT_EQ(call.drawProgress, 0.6);
    // The share has to be measured in pixels. The pitch mapping and the unequal canvas sides
    // change segment lengths unevenly, so 87.5 % of the normalized length would be a different
    // cut.
    const auto onScreen = [&](const std::vector<Point>& points) {
        std::vector<QPointF> screen;
        for (Point p : points) {
            const Point q = Renderer::project(p, clip.pitch);
            screen.emplace_back(q.x * 1280, q.y * 720);
        }
        return screen;
    };
    EXPECT_NEAR(screenLength(onScreen(call.graphic.points)) / screenLength(onScreen(g.points)), 0.875, 1e-6);

    // A simple arrow stops its own animation; a curved one reveals by progress instead of points.
    Graphic arrow =
        entering(GraphicKind::simpleArrow, MaterialEntranceStyle::trace, {{0.1, 0.1}, {0.9, 0.1}});
    const Call straight = run(arrow, 0.4).calls.at(0);
    EXPECT_EQ(straight.graphic.arrowAnimated, false);
    // The end point stops at 0.1 + 0.8 · 0.875 = 0.8 of the canvas width.
    EXPECT_NEAR(straight.graphic.points[1].x, 0.1 + 0.8 * 0.875, 1e-9);
    arrow.arrowBend = 0.5;
    // The passed progress of 0.95 is above the trace's 0.875, and the result must be 0.875.
    // Multiplying the two would give about 0.831.
    const Call curved = run(arrow, 0.4, {}, 1, 0.95).calls.at(0);
    EXPECT_EQ(curved.graphic.points, arrow.points);
    EXPECT_NEAR(curved.drawProgress, 0.875, 1e-9);
}

TEST(EntranceEffects, TraceSpaceRunsItsOutlineBeforeTheFill) {
    Graphic g = entering(GraphicKind::space, MaterialEntranceStyle::trace, {{0.25, 0.25}, {0.75, 0.75}});
    // Red sets the outline apart from the white that the recording callback paints for the fill.
    g.colorRGB = RGB{1, 0, 0};
    // p = 0.2: outline only, ease 0.488 of the 2000-long loop: the top side (640) and 336 of the
    // 360 down the right side.
    const Drawn early = run(g, 0.16);
    EXPECT_TRUE(early.calls.empty()) << "no fill before 30 %";
    EXPECT_EQ(early.image.pixelColor(640, 180), QColor(Qt::red));
    EXPECT_EQ(early.image.pixelColor(960, 360), QColor(Qt::red));
    EXPECT_EQ(qAlpha(early.image.pixel(320, 360)), 0) << "the left side is not reached yet";

    const Drawn half = run(g, 0.4);
    ASSERT_EQ(half.calls.size(), 1u);
    // The fill fades in over the last 70 % of the phase with a smoothstep: v ≈ 0.286 gives an
    // alpha of about 0.198.
    const double v = (0.5 - 0.3) / 0.7;
    EXPECT_NEAR(half.calls[0].alpha, (3 - 2 * v) * v * v, 1e-9);
    // The outline is traced separately, so the body's own stroke is forced to 0 or the full
    // outline would show too early. At the end the field must be back to unset.
    EXPECT_EQ(half.calls[0].graphic.spaceStrokeOpacity, 0.0) << "the body has no outline of its own";

    const Drawn done = run(g, 0.8);
    ASSERT_EQ(done.calls.size(), 1u);
    EXPECT_EQ(done.calls[0].alpha, 1);
    EXPECT_EQ(done.calls[0].graphic.spaceStrokeOpacity, std::nullopt);
}

TEST(EntranceEffects, TraceRingIsRevealedClockwiseFromTwelve) {
    const Graphic g = entering(GraphicKind::ring, MaterialEntranceStyle::trace, {{0.5, 0.5}});
    // ease 0.25: the first quarter, from 12 to 3 o'clock.
    const double phase = 1 - std::cbrt(0.75);
    const Drawn r = run(g, phase * 0.8);
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_TRUE(r.calls[0].clipped);
    // Offsets are from the ring's centre in pixels, with y pointing down, so a negative dy is
    // above it.
    const auto alphaAt = [&](double dx, double dy) { return qAlpha(r.image.pixel(640 + dx, 360 + dy)); };
    EXPECT_EQ(alphaAt(30, -60), 255) << "upper right";
    EXPECT_EQ(alphaAt(60, -5), 255);
    EXPECT_EQ(alphaAt(-30, -60), 0) << "upper left";
    EXPECT_EQ(alphaAt(30, 60), 0) << "lower right";
    // This direction is inside the revealed quarter, but the point is about 119 pixels from the
    // centre, so only the radius limit can exclude it.
    EXPECT_EQ(alphaAt(30, -115), 0) << "radius 110";
}

TEST(EntranceEffects, TraceWipesOtherKindsFromTheLeft) {
    Graphic g = entering(GraphicKind::text, MaterialEntranceStyle::trace, {{0.1, 0.1}});
    g.text = "ABCDE";
    const QRectF b = Entrance::bounds(g, {});
    EXPECT_EQ(b.left(), 128 - 16);
    EXPECT_EQ(b.width(), 300 + 32);
    const Drawn r = run(g, 0.4); // ease 0.875
    // With these bounds the edge falls at 112 + 0.875 · 332 = 402.5, and the samples sit two
    // pixels to either side.
    const double edge = b.left() + 0.875 * b.width();
    EXPECT_EQ(qAlpha(r.image.pixel(edge - 2, b.center().y())), 255);
    EXPECT_EQ(qAlpha(r.image.pixel(edge + 2, b.center().y())), 0);
    // Left of the edge but below the bounds, so it shows that the wipe is limited vertically as
    // well.
    EXPECT_EQ(qAlpha(r.image.pixel(edge - 2, b.bottom() + 2)), 0);
}

// Each member ring runs its own delayed animation, and a ring that has not started gets no call at
// all. That makes the number of calls tell how many have begun.
TEST(EntranceEffects, ManToManTraceStaggersItsMemberRings) {
    Graphic g =
        entering(GraphicKind::manToMan, MaterialEntranceStyle::trace, {{0.2, 0.5}, {0.5, 0.5}, {0.8, 0.5}});
    g.teamRingSizes = std::vector<double>{1, 2, 1};
    struct Case {
        double phase;
        std::size_t rings;
    };
    // Members start at phases 0, 0.107 and 0.213 (0.32·i/3).
    const Case cases[] = {{0.1, 1}, {0.11, 2}, {0.2, 2}, {0.22, 3}, {0.9, 3}};
    for (const Case& c : cases) {
        const Drawn r = run(g, c.phase * 0.8);
        ASSERT_EQ(r.calls.size(), c.rings) << c.phase;
        for (std::size_t i = 0; i < r.calls.size(); ++i) {
            const Call& call = r.calls[i];
            // A member's own progress is the phase minus its delay, divided by 0.45. At phase 0.22
            // the second member has (0.22 − 0.107) / 0.45 ≈ 0.252, smoothed to about 0.158, so its
            // size is (0.76 + 0.24 · 0.158) · 2 ≈ 1.596. The last member finishes near phase
            // 0.663.
            const double e = std::clamp((c.phase - 0.32 * i / 3) / 0.45, 0.0, 1.0);
            const double grown = (3 - 2 * e) * e * e;
            EXPECT_EQ(call.graphic.kind, GraphicKind::ring);
            EXPECT_EQ(call.graphic.points, std::vector<Point>{g.points[i]});
            EXPECT_NEAR(call.alpha, grown, 1e-9) << c.phase << " member " << i;
            EXPECT_NEAR(call.graphic.size, (0.76 + 0.24 * grown) * (*g.teamRingSizes)[i], 1e-9);
            // No tint is set on the graphic, so these are the fallback colours: white for the
            // first member and red for the others.
            EXPECT_EQ(call.graphic.ringTintRGB, (i == 0 ? RGB{1, 1, 1} : RGB{1, 0.12, 0.08}));
        }
    }
    // Each ring takes 0.45 of the phase to reach full size.
    const Drawn grown = run(g, 0.45 * 0.8);
    EXPECT_NEAR(grown.calls[0].graphic.size, 1, 1e-9);

    // The joining line runs out in white: at p = 0.2 (ease 0.488) it reaches just short of the
    // middle member at x = 640 (it spans 256 → 1024).
    g.ringsVisible = false;
    const Drawn lineOnly = run(g, 0.2 * 0.8);
    EXPECT_TRUE(lineOnly.calls.empty());
    EXPECT_EQ(lineOnly.image.pixelColor(400, 360), QColor(Qt::white));
    EXPECT_EQ(qAlpha(lineOnly.image.pixel(700, 360)), 0);
}

TEST(EntranceEffects, TeamRingTraceTintsAndFill) {
    Graphic g =
        entering(GraphicKind::teamRing, MaterialEntranceStyle::trace, {{0.2, 0.2}, {0.8, 0.2}, {0.5, 0.8}});
    g.memberRingColors = std::vector<RGB>{{0, 0, 1}};
    g.ringTintRGB = RGB{0, 1, 0};
    g.teamFill = true;
    // Without rings the callback paints nothing, and the sampled alpha is that of the team fill.
    // The pixel (640, 300) lies inside the triangle of members.
    g.ringsVisible = false;
    // The fill waits for 40 % of the entrance.
    EXPECT_EQ(qAlpha(run(g, 0.3 * 0.8).image.pixel(640, 300)), 0);
    // 0.22 · 255 ≈ 56. The tolerance is needed because 0.79 s is slightly before the end of the
    // trace.
    const int filled = qAlpha(run(g, 0.79).image.pixel(640, 300));
    EXPECT_NEAR(filled, 56, 3) << "0.22 at the end";

    g.ringsVisible = true;
    const Drawn r = run(g, 0.79);
    // By this time all three members have started, so each one has a call. Only one member colour
    // was given, which leaves the second member to fall back to the shared tint.
    ASSERT_EQ(r.calls.size(), 3u);
    EXPECT_EQ(r.calls[0].graphic.ringTintRGB, (RGB{0, 0, 1})) << "own colour";
    EXPECT_EQ(r.calls[1].graphic.ringTintRGB, (RGB{0, 1, 0})) << "else the tint";
}

TEST(EntranceEffects, PartialScreenPointsCutByLength) {
    const std::vector<QPointF> path{{0, 0}, {30, 0}, {30, 10}};
    struct Case {
        double fraction;
        std::vector<QPointF> expected;
    };
    // The path is 40 long, so 0.9 keeps 36: the whole first segment and 6 of the second. A cut at
    // a corner (0.75) or at the start repeats that point, so these results still form a segment.
    // Fractions above 1 keep the whole path, and NaN behaves like 0.
    const Case cases[] = {
        {0, {{0, 0}, {0, 0}}},
        {0.5, {{0, 0}, {20, 0}}},
        {0.75, {{0, 0}, {30, 0}, {30, 0}}},
        {0.9, {{0, 0}, {30, 0}, {30, 6}}},
        {1, {{0, 0}, {30, 0}, {30, 10}}},
        {7, {{0, 0}, {30, 0}, {30, 10}}},
        {NAN, {{0, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        const std::vector<QPointF> got = Entrance::partialScreenPoints(path, c.fraction);
        ASSERT_EQ(got.size(), c.expected.size()) << c.fraction;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x(), c.expected[i].x(), 1e-9) << c.fraction;
            EXPECT_NEAR(got[i].y(), c.expected[i].y(), 1e-9) << c.fraction;
        }
    }
    // A single point has no length to cut and comes back unchanged.
    const std::vector<QPointF> one{{4, 4}};
    EXPECT_EQ(Entrance::partialScreenPoints(one, 0.5), one);
}

TEST(EntranceEffects, GeometryHelpers) {
    EXPECT_EQ(Entrance::unite(std::vector<QPointF>{}), QRectF());
    // A lone point gets an extent of 0.01, because a QRectF with zero width or height counts as
    // empty.
    EXPECT_EQ(Entrance::unite(std::vector<QPointF>{{5, 6}}), QRectF(5, 6, 0.01, 0.01));
    EXPECT_EQ(Entrance::unite(std::vector<QPointF>{{5, 6}, {1, 10}}), QRectF(1, 6, 4, 4));

    Segment clip;
    clip.perspective = true;
    const Point p{0, 0};
    Graphic text;
    text.kind = GraphicKind::text;
    Graphic arrow;
    arrow.kind = GraphicKind::arrow;
    EXPECT_EQ(Entrance::screenPoint(p, text, clip), QPointF(0, 0)) << "text stays on the screen plane";
    // With perspective on, the top-left corner moves inwards to (256, 180), while the same point
    // on a text graphic stays at the origin.
    EXPECT_EQ(Entrance::screenPoint(p, arrow, clip), QPointF(0.2 * 1280, 0.25 * 720));

    struct Case {
        const char* what;
        Graphic graphic;
        QRectF expected;
    };
    Graphic ring = entering(GraphicKind::ring, MaterialEntranceStyle::trace, {{0.5, 0.5}}, 2);
    // The centres are 320 pixels apart with radii 90 and 180, so the union runs from 230 to 820,
    // which is the 320 + 90 + 180 expected below.
    Graphic team = entering(GraphicKind::teamRing, MaterialEntranceStyle::trace, {{0.25, 0.5}, {0.5, 0.5}});
    team.teamRingSizes = std::vector<double>{1, 2};
    Graphic cone = entering(GraphicKind::qvrSpotlight, MaterialEntranceStyle::trace, {{0.5, 0.8}});
    Graphic space = entering(GraphicKind::space, MaterialEntranceStyle::trace, {{0.25, 0.25}, {0.75, 0.75}});
    // Size 0.5 makes 30s only 15, so the minimum margin of 20 applies on each side.
    Graphic line =
        entering(GraphicKind::line, MaterialEntranceStyle::trace, {{0.25, 0.25}, {0.75, 0.75}}, 0.5);
    Graphic spot = entering(GraphicKind::spotlight, MaterialEntranceStyle::trace, {{0.25, 0.25}});
    Graphic zoom = entering(GraphicKind::zoom, MaterialEntranceStyle::trace, {{0.5, 0.5}});
    // The two points are 72 pixels apart, and the expected reach is 84, so the bounds go 12 pixels
    // beyond the second point.
    Graphic vision =
        entering(GraphicKind::visionCone, MaterialEntranceStyle::trace, {{0.5, 0.5}, {0.5, 0.6}});
    const Case cases[] = {
        {"ring: square of 90s", ring, {640 - 180, 360 - 180, 360, 360}},
        {"team ring: member sizes", team, {320 - 90, 360 - 180, 320 + 90 + 180, 360}},
        {"light cone", cone, {640 - 54, 576 - 224, 108, 228}},
        {"space grown by 8s", space, {312, 172, 656, 376}},
        {"others grown by max(30s, 20)", line, {300, 160, 680, 400}},
        {"spotlight: the canvas", spot, Renderer::canvasRect},
        {"zoom: lens circle", zoom, {640 - 94, 360 - 94, 188, 188}},
        {"vision cone: reach", vision, {640 - 84, 360 - 84, 168, 168}},
        {"no points", entering(GraphicKind::line, MaterialEntranceStyle::trace, {}), QRectF()},
    };
    for (const Case& c : cases) {
        const QRectF got = Entrance::bounds(c.graphic, {});
        EXPECT_NEAR(got.left(), c.expected.left(), 1e-6) << c.what;
        EXPECT_NEAR(got.top(), c.expected.top(), 1e-6) << c.what;
        EXPECT_NEAR(got.width(), c.expected.width(), 1e-6) << c.what;
        EXPECT_NEAR(got.height(), c.expected.height(), 1e-6) << c.what;
    }
}

} // namespace entrance_effects_test
} // namespace zb
