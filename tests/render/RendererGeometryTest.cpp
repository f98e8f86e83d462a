/*
 * Checks the geometry that places drawings on the 1280 by 720 canvas, the demo pitch and players,
 * and the mask that keeps materials off the players. The first tests compare coordinates from fit,
 * project, unproject and canvasPoint with values worked out by hand. The later ones paint into
 * images and probe single pixels, with probe points given in canvas coordinates; maskAlpha scales
 * them when the mask has another size. The demo players link the two halves, since the mask falls
 * back to them when a clip has no footage, and the same shirt positions are probed in both.
 */
#include "render/RendererGeometry.h"

#include "model/Graphic.h"
#include "model/Model.h"

#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace zb {
namespace renderer_geometry_test {

using Renderer::canvasRect;

// Corners go top left, top right, bottom right, bottom left, as fractions of the frame with y
// pointing down. Corner i of a quad is the image of corner i of this square, so changing the order
// would twist the mapping.
const std::vector<Point> unitSquare{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
// The pitch quad of new clips: a trapezoid whose far side is the narrower.
const std::vector<Point> pitchQuad{{0.2, 0.25}, {0.8, 0.25}, {0.98, 0.95}, {0.02, 0.95}};

// A NaN coordinate fails here too, since its difference from the expected value is never within
// the tolerance.
void expectPoint(Point got, Point expected, const std::string& what, double tolerance = 1e-9) {
    EXPECT_NEAR(got.x, expected.x, tolerance) << what;
    EXPECT_NEAR(got.y, expected.y, tolerance) << what;
}

TEST(RendererGeometry, FitCentresAndKeepsAspect) {
    struct Case {
        const char* what;
        QSizeF image;
        QRectF rect;
        QRectF fitted;
    };
    // The scale is the smaller of the two side ratios. For the portrait image that is 720 / 1920 =
    // 0.375, so the width is 1080 · 0.375 = 405 and the left edge (1280 − 405) / 2 = 437.5. An
    // image without pixels has no ratio and yields an empty rectangle at the centre instead of a
    // division by zero.
    const Case cases[] = {
        {"same aspect fills", {1920, 1080}, canvasRect, canvasRect},
        {"portrait is pillar-boxed", {1080, 1920}, canvasRect, {437.5, 0, 405, 720}},
        {"square in a wide rect", {100, 100}, {10, 20, 400, 200}, {110, 20, 200, 200}},
        {"smaller images grow", {640, 360}, canvasRect, canvasRect},
        {"no pixels: nothing at the centre", {0, 0}, canvasRect, {640, 360, 0, 0}},
    };
    for (const Case& c : cases) {
        const QRectF got = Renderer::fit(c.image, c.rect);
        EXPECT_NEAR(got.x(), c.fitted.x(), 1e-9) << c.what;
        EXPECT_NEAR(got.y(), c.fitted.y(), 1e-9) << c.what;
        EXPECT_NEAR(got.width(), c.fitted.width(), 1e-9) << c.what;
        EXPECT_NEAR(got.height(), c.fitted.height(), 1e-9) << c.what;
    }
    EXPECT_EQ(Renderer::fit(QImage(1080, 1920, QImage::Format_RGB32), canvasRect),
              QRectF(437.5, 0, 405, 720));
}

TEST(RendererGeometry, UnitSquareIsTheIdentity) {
    for (const Point p : {Point{0.25, 0.75}, Point{0, 1}, Point{0.6, 0.1}}) {
        expectPoint(Renderer::project(p, unitSquare), p, "project");
        expectPoint(Renderer::unproject(p, unitSquare, true), p, "unproject");
    }
    // Points outside the square are extrapolated, not cut to 0…1; in unproject only the last
    // argument decides about that cut.
    expectPoint(Renderer::project({2.5, -1.5}, unitSquare), {2.5, -1.5}, "project outside");
    expectPoint(Renderer::unproject({1.5, -0.5}, unitSquare, true), {1, 0}, "clamped");
    expectPoint(Renderer::unproject({1.5, -0.5}, unitSquare, false), {1.5, -0.5}, "unclamped");
}

// The last check uses 0.6 because it is halfway between the quad's y values 0.25 and 0.95.
// Perspective squeezes the far half, so (0.5, 0.5) lands at y ≈ 0.519; a plain blend of the
// corners would give 0.6.
TEST(RendererGeometry, ProjectMapsCornersAndRoundTrips) {
    const Point corners[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (std::size_t i = 0; i < 4; ++i)
        expectPoint(Renderer::project(corners[i], pitchQuad), pitchQuad[i], "corner " + std::to_string(i),
                    1e-12);
    // Steps of 0.125 are exact in binary, so both loops reach 1 and the pitch's edges are part of
    // the round trip.
    for (double u = 0; u <= 1.0001; u += 0.125)
        for (double v = 0; v <= 1.0001; v += 0.125) {
            const Point video = Renderer::project({u, v}, pitchQuad);
            expectPoint(Renderer::unproject(video, pitchQuad, true), {u, v}, "round trip", 1e-9);
        }
    // The far side is narrower: the middle of the pitch lies above the middle of the frame.
    EXPECT_LT(Renderer::project({0.5, 0.5}, pitchQuad).y, 0.6);
}

// Without a usable quad the input point itself comes back, with NaN replaced by 0 and the rest
// clamped. The range is −8…8 for project, −3…3 for a loose unproject and 0…1 for a tight one, so
// (20, NaN) becomes (8, 0) and (−5, NaN) becomes (−3, 0).
TEST(RendererGeometry, BadQuadsFallBackToTheClampedPoint) {
    struct Case {
        const char* what;
        std::vector<Point> quad;
    };
    const Case cases[] = {
        {"three points", {{0, 0}, {1, 0}, {1, 1}}},
        {"repeated corner", {{0, 0}, {1, 0}, {1, 0}, {0, 1}}},
        {"all on a line", {{0, 0}, {0.5, 0.5}, {1, 1}, {0.25, 0.25}}},
        {"non-finite corner", {{0, 0}, {1, 0}, {1, NAN}, {0, 1}}},
        {"infinite corner", {{0, 0}, {1, 0}, {INFINITY, 1}, {0, 1}}},
    };
    for (const Case& c : cases) {
        expectPoint(Renderer::project({0.3, 0.4}, c.quad), {0.3, 0.4}, c.what);
        expectPoint(Renderer::project({20, NAN}, c.quad), {8, 0}, c.what);
        expectPoint(Renderer::unproject({0.3, 1.4}, c.quad, true), {0.3, 1}, c.what);
        expectPoint(Renderer::unproject({-5, NAN}, c.quad, false), {-3, 0}, c.what);
    }
    expectPoint(Renderer::project({INFINITY, -INFINITY}, pitchQuad), {8, -8}, "infinite point");
    // The quad is good here, but a point that is not finite still takes the fallback: y stays 0.5,
    // where unprojecting (0, 0.5) through this quad would give about 0.47.
    expectPoint(Renderer::unproject({NAN, 0.5}, pitchQuad, false), {0, 0.5}, "NaN point");
}

TEST(RendererGeometry, ProjectOnTheHorizon) {
    // The default pitch's horizon is the line v = 8/3 (w = 1 − 0.375·v): just before it the
    // denominator is a tiny positive number, just beyond it a tiny negative one.
    const double horizon = 8.0 / 3.0;
    // At u = 0 the numerator of x is 0.2 − 0.1875·v = −0.3 and that of y about 1.17. Divided by a
    // tiny positive w they run to minus and plus infinity and are clamped to −8 and 8; beyond the
    // horizon w changes sign, and so do both results.
    expectPoint(Renderer::project({0, horizon - 1e-12}, pitchQuad), {-8, 8}, "before the horizon");
    expectPoint(Renderer::project({0, horizon + 1e-12}, pitchQuad), {8, -8}, "beyond the horizon");
    // At u = 0.5 the x numerator vanishes there: x keeps the (clamped) input.
    expectPoint(Renderer::project({0.5, horizon - 1e-12}, pitchQuad), {0.5, 8}, "small numerator");
    // Far beyond the horizon the division is ordinary, and clamped.
    const Point beyond = Renderer::project({0, 4}, pitchQuad);
    // At v = 4, w = 1 − 1.5 = −0.5, so x = (0.2 − 0.75) / −0.5 = 1.1 and y = (0.25 + 1.375) / −0.5
    // = −3.25.
    EXPECT_NEAR(beyond.x, 1.1, 1e-9);
    EXPECT_NEAR(beyond.y, -3.25, 1e-9);
}

TEST(RendererGeometry, UnprojectFarOutsideStaysWithinBounds) {
    // The points lie beside, above and extremely far from the quad. The comparisons also fail for
    // NaN, so they demand a real number as well as the bounds.
    for (const Point p : {Point{50, -50}, Point{-7, 3}, Point{0.5, -100}, Point{1e12, 1e12}}) {
        const Point loose = Renderer::unproject(p, pitchQuad, false);
        EXPECT_LE(std::abs(loose.x), 3);
        EXPECT_LE(std::abs(loose.y), 3);
        const Point tight = Renderer::unproject(p, pitchQuad, true);
        EXPECT_TRUE(tight.x >= 0 && tight.x <= 1 && tight.y >= 0 && tight.y <= 1);
    }
}

TEST(RendererGeometry, CanvasPointMapsThroughThePitchExceptScreenKinds) {
    Segment clip;
    clip.pitch = pitchQuad;
    Graphic ring, spotlight, text;
    ring.kind = GraphicKind::ring;
    spotlight.kind = GraphicKind::spotlight;
    text.kind = GraphicKind::text;

    clip.perspective = false;
    // Without perspective the point is only scaled to the canvas: 0.5 · 1280 and 0.25 · 720. With
    // it, (0, 0) goes to the quad's first corner, 0.2 · 1280 = 256 and 0.25 · 720 = 180.
    EXPECT_EQ(Renderer::canvasPoint(clip, ring, {0.5, 0.25}), QPointF(640, 180));
    clip.perspective = true;
    EXPECT_EQ(Renderer::canvasPoint(clip, ring, {0, 0}), QPointF(256, 180));
    EXPECT_EQ(Renderer::canvasPoint(clip, spotlight, {0, 0}), QPointF(0, 0));
    EXPECT_EQ(Renderer::canvasPoint(clip, text, {1, 1}), QPointF(1280, 720));
}

TEST(RendererGeometry, KindsUnderAndOverThePlayers) {
    const GraphicKind over[] = {
        GraphicKind::openingTitle, GraphicKind::colorSpot,    GraphicKind::ghostReplay,
        GraphicKind::scoreboard,   GraphicKind::text,         GraphicKind::name,
        GraphicKind::spotlight,    GraphicKind::playerMove,   GraphicKind::playerErase,
        GraphicKind::playerGlow,   GraphicKind::lineAndSpace, GraphicKind::zoom};
    int under = 0;
    // Walking the whole enum table makes a new kind fail until it is sorted. One drawn over the
    // players must join the list above, and one drawn under them changes the count below.
    for (const auto& [kind, raw] : EnumStrings<GraphicKind>::table) {
        const bool isOver = std::find(std::begin(over), std::end(over), kind) != std::end(over);
        EXPECT_EQ(Renderer::materialUsesPlayerProtection(kind), !isOver) << raw;
        under += !isOver;
    }
    EXPECT_EQ(under, 14);
}

// ---------------------------------------------------------------------------------------------
// Demo pitch and players

QImage drawn(const std::function<void(QPainter&)>& draw) {
    // The image has the canvas size, so probes use canvas coordinates directly, and it starts
    // transparent, so alpha 0 means that nothing was painted there.
    QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return image;
}

TEST(RendererGeometry, DemoPlayersSwayWithTheFrame) {
    const QImage image = drawn([](QPainter& p) { Renderer::players(p, 0); });
    // Player 2 stands at x = 409.6 + 10·sin 1 ≈ 418.0 (shirt 407…429), player 5 at
    // 921.6 + 10·sin 4 ≈ 914.0 (shirt 903…925); without the sway both probes would miss.
    EXPECT_EQ(image.pixelColor(425, 185), QColor(Qt::white));
    // Without the sway the shirt would start near 399 and cover this pixel.
    EXPECT_EQ(qAlpha(image.pixel(400, 185)), 0);
    EXPECT_EQ(image.pixelColor(905, 240), QColor(Qt::white));
    // Player 7 wears orange; heads are skin-coloured.
    EXPECT_EQ(image.pixelColor(573, 240), QColor(255, 149, 0));
    const QColor head = image.pixelColor(573, 222);
    // The colour went through 8 bits, where 0.68 is stored as 173 / 255 ≈ 0.678, hence the
    // tolerance.
    EXPECT_NEAR(head.redF(), 0.68, 0.01);
    EXPECT_NEAR(head.blueF(), 0.35, 0.01);
    // Frames move them: 79 frames later player 2 has swayed to 409.6 + 10·sin(1 + 1.58) ≈ 415.
    const QImage later = drawn([](QPainter& p) { Renderer::players(p, 79); });
    // The shirt now ends near 426, while at frame 0 it reached 429 and covered x 427.
    EXPECT_EQ(qAlpha(later.pixel(427, 185)), 0);
}

TEST(RendererGeometry, DemoPitch) {
    const QImage image = drawn([](QPainter& p) { Renderer::pitch(p, 0, false); });
    // Allows two levels of rounding per channel, but the pixel must be fully opaque.
    const auto near = [&](int x, int y, QColor expected) {
        const QColor got = image.pixelColor(x, y);
        return std::abs(got.red() - expected.red()) <= 2 && std::abs(got.green() - expected.green()) <= 2 &&
               std::abs(got.blue() - expected.blue()) <= 2 && got.alpha() == 255;
    };
    EXPECT_TRUE(near(5, 700, QColor(27, 55, 46))) << "first band: a white veil";
    EXPECT_TRUE(near(133, 700, QColor(18, 46, 37))) << "second band: a black veil";
    // A line is found by its contrast with the grass a few pixels beside it, so the check does not
    // depend on the exact colour of either.
    EXPECT_GT(image.pixelColor(640, 600).green(), image.pixelColor(660, 600).green() + 30) << "halfway line";
    EXPECT_GT(image.pixelColor(50, 400).green(), image.pixelColor(60, 400).green() + 30) << "touch line";
    // Glyph shapes depend on the installed fonts, so the test only counts bright pixels in the box
    // where the text should stand.
    int bright = 0;
    for (int y = 76; y < 92; ++y)
        for (int x = 70; x < 300; ++x)
            bright += image.pixelColor(x, y).green() > 100;
    EXPECT_GT(bright, 50) << "the banner's text stands on the baseline at (70, 90)";
    // This is where player 2's shirt would be. The pixel below it in the same column serves as the
    // reference for bare pitch.
    EXPECT_TRUE(near(425, 185, image.pixelColor(425, 300))) << "no players asked for";

    const QImage withPlayers = drawn([](QPainter& p) { Renderer::pitch(p, 0, true); });
    EXPECT_EQ(withPlayers.pixelColor(425, 185), QColor(Qt::white));
}

// The demo pitch is put down from a picture kept per thread when it is drawn on an image; it
// must look as the pitch drawn stroke by stroke (here on a pixmap, which is always drawn so) at
// any scale and sub-pixel offset, on the first draw and on the ones that reuse the picture.
TEST(RendererGeometry, DemoPitchFromItsKeptPictureLooksAsDrawn) {
    struct Case {
        double scale;
        QPointF offset;
        bool antialiased;
    };
    const Case cases[] = {{1, {}, false},           {0.5, {}, true},           {0.7, {3.3, 1.7}, true},
                          {0.7, {3.3, 1.7}, false}, {1.5, {-0.25, 0.6}, true}, {0.33, {10, 20}, true}};
    for (const Case& c : cases) {
        // The device is 24 pixels larger than the scaled pitch each way, so its edges and the
        // background beyond them are compared too.
        const QSize size(static_cast<int>(1280 * c.scale) + 24, static_cast<int>(720 * c.scale) + 24);
        const auto paint = [&](QPaintDevice& device, std::int64_t frame) {
            QPainter p(&device);
            p.setRenderHint(QPainter::Antialiasing, c.antialiased);
            // The clip leaves 5 pixels free at the left, top and bottom and 35 at the right.
            // Painting the kept picture must respect it, or the red fill there would differ from
            // the expected image.
            p.setClipRect(QRect(5, 5, size.width() - 40, size.height() - 10));
            p.translate(c.offset);
            p.scale(c.scale, c.scale);
            Renderer::pitch(p, frame, true);
        };
        // Inside this loop the name hides the helper function drawn.
        QPixmap drawn(size);
        drawn.fill(Qt::darkRed);
        paint(drawn, 7);
        const QImage expected = drawn.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int pass = 0; pass < 2; ++pass) {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::darkRed);
            paint(image, 7);
            // Keeps the largest difference of any colour channel over the whole image, so a single
            // badly placed line is not averaged away.
            int worst = 0;
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x) {
                    const QRgb a = image.pixel(x, y), b = expected.pixel(x, y);
                    worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                      std::abs(qBlue(a) - qBlue(b))});
                }
            EXPECT_LE(worst, 2) << c.scale << " pass " << pass;
        }
    }
}

