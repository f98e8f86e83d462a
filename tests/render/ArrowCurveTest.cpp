/*
 * Checks how bent arrows are sampled and painted, and how straight animated arrows are painted, by
 * rendering on transparent canvases and reading pixels back. Graphics hold their points as
 * fractions of the canvas; a helper scales them to 1280 x 720 pixels, and the sampled points then
 * also serve as places to probe. Expectations are alpha or colour at such places, a blank image,
 * or two whole images being equal or different at two times. Two tests near the end paint a
 * reference with clip paths and compare it with the real drawing pixel by pixel at two scales.
 */
#include "render/ArrowCurve.h"
#include "render/MovingArrowEffect.h"

#include "model/Graphic.h"
#include "model/Localization.h"

#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace zb {
namespace arrow_curve_test {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The default points make a horizontal chord at mid-height, from x = 256 to x = 768 on the canvas,
// so 512 pixels long.
Graphic arrowGraphic(GraphicKind kind, std::optional<double> bend,
                     std::vector<Point> points = {{0.2, 0.5}, {0.6, 0.5}}) {
    Graphic g = Graphic::make(kind, 1);
    g.points = std::move(points);
    g.arrowBend = bend;
    return g;
}

// QImage memory starts uninitialised; without the fill, the blank checks and image comparisons
// would read random pixels.
QImage blankCanvas() {
    QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The axes scale differently, so lengths and angles must be worked out after this step: (0.2, 0.5)
// becomes (256, 360).
std::vector<QPointF> canvasPoints(const std::vector<Point>& points) {
    std::vector<QPointF> result;
    for (const Point& p : points)
        result.emplace_back(p.x * 1280, p.y * 720);
    return result;
}

// Samples the graphic first and passes the result on, because the drawing takes canvas points and
// does not start from the graphic's fractions.
QImage curve(const Graphic& g, double time, double progress = 1) {
    QImage image = blankCanvas();
    QPainter painter(&image);
    const std::vector<QPointF> points = canvasPoints(ArrowCurve::points(g));
    ArrowCurve::draw(painter, g, points, time, progress);
    // The painter lets go of the image here, so the image is returned with no painter active on
    // it.
    painter.end();
    return image;
}

// The ends are given in canvas pixels, apart from the graphic's own fractional points, so tests
// can place the arrow freely.
QImage moving(const Graphic& g, QPointF start, QPointF end, double time, double progress = 1) {
    QImage image = blankCanvas();
    QPainter painter(&image);
    MovingArrowEffect::draw(painter, g, start, end, time, progress);
    painter.end();
    return image;
}

// Looks at alpha alone, which is enough in a premultiplied format, where a pixel of zero alpha has
// no colour either. Reading rows as QRgb relies on the 32-bit format of the canvas.
bool isBlank(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) != 0) return false;
    }
    return true;
}

// Truncates to the pixel that contains the point, so (412.9, 360.2) reads pixel (412, 360). The
// point must lie inside the image.
int alphaAt(const QImage& image, QPointF p) {
    return qAlpha(image.pixel(static_cast<int>(p.x()), static_cast<int>(p.y())));
}

// ---------------------------------------------------------------------------------------------
// The bent curve

TEST(ArrowCurve, IsCurved) {
    struct Case {
        GraphicKind kind;
        std::optional<double> bend;
        bool curved;
    };
    // A bend of exactly 0.001 either way still counts as straight and 0.0011 does not. Non-finite
    // bends are straight too, and a plain line stays straight whatever its bend.
    const Case cases[] = {
        {GraphicKind::arrow, std::nullopt, false}, {GraphicKind::arrow, 0, false},
        {GraphicKind::arrow, 0.001, false},        {GraphicKind::arrow, -0.001, false},
        {GraphicKind::arrow, 0.0011, true},        {GraphicKind::simpleArrow, -0.0011, true},
        {GraphicKind::simpleArrow, 5, true},       {GraphicKind::arrow, nan, false},
        {GraphicKind::arrow, inf, false},          {GraphicKind::line, 0.5, false},
    };
    // An absent bend is printed as -99 in the failure message.
    for (const Case& c : cases)
        EXPECT_EQ(ArrowCurve::isCurved(arrowGraphic(c.kind, c.bend)), c.curved)
            << rawValue(c.kind) << " bend " << c.bend.value_or(-99);
}

TEST(ArrowCurve, SamplesOfTheQuadraticCurve) {
    // Chord (512, 0) on the canvas; bend 0.5 turns it a quarter clockwise on screen (downwards):
    // control point (0.4, 0.5 + 512·0.5/720).
    const Graphic g = arrowGraphic(GraphicKind::arrow, 0.5);
    const std::vector<Point> samples = ArrowCurve::points(g);
    // 65 samples are 64 equal steps of the curve's parameter, so sample 16 is at a quarter and
    // sample 32 at a half.
    ASSERT_EQ(samples.size(), 65u);
    // Half of the 512-pixel chord is 256 pixels, and dividing by the height turns that into a
    // fraction: qy is about 0.8556.
    const double qy = 0.5 + 256.0 / 720;
    struct Case {
        int index;
        double x, y;
    };
    // The weights are (1 - t)², 2t(1 - t) and t². At t = 0.25 they are 0.5625, 0.375 and 0.0625;
    // at t = 0.5 the middle sample's y is about 0.6778, halfway from the chord to the control
    // point.
    for (const Case& c :
         {Case{0, 0.2, 0.5}, Case{64, 0.6, 0.5}, Case{32, 0.4, 0.25 * 0.5 + 0.5 * qy + 0.25 * 0.5},
          Case{16, 0.5625 * 0.2 + 0.375 * 0.4 + 0.0625 * 0.6, 0.5625 * 0.5 + 0.375 * qy + 0.0625 * 0.5}}) {
        EXPECT_NEAR(samples[c.index].x, c.x, 1e-12) << "sample " << c.index;
        EXPECT_NEAR(samples[c.index].y, c.y, 1e-12) << "sample " << c.index;
    }

    // A vertical chord bends to the left of its direction of travel on screen.
    const auto down = ArrowCurve::points(arrowGraphic(GraphicKind::arrow, 1, {{0.5, 0.2}, {0.5, 0.8}}));
    // The chord is 0.6 x 720 = 432 pixels long, so a bend of 1 moves the control point 432 pixels
    // and the curve's middle 216. Over a width of 1280 that is 0.16875, giving x = 0.33125.
    EXPECT_NEAR(down[32].x, 0.5 - 0.5 * (0.6 * 720) / 1280, 1e-12);
}

TEST(ArrowCurve, BendIsClampedAndExtraPointsIgnored) {
    // A bend of 5 must give exactly the samples of a bend of 1, and a third point must not move
    // them.
    const auto strong = ArrowCurve::points(arrowGraphic(GraphicKind::simpleArrow, 5));
    const auto full = ArrowCurve::points(arrowGraphic(GraphicKind::simpleArrow, 1));
    EXPECT_EQ(strong, full);
    const auto three =
        ArrowCurve::points(arrowGraphic(GraphicKind::simpleArrow, 1, {{0.2, 0.5}, {0.6, 0.5}, {0.9, 0.9}}));
    EXPECT_EQ(three, full);
}

TEST(ArrowCurve, StraightOrSinglePointGraphicsKeepTheirPoints) {
    // At the threshold the arrow is straight, so its two points come back as they are, not as 65
    // samples. A single point has no chord to bend and comes back the same way.
    const Graphic straight = arrowGraphic(GraphicKind::arrow, 0.001);
    EXPECT_EQ(ArrowCurve::points(straight), straight.points);
    const Graphic single = arrowGraphic(GraphicKind::arrow, 0.5, {{0.3, 0.3}});
    EXPECT_EQ(ArrowCurve::points(single), single.points);
}

// ---------------------------------------------------------------------------------------------
// Curved drawing

// Points along the curve's middle, away from both caps.
std::vector<QPointF> shaftProbes(const Graphic& g, int from = 12, int to = 52) {
    const auto points = canvasPoints(ArrowCurve::points(g));
    // Takes samples `from` up to but not including `to`, 40 by default. The range is copied into
    // the result, so it outlives `points`.
    return {points.begin() + from, points.begin() + to};
}

TEST(ArrowCurveDraw, SimpleArrowIgnoresLinePattern) {
    Graphic g = arrowGraphic(GraphicKind::simpleArrow, 0.4);
    // The pattern alone must leave this kind of arrow without gaps; further down, `dashed` is what
    // opens them.
    g.linePattern = LinePattern::dotted;
    const QImage solid = curve(g, 0);
    for (const QPointF& p : shaftProbes(g))
        ASSERT_GT(alphaAt(solid, p), 200) << "gap at " << p.x() << ", " << p.y();
    EXPECT_EQ(solid.pixelColor(shaftProbes(g)[10].toPoint()), QColor(255, 255, 255)) << "white by default";

    g.dashed = true;
    const QImage dashed = curve(g, 0);
    // Where the dashes fall along the samples is left open, so gaps are counted over all 40 probes
    // and more than three are enough.
    int gaps = 0;
    for (const QPointF& p : shaftProbes(g))
        if (alphaAt(dashed, p) < 50) ++gaps;
    EXPECT_GT(gaps, 3);
}