// The pitch is painted first and other drawing may follow with the same painter, so a pen, brush,
// opacity or transform left behind would leak into it.
TEST(RendererGeometry, DemoDrawingLeavesThePainterAsItFoundIt) {
    QImage image(320, 180, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.scale(0.25, 0.25);
    p.setPen(QPen(Qt::red, 3));
    p.setBrush(Qt::blue);
    p.setOpacity(0.5);
    const QTransform transform = p.worldTransform();
    Renderer::pitch(p, 12, true);
    EXPECT_EQ(p.worldTransform(), transform);
    EXPECT_EQ(p.pen(), QPen(Qt::red, 3));
    EXPECT_EQ(p.brush(), QBrush(Qt::blue));
    EXPECT_EQ(p.opacity(), 0.5);
}

// ---------------------------------------------------------------------------------------------
// Protection mask

int maskAlpha(const std::optional<QImage>& mask, double canvasX, double canvasY) {
    // Turns a canvas point into a pixel of the mask: on a 640 by 360 mask, (680, 390) reads pixel
    // (340, 195). The mask must exist, so callers assert that first.
    const double sx = mask->width() / 1280.0, sy = mask->height() / 720.0;
    return qAlpha(mask->pixel(static_cast<int>(canvasX * sx), static_cast<int>(canvasY * sy)));
}

// The rectangle is filled without antialiasing, so the mask holds only 0 and 255 and probes right
// at its edge are exact.
QImage greyMask(QSize size, QRect player) {
    QImage mask(size, QImage::Format_Grayscale8);
    mask.fill(0);
    QPainter p(&mask);
    p.fillRect(player, Qt::white);
    return mask;
}

// Built before main runs, which QImage permits because, unlike QPixmap, it needs no application
// object.
const QImage footage = [] {
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::darkGreen);
    return frame;
}();