TEST(ArrowCurveDraw, DrawPassRevealsOverTime) {
    Graphic g = arrowGraphic(GraphicKind::arrow, 0.4, {{0.1, 0.5}, {0.9, 0.5}});
    g.arrowStyle = ArrowStyle::drawPass;
    g.linePattern = LinePattern::solid; // probes then never fall into a dash gap
    const auto points = canvasPoints(ArrowCurve::points(g));
    // Nothing is revealed at time 0, nor before it.
    EXPECT_TRUE(isBlank(curve(g, 0)));
    EXPECT_TRUE(isBlank(curve(g, -1)));
    // At 0.4 s: 1 − 0.5³ = 87.5 % of the samples, up to sample 56.
    const QImage early = curve(g, 0.4);
    // Samples 50 and 62 lie on either side of the reveal's edge at 56, far enough away that its
    // exact cap does not matter.
    EXPECT_GT(alphaAt(early, points[50]), 200);
    EXPECT_EQ(alphaAt(early, points[62]), 0);
    EXPECT_EQ(early.pixelColor(points[30].toPoint()), QColor(255, 255, 255)) << "white by default";
    const QImage whole = curve(g, 0.8);
    EXPECT_GT(alphaAt(whole, points[62]), 200);
    // The reveal is complete at 0.8 s, so any later difference could only come from something
    // still moving.
    EXPECT_EQ(whole, curve(g, 5)) << "no chevrons and no marching dashes on a draw pass";
    // Progress is a limit of its own: at 0 it hides an arrow whose reveal has long ended.
    EXPECT_TRUE(isBlank(curve(g, 5, 0)));
}

TEST(ArrowCurveDraw, DefaultCapsAndColour) {
    Graphic g = arrowGraphic(GraphicKind::arrow, 0.3);
    const auto points = canvasPoints(ArrowCurve::points(g));
    // Behind the end tip, beside the shaft: inside the default triangle only.
    const QPointF end = points[64];
    // The last few samples give the curve's direction at its tip, which differs from the chord's
    // because the arrow is bent.
    const QPointF back = points[64] - points[60];
    const QPointF dir = back / std::hypot(back.x(), back.y());
    // From the tip, 14 pixels back and 5 to the side; (-y, x) of a unit vector is its
    // perpendicular.
    const QPointF beside = end - 14 * dir + 5 * QPointF(-dir.y(), dir.x());
    // Extends the curve 8 pixels backwards past its first point, where paint can only come from a
    // start cap.
    const QPointF startBeside =
        points[0] +
        8 * (points[0] - points[3]) / std::hypot((points[0] - points[3]).x(), (points[0] - points[3]).y());

    const QImage image = curve(g, 0);
    EXPECT_GT(alphaAt(image, beside), 200) << "an absent end cap is a triangle";
    EXPECT_EQ(alphaAt(image, startBeside), 0) << "an absent start cap is none";
    const QColor shaft = image.pixelColor(points[20].toPoint());
    EXPECT_NEAR(shaft.redF(), 1, 0.02);
    // The default colour of this kind is orange, with green at 0.578105, unlike the white of a
    // simple arrow.
    EXPECT_NEAR(shaft.greenF(), 0.578105, 0.02);
    EXPECT_NEAR(shaft.blueF(), 0, 0.02);

    g.arrowEnd = ArrowEnd::none;
    g.arrowStart = ArrowEnd::circle;
    const QImage swapped = curve(g, 0);
    EXPECT_EQ(alphaAt(swapped, beside), 0);
    // `startBeside` is 8 pixels from the start; taking off two eighths of that leaves a probe 6
    // pixels out, inside the circle.
    EXPECT_GT(alphaAt(swapped, startBeside - 2 * (startBeside - points[0]) / 8), 200)
        << "circle at the start";
}

TEST(ArrowCurveDraw, ChevronsNeedFourDrawnPoints) {
    // Solid arrows look the same at every time unless chevrons move along them.
    Graphic g = arrowGraphic(GraphicKind::arrow, 0.3);
    const auto three = canvasPoints({{0.2, 0.5}, {0.4, 0.6}, {0.6, 0.5}});
    // Passes its points straight to the drawing without sampling, so the test controls how many
    // there are. It holds `g` by reference, so the style set further down applies to later calls.
    const auto draw = [&](const std::vector<QPointF>& points, double time) {
        QImage image = blankCanvas();
        QPainter painter(&image);
        ArrowCurve::draw(painter, g, points, time, 1);
        return image;
    };
    // 1.3 s is no whole number of 4-second cycles, so a moving chevron would be elsewhere and the
    // images would differ.
    EXPECT_EQ(draw(three, 0), draw(three, 1.3));
    const auto many = canvasPoints(ArrowCurve::points(g));
    EXPECT_NE(draw(many, 0), draw(many, 1.3));
    EXPECT_EQ(draw(many, 0.5), draw(many, 4.5)) << "a chevron crosses the arrow every 4 seconds";

    // An extruded arrow is not a moving arrow, but bent it is drawn here, chevrons included.
    g.arrowStyle = ArrowStyle::extruded;
    EXPECT_FALSE(MovingArrowEffect::handles(g));
    EXPECT_NE(draw(many, 0), draw(many, 1.3));
}

TEST(ArrowCurveDraw, NothingForFewerThanTwoPointsOrBadInput) {
    const Graphic g = arrowGraphic(GraphicKind::arrow, 0.3);
    const auto points = canvasPoints(ArrowCurve::points(g));
    struct Case {
        std::vector<QPointF> points;
        double time, progress;
    };
    // Each entry has one fault beside otherwise usable values: too few points, a time or progress
    // that is not a number, no progress, or a coordinate that is not finite.
    const Case cases[] = {
        {{}, 0, 1},       {{points[0]}, 0, 1}, {points, nan, 1},
        {points, 0, nan}, {points, 0, 0},      {{QPointF(nan, 3), QPointF(100, 100)}, 0, 1},
    };
    for (const Case& c : cases) {
        QImage image = blankCanvas();
        QPainter painter(&image);
        ArrowCurve::draw(painter, g, c.points, c.time, c.progress);
        painter.end();
        EXPECT_TRUE(isBlank(image)) << c.points.size() << " points, time " << c.time << ", progress "
                                    << c.progress;
    }
}

// ---------------------------------------------------------------------------------------------
// Moving arrows

TEST(MovingArrowEffect, HandlesAndPattern) {
    struct Case {
        GraphicKind kind;
        std::optional<ArrowStyle> style;
        bool handled;
    };
    // An absent style is handled like the moving ones, while a simple arrow is refused even with a
    // moving style.
    for (const Case& c :
         {Case{GraphicKind::arrow, std::nullopt, true}, Case{GraphicKind::arrow, ArrowStyle::passing, true},
          Case{GraphicKind::arrow, ArrowStyle::flowing, true},
          Case{GraphicKind::arrow, ArrowStyle::drawPass, true},
          Case{GraphicKind::arrow, ArrowStyle::extruded, false},
          Case{GraphicKind::arrow, ArrowStyle::inset, false},
          Case{GraphicKind::simpleArrow, ArrowStyle::passing, false}}) {
        Graphic g = arrowGraphic(c.kind, std::nullopt);
        g.arrowStyle = c.style;
        EXPECT_EQ(MovingArrowEffect::handles(g), c.handled);
    }

    struct PatternCase {
        std::optional<LinePattern> pattern;
        std::optional<bool> dashed;
        std::optional<ArrowStyle> style;
        LinePattern expected;
    };
    EXPECT_EQ(MovingArrowEffect::pattern(nullptr), LinePattern::solid);
    // An explicit pattern wins over everything. Without one, either `dashed` or the draw pass
    // style gives short dashes, so a draw pass is dashed even when `dashed` is false.
    for (const PatternCase& c : {
             PatternCase{std::nullopt, std::nullopt, std::nullopt, LinePattern::solid},
             PatternCase{std::nullopt, true, std::nullopt, LinePattern::shortDash},
             PatternCase{std::nullopt, false, ArrowStyle::drawPass, LinePattern::shortDash},
             PatternCase{LinePattern::dotted, true, std::nullopt, LinePattern::dotted},
             PatternCase{LinePattern::solid, std::nullopt, ArrowStyle::drawPass, LinePattern::solid},
         }) {
        Graphic g = arrowGraphic(GraphicKind::arrow, std::nullopt);
        g.linePattern = c.pattern;
        g.dashed = c.dashed;
        g.arrowStyle = c.style;
        EXPECT_EQ(MovingArrowEffect::pattern(&g), c.expected);
    }
}

TEST(MovingArrowEffect, StyleNames) {
    EXPECT_EQ(MovingArrowEffect::styleName(ArrowStyle::passing), "流れるパスコース");
    EXPECT_EQ(MovingArrowEffect::styleName(ArrowStyle::drawPass), "ドローパス");
    // The override returns the earlier preference, which the last line puts back. The checks
    // between are EXPECT, not ASSERT, so a failure does not skip that restoring step.
    const auto previous = L10n::overridePreferredLanguages(std::vector<std::string>{"en-GB"});
    EXPECT_EQ(MovingArrowEffect::styleName(ArrowStyle::passing), "Flowing passing lane");
    EXPECT_EQ(MovingArrowEffect::styleName(ArrowStyle::extruded), "3D");
    EXPECT_EQ(MovingArrowEffect::styleName(ArrowStyle::drawPass), "Draw pass");
    L10n::overridePreferredLanguages(previous);
}

Graphic movingGraphic(std::optional<ArrowStyle> style) {
    Graphic g = arrowGraphic(GraphicKind::arrow, std::nullopt);
    g.arrowStyle = style;
    return g;
}