TEST(ProtectionMask, NoneWithoutAnythingToProtect) {
    Segment clip;
    clip.playerMask = false;
    EXPECT_FALSE(Renderer::materialProtectionMask({1280, 720}, clip, 0, std::nullopt, std::nullopt, {}));
    // Lists that are present but empty count the same as absent ones.
    clip.protectedPlayers = std::vector<std::vector<Point>>{};
    clip.protectionStrokes = std::vector<ProtectionStroke>{};
    EXPECT_FALSE(Renderer::materialProtectionMask({1280, 720}, clip, 0, std::nullopt, std::nullopt, {}));
    clip.playerMask = true;
    EXPECT_FALSE(Renderer::materialProtectionMask({1280, 720}, clip, 0, footage, std::nullopt, {}))
        << "real footage without a cut-out has no person layer";
}

TEST(ProtectionMask, DemoPlayersWithoutFootage) {
    Segment clip;
    // The clip is left at its defaults, so this also shows that the player mask is on unless
    // switched off.
    const auto mask = Renderer::materialProtectionMask({1280, 720}, clip, 0, std::nullopt, std::nullopt, {});
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->size(), QSize(1280, 720));
    EXPECT_EQ(mask->format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(mask->pixelColor(573, 240), QColor(Qt::white)) << "an orange shirt protects in white";
    EXPECT_EQ(maskAlpha(mask, 425, 185), 255);
    EXPECT_EQ(maskAlpha(mask, 100, 100), 0);
}

TEST(ProtectionMask, CutOutIsFittedAndScaledToTheOutput) {
    struct Case {
        const char* what;
        QImage foreground;
        QSizeF size;
        std::optional<QPointF> inside; // canvas points
        QPointF outside;
    };
    // A height of 640 is scaled by 1.125 to fill 720, which makes the picture 405 wide from x
    // 437.5. So x 440 is just inside and 430 just outside, and the red top half ends at y 360,
    // above the probe at y 500.
    QImage portrait(360, 640, QImage::Format_ARGB32_Premultiplied);
    portrait.fill(Qt::transparent);
    QPainter(&portrait).fillRect(QRect(0, 0, 360, 320), Qt::red);
    // The grey player covers x 640…768, y 360…432 on the canvas. At full size, x 640 reads mask
    // column 960, its first column, and 639.4 reads column 959, the last one outside; a shift by
    // one pixel fails.
    const Case cases[] = {
        {"grey mask, same aspect, half size",
         greyMask({1920, 1080}, QRect(960, 540, 192, 108)),
         {640, 360},
         QPointF(680, 390),
         {620, 350}},
        {"grey mask, pixel for pixel",
         greyMask({1920, 1080}, QRect(960, 540, 192, 108)),
         {1920, 1080},
         QPointF(640, 360),
         {639.4, 360}},
        {"alpha cut-out, portrait, pillar-boxed", portrait, {1280, 720}, QPointF(440, 100), {430, 100}},
        {"alpha cut-out: transparent half", portrait, {1280, 720}, std::nullopt, {640, 500}},
    };
    for (const Case& c : cases) {
        Segment clip;
        const auto mask = Renderer::materialProtectionMask(c.size, clip, 0, footage, c.foreground, {});
        ASSERT_TRUE(mask) << c.what;
        EXPECT_EQ(mask->size(), c.size.toSize()) << c.what;
        if (c.inside) {
            EXPECT_EQ(maskAlpha(mask, c.inside->x(), c.inside->y()), 255) << c.what;
        }
        EXPECT_EQ(maskAlpha(mask, c.outside.x(), c.outside.y()), 0) << c.what;
    }
}