TEST(MovingArrowEffect, DrawsNothingForBadInput) {
    const QPointF a(100, 360), b(700, 360);
    // Time and progress default to 0 and 1, so most entries state just the value that should blank
    // the image.
    struct Case {
        const char* what;
        Graphic graphic;
        QPointF start, end;
        double time = 0, progress = 1;
    };
    std::vector<Case> cases;
    cases.push_back({"coincident points", movingGraphic(std::nullopt), a, a});
    // Sizes 0.1 and 5 are refused rather than brought into range, since a clamped size would still
    // paint an arrow.
    Graphic small = movingGraphic(ArrowStyle::flowing);
    small.size = 0.1;
    cases.push_back({"size 0.1", small, a, b});
    Graphic big = movingGraphic(ArrowStyle::flowing);
    big.size = 5;
    cases.push_back({"size 5", big, a, b});
    Graphic bright = movingGraphic(std::nullopt);
    bright.colorRGB = RGB{1.2, 0, 0};
    cases.push_back({"colour component 1.2", bright, a, b});
    Graphic twoComponents = movingGraphic(std::nullopt);
    twoComponents.colorRGB = RGB{1, 0};
    cases.push_back({"two colour components", twoComponents, a, b});
    cases.push_back({"extruded", movingGraphic(ArrowStyle::extruded), a, b});
    cases.push_back({"non-finite end", movingGraphic(std::nullopt), a, QPointF(inf, 0)});
    cases.push_back({"non-finite time", movingGraphic(std::nullopt), a, b, nan});
    // The arrow would start on the canvas and cross it, so a blank image means it was refused, not
    // that it fell outside.
    cases.push_back({"too long", movingGraphic(std::nullopt), a, QPointF(200000, 360)});
    // This input is valid; the image is blank because nothing has been revealed yet.
    cases.push_back({"draw pass at time 0", movingGraphic(ArrowStyle::drawPass), a, b, 0});
    for (const Case& c : cases)
        EXPECT_TRUE(isBlank(moving(c.graphic, c.start, c.end, c.time, c.progress))) << c.what;
}

TEST(MovingArrowEffect, DrawPassRevealAndDart) {
    const Graphic g = movingGraphic(ArrowStyle::drawPass);
    const QPointF a(100, 360), b(1100, 360);
    // At 0.4 s 87.5 % of the 1000-pixel arrow shows: the dart's tip is at x = 975.
    const QImage early = moving(g, a, b, 0.4);
    // Pixel 968 is just behind the dart's tip at 975, and pixel 1000 is ahead of it.
    EXPECT_GT(qAlpha(early.pixel(968, 360)), 200);
    EXPECT_LT(qAlpha(early.pixel(1000, 360)), 8);
    EXPECT_EQ(early.pixelColor(968, 360), QColor(255, 255, 255));
    const QImage whole = moving(g, a, b, 0.8);
    EXPECT_GT(qAlpha(whole.pixel(1095, 360)), 200);
    // The dart is wider than the dashed shaft.
    EXPECT_GT(qAlpha(whole.pixel(1088, 364)), 100);
    // The dart reaches 4 pixels off the axis twelve pixels behind its tip, while 6 pixels off the
    // axis the shaft leaves next to nothing.
    EXPECT_LT(qAlpha(whole.pixel(500, 366)), 60);
}

TEST(MovingArrowEffect, AnimationRepeatsEveryTwoMinutes) {
    for (const auto style : {ArrowStyle::passing, ArrowStyle::flowing}) {
        Graphic g = movingGraphic(style);
        for (const bool dashed : {false, true}) {
            g.dashed = dashed;
            // 10 and 130 are 120 s apart. At 0.75 cycles a second for passing and 0.8 for flowing,
            // the rates used by the reference drawings below, that is 90 and 96 whole cycles, so
            // both patterns are back in place.
            const QImage at10 = moving(g, QPointF(100, 300), QPointF(900, 420), 10);
            EXPECT_EQ(at10, moving(g, QPointF(100, 300), QPointF(900, 420), 130))
                << rawValue(style) << dashed;
            // 0.3 s is about a quarter of a cycle in either style, so the pattern must have
            // shifted visibly.
            EXPECT_NE(at10, moving(g, QPointF(100, 300), QPointF(900, 420), 10.3)) << "it moves";
        }
    }
}

TEST(MovingArrowEffect, PassingOutlineAndBars) {
    const Graphic g = movingGraphic(std::nullopt);
    // The arrow is 800 long, so its light bars are 130 apart, and at 0.2 s they are shifted by
    // 19.5. Around x = 300 they lie at 249.5 and 379.5, and near the head at 899.5, so the probes
    // meet the plain body.
    const QImage image = moving(g, QPointF(100, 360), QPointF(900, 360), 0.2);
    // Inside the translucent body, on the outline, under the head and outside it.
    EXPECT_GE(qAlpha(image.pixel(300, 365)), 55);
    EXPECT_GT(qAlpha(image.pixel(300, 349)), 200) << "outline stroke at half width 11";
    EXPECT_GT(qAlpha(image.pixel(880, 360)), 55) << "head";
    // 20 pixels off the axis is outside the body's 11, though the wider head would cover it; the
    // head begins only at x = 866.
    EXPECT_EQ(qAlpha(image.pixel(300, 380)), 0);
    EXPECT_EQ(qAlpha(image.pixel(905, 360)), 0);
}

// A transparent image of `size` with `drawing` done through a painter scaled by `scale`.
template <class Drawing> QImage drawnScaled(QSize size, double scale, const Drawing& drawing) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // `size` is already in output pixels, while the drawing keeps using canvas units: at scale 1.5
    // the point (100, 300) lands on (150, 450).
    painter.scale(scale, scale);
    drawing(painter);
    painter.end();
    return image;
}

// The solid passing arrow drawn the plain way, its light bars clipped by the outline as a clip
// path: the look it keeps however it is drawn. Size 1, the default orange.
void passingThroughClipPaths(QPainter& painter, QPointF start, QPointF end, double time) {
    const QPointF chord = end - start;
    const double length = std::hypot(chord.x(), chord.y());
    // Half the body's width is 11. The head takes 40 % of the length but at most 34, so an
    // 800-pixel arrow has its neck at 766.
    const double w = 11, head = std::min(0.4 * length, 34.0), neck = length - head;
    const auto orange = [](double r, double g, double b, double alpha) {
        return QColor::fromRgbF(float(r), float(g), float(b), float(alpha));
    };
    painter.setRenderHint(QPainter::Antialiasing);
    // Moving first and turning second puts the start at the origin with the arrow along the x
    // axis, so everything below is in units along and across it.
    painter.translate(start);
    painter.rotate(std::atan2(chord.y(), chord.x()) * 180 / M_PI);
    // Cuts the drawing square at both ends, including the stroke's outer half. 60 to each side
    // leaves ample room for the head's 23.65.
    painter.setClipRect(QRectF(0, -60, length, 120), Qt::IntersectClip);
    QPainterPath outline;
    outline.addPolygon(
        QPolygonF({QPointF(0, -w), QPointF(neck, -w), QPointF(neck, -2.15 * w), QPointF(length, 0),
                   QPointF(neck, 2.15 * w), QPointF(neck, w), QPointF(0, w)}));
    outline.closeSubpath();
    painter.fillPath(outline, orange(1, 0.578105, 0, 0.23));
    painter.strokePath(outline,
                       QPen(orange(1, 0.578105, 0, 0.95), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Set after the fill and the stroke, so it trims the bars alone; earlier, it would also remove
    // the outer half of the stroke.
    painter.setClipPath(outline, Qt::IntersectClip);
    const double spacing = std::max(35.0, std::min(0.3 * length, 130.0));
    // Taking away the floor keeps the fraction of the current cycle, so the shift stays from 0 up
    // to one spacing and the bars jump back unnoticed, each onto its neighbour's place.
    const double shift = spacing * (0.75 * time - std::floor(0.75 * time));
    // Begins one bar before the start, because a bar whose centre is still left of it can already
    // reach in.
    for (int i = -1; i <= std::ceil(length / spacing) + 2; ++i) {
        const double x = i * spacing + shift;
        // 2.2 half widths is a little more than the head's 2.15, so a bar spans the arrow
        // everywhere and the clip gives it its shape. The narrower bar on top is the same orange
        // mixed with 30 % white.
        painter.fillRect(QRectF(x - 5, -2.2 * w, 10, 4.4 * w), orange(1, 0.578105, 0, 0.18));
        painter.fillRect(QRectF(x - 1.4, -2.2 * w, 2.8, 4.4 * w), orange(1, 0.7 * 0.578105 + 0.3, 0.3, 0.8));
    }
}

// The passing arrow's pieces are cut to the outline without clip paths: at the preview's and
// the export's scale, on shallow and steep arrows, with bars across the start and in the head,
// it looks as the clipped drawing does and nothing of it lies outside the outline's stroke.
TEST(MovingArrowEffect, PassingLooksAsClippedToItsOutline) {
    struct Case {
        QPointF start, end;
        double time; // puts bars across the start (shift 3) or anywhere
    };
    // In the first case the spacing is 130 and 0.75 x 0.0308 x 130 is about 3, so a bar reaches
    // from -2 to 8 across the start.
    const Case cases[] = {{{100, 300}, {900, 420}, 0.0308},
                          {{100, 300}, {900, 420}, 1.1},
                          {{300, 650}, {520, 90}, 0.4},
                          {{1000, 200}, {700, 260}, 2.7}};
    const Graphic g = movingGraphic(ArrowStyle::passing);
    for (const double scale : {1.0, 1.5}) {
        for (const Case& c : cases) {
            const QSize size(qRound(1280 * scale), qRound(720 * scale));
            const auto render = [&](const auto& drawing) { return drawnScaled(size, scale, drawing); };
            const QImage drawn =
                render([&](QPainter& p) { MovingArrowEffect::draw(p, g, c.start, c.end, c.time, 1); });
            const QImage expected =
                render([&](QPainter& p) { passingThroughClipPaths(p, c.start, c.end, c.time); });

            // Canvas units along and across the arrow, of a pixel's centre.
            const QPointF chord = c.end - c.start;
            const double length = std::hypot(chord.x(), chord.y());
            const QPointF unit = chord / length;
            const double head = std::min(0.4 * length, 34.0), neck = length - head;
            // 2.5 canvas units at scale 1 and 2 at scale 1.5, since the antialiased fringe is
            // measured in output pixels.
            const double margin = 1 + 1.5 / scale; // the stroke's half width and antialiasing
            int drawnPixels = 0, endDifferences = 0, differences = 0;
            for (int y = 0; y < size.height(); ++y) {
                for (int x = 0; x < size.width(); ++x) {
                    const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
                    // Takes the pixel's centre back to canvas units, relative to the arrow's
                    // start.
                    const QPointF d = QPointF(x + 0.5, y + 0.5) / scale - c.start;
                    const double along = QPointF::dotProduct(d, unit);
                    // The cross product with a unit vector is the distance from the axis, on
                    // whichever side the pixel lies.
                    const double across = std::abs(unit.x() * d.y() - unit.y() * d.x());
                    // Half the body's width at `along`, the head's from just before the neck on.
                    const double half =
                        along < neck - margin ? 11 : 23.65 * (length - std::max(along, neck)) / head;
                    // Positive as soon as the pixel is before the start, past the tip or outside
                    // the half width, and negative inside.
                    const double beyond = std::max({-along, along - length, across - half});
                    if (qAlpha(a) != 0) {
                        ++drawnPixels;
                        // Distance is measured across the axis, where a margin along the head's
                        // sloping edge appears longer. The factor allows for that: about 1.7 for a
                        // head of 34, so 4.2 units at scale 1.
                        ASSERT_LT(beyond, margin * (1 + 23.65 / head))
                            << "drawn outside the outline at " << x << "," << y << " scale " << scale;
                    }
                    const int difference =
                        std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                    // The clip rectangle's antialiasing at the two ends is all that may differ.
                    const bool atAnEnd =
                        std::abs(along) < 1.5 / scale || std::abs(along - length) < 1.5 / scale;
                    if (atAnEnd) {
                        // Pixels at the two ends are counted, not compared strictly, and the
                        // `continue` keeps them out of the checks below.
                        endDifferences += difference > 3;
                        continue;
                    }
                    // Elsewhere colours agree but for rounding and the curve steps of a few
                    // round joins at the neck.
                    differences += difference > 3;
                    ASSERT_LE(difference, 32)
                        << "at " << x << "," << y << " scale " << scale << " time " << c.time;
                }
            }
            // Two empty images would agree perfectly, so a minimum of paint is required. It grows
            // with the area, hence the squared scale.
            EXPECT_GT(drawnPixels, 3000 * scale * scale);
            // Pixels along an end form a line, so this allowance grows with the scale itself: 40
            // at scale 1 and 60 at 1.5.
            EXPECT_LT(endDifferences, 40 * scale) << "scale " << scale << " time " << c.time;
            EXPECT_LT(differences, 30) << "scale " << scale << " time " << c.time;
        }
    }
}

// The solid flowing arrow drawn the plain way, each small arrow clipped by its outline as a clip
// path. Size 1, the default orange.
void flowingThroughClipPaths(QPainter& painter, QPointF start, QPointF end, double time) {
    const QPointF chord = end - start;
    const double length = std::hypot(chord.x(), chord.y());
    // On any arrow of 72 pixels or more, the small arrows are 72 long with a head of 23, which
    // puts the neck at 49.
    const double small = std::min(length, 72.0), head = std::min(0.4 * small, 23.0), neck = small - head;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(start);
    painter.rotate(std::atan2(chord.y(), chord.x()) * 180 / M_PI);
    painter.setClipRect(QRectF(0, -60, length, 120), Qt::IntersectClip);
    QPainterPath outline;
    outline.addPolygon(QPolygonF({QPointF(0, -7), QPointF(neck, -7), QPointF(neck, -15.05), QPointF(small, 0),
                                  QPointF(neck, 15.05), QPointF(neck, 7), QPointF(0, 7)}));
    outline.closeSubpath();
    QLinearGradient gradient(QPointF(0, 0), QPointF(small, 0));
    gradient.setStops({{0, QColor::fromRgbF(1, 0.578105f, 0, 0.38f)},
                       {1, QColor::fromRgbF(1, float(0.86 * 0.578105 + 0.14), 0.14f, 1)}});
    // Colour and alpha are interpolated separately, not as premultiplied values, which would give
    // other shades between the two stops.
    gradient.setInterpolationMode(QGradient::ComponentInterpolation);
    // Small arrows repeat every 94 pixels, 72 of arrow and 22 of gap, and advance 0.8 of that
    // distance each second.
    const double shift = 94 * (0.8 * time - std::floor(0.8 * time));
    for (int i = -1; i <= std::ceil(length / 94) + 2; ++i) {
        // The shift and the clip belong to one small arrow. Without save and restore the shifts
        // would add up and each clip would intersect the one before, leaving nothing to paint.
        painter.save();
        painter.translate(i * 94 + shift, 0);
        painter.setClipPath(outline, Qt::IntersectClip);
        painter.fillPath(outline, gradient);
        painter.restore();
    }
}

// The flowing arrow's small arrows are cut to the arrow's ends without clip paths. Inside their
// shafts the colours are those of the clipped drawing; at their edges the clip path no longer
// squares the antialiasing coverage (c instead of c·c), so an edge pixel may be stronger, but
// never beyond the coverage it had before squaring, and nothing is drawn where nothing was.
TEST(MovingArrowEffect, FlowingLooksAsClippedToItsOutline) {
    const QPointF start(100, 300), end(900, 420);
    const QPointF chord = end - start;
    const double length = std::hypot(chord.x(), chord.y());
    const QPointF unit = chord / length;
    const Graphic g = movingGraphic(ArrowStyle::flowing);
    for (const double scale : {1.0, 1.5}) {
        // The shift is about 2.3 at 0.03 s, with a small arrow just inside the start, and about
        // 52.6 at 0.7 s, where the one before it is cut by the start.
        for (const double time : {0.03, 0.7}) {
            const QSize size(qRound(1280 * scale), qRound(720 * scale));
            const auto render = [&](const auto& drawing) { return drawnScaled(size, scale, drawing); };
            const QImage drawn =
                render([&](QPainter& p) { MovingArrowEffect::draw(p, g, start, end, time, 1); });
            const QImage expected =
                render([&](QPainter& p) { flowingThroughClipPaths(p, start, end, time); });
            const double shift = 94 * (0.8 * time - std::floor(0.8 * time));
            const double margin = 1.5 / scale;
            int shaftPixels = 0;
            for (int y = 0; y < size.height(); ++y) {
                for (int x = 0; x < size.width(); ++x) {
                    const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
                    const QPointF d = QPointF(x + 0.5, y + 0.5) / scale - start;
                    const double along = QPointF::dotProduct(d, unit);
                    const double across = std::abs(unit.x() * d.y() - unit.y() * d.x());
                    // Well inside a small arrow's shaft (72 long, neck at 49, 7 each side).
                    const double inCar = along - shift - 94 * std::floor((along - shift) / 94);
                    // The margin keeps antialiased edges out on all sides, the arrow's own two
                    // ends included, so that colours can be compared closely.
                    const bool inShaft = inCar > margin && inCar < 49 - margin && across < 7 - margin &&
                                         along > margin && along < length - margin;
                    // Visits the four 8-bit channels of the pixel in turn, alpha being the
                    // topmost.
                    for (const int bits : {0, 8, 16, 24}) {
                        const int now = (a >> bits) & 0xff, before = (b >> bits) & 0xff;
                        if (inShaft) {
                            ASSERT_NEAR(now, before, 3) << x << "," << y << " scale " << scale;
                        } else {
                            ASSERT_GE(now, before - 3) << x << "," << y << " scale " << scale;
                            // Undoes the squaring: a reference value of 64 allows 255 x sqrt(65 /
                            // 255) + 3, about 132. The added 1 gives room for small values that
                            // were rounded down.
                            ASSERT_LE(now, 255 * std::sqrt((before + 1) / 255.0) + 3)
                                << x << "," << y << " scale " << scale;
                        }
                    }
                    shaftPixels += inShaft && qAlpha(a) > 0;
                }
            }
            // Ensures that the close comparison covered a real area of painted shaft, which grows
            // with the square of the scale.
            EXPECT_GT(shaftPixels, 3000 * scale * scale);
        }
    }
}

TEST(MovingArrowEffect, FlowingSmallArrowsOfAShortArrow) {
    // 50 pixels long at size 1: each small arrow is 50 long with a 20-pixel head (neck at 30).
    const Graphic g = movingGraphic(ArrowStyle::flowing);
    // At time 0 the shift is 0, so one small arrow fills the 50 pixels exactly, from x = 100 to
    // 150.
    const QImage image = moving(g, QPointF(100, 360), QPointF(150, 360), 0);
    // The head narrows from 15.05 at the neck to 0 at the tip; 32.5 along it is still about 13
    // wide each side, which covers this pixel. At x = 127, before the neck, the same height is
    // outside the shaft.
    EXPECT_GT(qAlpha(image.pixel(132, 360 - 12)), 60) << "head";
    EXPECT_EQ(qAlpha(image.pixel(127, 360 - 12)), 0) << "shaft is 7 wide each side";
    EXPECT_GT(qAlpha(image.pixel(110, 360 - 5)), 30) << "shaft";
    EXPECT_EQ(qAlpha(image.pixel(152, 360)), 0);
}

} // namespace arrow_curve_test
} // namespace zb