TEST(ProtectionMask, ProtectedPlayersAndStrokes) {
    Segment clip;
    clip.playerMask = true;
    clip.protectedPlayers = std::vector<std::vector<Point>>{
        {{0.2, 0.3}, {0.1, 0.1}},             // corners in any order: ellipse in (128, 72)…(256, 216)
        {{0.6, 0.6}, {0.7, 0.7}, {0.8, 0.8}}, // three points: ignored
        {{0.9, 0.9}},                         // one point: ignored
    };
    // Order matters: the erase stroke comes after the band and so cuts through it at x 256, with y
    // 216…684 and 10 pixels to either side.
    clip.protectionStrokes = std::vector<ProtectionStroke>{
        {{{0.1, 0.9}, {0.3, 0.9}}, 40, ProtectionStroke::Mode::restore},  // band at y 648
        {{{0.5, 0.1}}, 30, ProtectionStroke::Mode::restore},              // dot at (640, 72)
        {{{0.2, 0.3}, {0.2, 0.95}}, 20, ProtectionStroke::Mode::erase},   // through player 1 and the band
        {{}, 500, ProtectionStroke::Mode::erase},                         // no points: skipped
        {{{0.5, 0.5}, {0.6, 0.5}}, NAN, ProtectionStroke::Mode::restore}, // broken width: skipped
    };
    struct Probe {
        const char* what;
        double x, y;
        int alpha;
    };
    // Each skipped entry is probed where it would have painted: (832, 468) is the centre of an
    // ellipse through the first two of the three points, and (660, 360) lies on the stroke of NaN
    // width. The dot has radius 15, so 652 is inside at distance 12 and 658 outside at 18.
    const Probe probes[] = {
        {"protected ellipse", 192, 144, 255}, {"three-point entry", 832, 468, 0},
        {"restore band", 320, 648, 255},      {"one-point stroke", 652, 72, 255},
        {"beyond its radius", 658, 72, 0},    {"erased band", 256, 648, 0},
        {"erased demo player", 256, 333, 0},  {"demo player", 415, 180, 255},
        {"skipped stroke", 660, 360, 0},
    };
    const auto mask = Renderer::materialProtectionMask({1280, 720}, clip, 0, std::nullopt, std::nullopt, {});
    ASSERT_TRUE(mask);
    for (const Probe& probe : probes)
        EXPECT_EQ(maskAlpha(mask, probe.x, probe.y), probe.alpha) << probe.what;

    // With footage but no cut-out, only the user's own protection is in the mask.
    const auto footageMask =
        Renderer::materialProtectionMask({1280, 720}, clip, 0, footage, std::nullopt, {});
    ASSERT_TRUE(footageMask);
    EXPECT_EQ(maskAlpha(footageMask, 415, 180), 0);
    EXPECT_EQ(maskAlpha(footageMask, 192, 144), 255);
    // The same with the player mask switched off, even without footage.
    clip.playerMask = false;
    const auto unmasked =
        Renderer::materialProtectionMask({1280, 720}, clip, 0, std::nullopt, std::nullopt, {});
    ASSERT_TRUE(unmasked);
    EXPECT_EQ(maskAlpha(unmasked, 415, 180), 0);
    EXPECT_EQ(maskAlpha(unmasked, 320, 648), 255);
}

TEST(ProtectionMask, RepairsOpenTheMaskAtTheirOpacity) {
    Segment clip;
    // The cut-out covers the whole canvas, so any alpha below 255 is the work of a repair.
    const QImage everyone = greyMask({1280, 720}, QRect(0, 0, 1280, 720));
    QImage patch(50, 50, QImage::Format_Alpha8); // the left half covers
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            patch.scanLine(y)[x] = x < 25 ? 255 : 0;
    // A repair takes away its coverage times its opacity: opacity 1 leaves 0, and 0.5 leaves about
    // 128. The patch is stretched from 50 to 100 pixels, so its covering half spans x 700…750. The
    // last two have a NaN width or opacity and must leave the mask untouched.
    const std::vector<Renderer::ProtectionRepair> repairs{
        {greyMask({10, 10}, QRect(0, 0, 10, 10)), QRectF(100, 100, 200, 100), 1},
        {greyMask({10, 10}, QRect(0, 0, 10, 10)), QRectF(400, 100, 200, 100), 0.5},
        {patch, QRectF(700, 100, 100, 100), 1},
        {greyMask({10, 10}, QRect(0, 0, 10, 10)), QRectF(900, 100, NAN, 100), 1},
        {greyMask({10, 10}, QRect(0, 0, 10, 10)), QRectF(1000, 100, 100, 100), NAN},
    };
    const auto mask = Renderer::materialProtectionMask({1280, 720}, clip, 0, footage, everyone, repairs);
    ASSERT_TRUE(mask);
    EXPECT_EQ(maskAlpha(mask, 200, 150), 0);
    EXPECT_NEAR(maskAlpha(mask, 500, 150), 128, 2);
    EXPECT_EQ(maskAlpha(mask, 720, 150), 0);
    EXPECT_EQ(maskAlpha(mask, 780, 150), 255);
    EXPECT_EQ(maskAlpha(mask, 950, 150), 255);
    EXPECT_EQ(maskAlpha(mask, 1050, 150), 255);
    EXPECT_EQ(maskAlpha(mask, 200, 400), 255);
}

TEST(ProtectionMask, OutputSizes) {
    Segment clip;
    struct Case {
        QSizeF size;
        std::optional<QSize> made;
    };
    // Fractions round up and each side is at least 1 pixel, so 640.5 by 360.2 gives 641 by 361 and
    // −5 gives 1. Sizes that are not finite or far too large give no mask at all.
    const Case cases[] = {
        {{640.5, 360.2}, QSize(641, 361)}, {{0, 0}, QSize(1, 1)},           {{-5, 10}, QSize(1, 10)},
        {{NAN, 720}, std::nullopt},        {{INFINITY, 720}, std::nullopt}, {{100000, 720}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto mask = Renderer::materialProtectionMask(c.size, clip, 0, std::nullopt, std::nullopt, {});
        ASSERT_EQ(mask.has_value(), c.made.has_value()) << c.size.width();
        if (mask) {
            EXPECT_EQ(mask->size(), *c.made);
        }
    }
}

} // namespace renderer_geometry_test
} // namespace zb
