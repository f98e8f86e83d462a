/*
 * Paints rings, team rings, tinted movie sprites and the entrance halo onto a transparent 1280 ×
 * 720 canvas and judges them by the pixels left there. A test usually builds a Graphic with
 * material(), draws it through render(), which prepares the painter and verifies that it comes
 * back unchanged, and then probes the image near points computed from the expected geometry.
 * Graphic points are fractions of the canvas, so {0.5, 0.5} is pixel (640, 360). Since the canvas
 * starts transparent, alpha alone tells whether something was drawn. The tint test calls RingTint
 * directly.
 */
#include "render/RingDrawing.h"

#include "model/Graphic.h"
#include "model/Model.h"
#include "render/Renderer.h"
#include "render/RendererGeometry.h"
#include "render/RingEntranceHalo.h"
#include "tracking/RingTint.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>

namespace zb {
namespace ring_drawing_test {

constexpr double pi = std::numbers::pi;

// The fill is needed because a new QImage holds uninitialised pixels; stray alpha would otherwise
// count as drawing.
QImage blankCanvas() {
    QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Sets the kind, points and size; style, tint, rotation and movie keep their defaults until a test
// assigns them.
Graphic material(GraphicKind kind, std::vector<Point> points, double size = 1) {
    Graphic g;
    g.kind = kind;
    g.points = std::move(points);
    g.size = size;
    return g;
}

// Draws with the painter set up as material drawing sets it up before a kind's branch, and
// checks that the branch hands the painter back unchanged.
QImage render(const std::function<void(QPainter&)>& draw, double alpha = 1, double size = 1) {
    QImage image = blankCanvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(alpha);
    // The pen widens with size, so a caller drawing a ring of size 1.5 passes 1.5 here too.
    p.setPen(QPen(Renderer::mint(), 4 * size, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Renderer::mint());
    // Taken after the set-up and before draw, so the comparison below covers just what the drawing
    // itself changed.
    const QTransform transform = p.transform();
    const QPen pen = p.pen();
    draw(p);
    EXPECT_EQ(p.transform(), transform);
    EXPECT_EQ(p.pen(), pen);
    EXPECT_DOUBLE_EQ(p.opacity(), alpha);
    // Compares the brush by colour alone; a changed brush style would go unnoticed here.
    EXPECT_EQ(p.brush().color(), Renderer::mint());
    // Painting has to end before the return, because the returned image is made before local
    // objects such as the painter are destroyed.
    p.end();
    return image;
}

// Reads the pixel that contains p: (320.9, 100.2) gives pixel (320, 100). There is no bounds
// check, so p must lie on the image.
int alphaAt(const QImage& image, QPointF p) {
    return qAlpha(image.pixel(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y()))));
}

// The strongest pixel within a few pixels of p: thin antialiased strokes land between pixels.
QColor strongestNear(const QImage& image, QPointF p, int reach = 2) {
    // Transparent black is also the answer when nothing is drawn in the window, which the default
    // reach makes 5 by 5 pixels.
    QColor best(0, 0, 0, 0);
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            // pixelColor undoes the premultiplication, so a half-covered edge pixel still reports
            // the full stroke colour and can be compared with it.
            const QColor c = image.pixelColor(static_cast<int>(p.x()) + dx, static_cast<int>(p.y()) + dy);
            if (c.alpha() > best.alpha()) best = c;
        }
    return best;
}

// More than half opaque is required, so a faint mark or a thin antialiased fringe does not pass
// for a stroke.
bool drawnNear(const QImage& image, QPointF p, int reach = 2) {
    return strongestNear(image, p, reach).alpha() > 128;
}

// Total alpha expressed in fully opaque pixels: two pixels at 255 give 2. The division rounds
// down, so a total below 255 reads as 0.
int coverage(const QImage& image) {
    long long sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qAlpha(image.pixel(x, y));
    return static_cast<int>(sum / 255);
}

// Compares red, green and blue separately and leaves alpha out; callers check that by other means.
void expectColour(const QColor& got, int r, int g, int b, const std::string& what, int tolerance = 6) {
    EXPECT_NEAR(got.red(), r, tolerance) << what;
    EXPECT_NEAR(got.green(), g, tolerance) << what;
    EXPECT_NEAR(got.blue(), b, tolerance) << what;
}

// Computes where the four ends of the ellipse must fall and looks for blue there, once flat, once
// turned and once through the perspective mapping.
TEST(RingDrawing, PlainRingLiesAroundItsCanvasPoint) {
    struct Case {
        const char* what;
        double rotation;
        bool perspective;
    };
    for (const Case c :
         {Case{"flat", 0, false}, Case{"turned upright", 90, false}, Case{"on the pitch", 0, true}}) {
        Segment segment;
        segment.perspective = c.perspective;
        Graphic ring = material(GraphicKind::ring, {{0.5, 0.6}}, 1.5);
        ring.ringStyle = RingStyle::plain;
        ring.rotation = c.rotation;
        ring.ringTintRGB = RGB{0, 0, 1};
        // Pen width and ring share the size 1.5, which makes the half axes 80 × 1.5 = 120 and 27 ×
        // 1.5 = 40.5.
        const QImage image = render([&](QPainter& p) { RingDrawing::plainRing(p, ring, segment); }, 1, 1.5);

        // The ring's ends along its long axis (80 s) and short axis (27 s), turned, then mapped.
        const double theta = c.rotation * pi / 180;
        // The offset is turned in canvas units and divided by 1280 and 720 afterwards; turning
        // fractions would skew the ellipse, as the two axes have different scales. At 90 degrees
        // (120, 0) becomes (0, 120), so y is 0.6 + 120 / 720 = 0.767.
        const auto end = [&](double x, double y) {
            const Point p{0.5 + (x * std::cos(theta) - y * std::sin(theta)) / 1280,
                          0.6 + (x * std::sin(theta) + y * std::cos(theta)) / 720};
            return Renderer::canvasPoint(segment, ring, p);
        };
        for (const QPointF p : {end(120, 0), end(-120, 0), end(0, 40.5), end(0, -40.5)}) {
            // A miss ends the whole test, since a colour check on an empty pixel would say nothing
            // useful.
            ASSERT_TRUE(drawnNear(image, p)) << c.what << " at " << p.x() << ", " << p.y();
            expectColour(strongestNear(image, p), 0, 0, 255, c.what);
        }
        // render() leaves a mint brush set, so an exact zero at the centre shows that the ring is
        // stroked without being filled.
        EXPECT_EQ(alphaAt(image, Renderer::canvasPoint(segment, ring, {0.5, 0.6})), 0) << c.what;
    }
    // Upright: the long axis is vertical on the canvas.
    Graphic upright = material(GraphicKind::ring, {{0.5, 0.5}});
    upright.ringStyle = RingStyle::plain;
    upright.rotation = 90;
    const QImage image = render([&](QPainter& p) { RingDrawing::plainRing(p, upright, Segment{}); });
    // The upper end lies at 360 − 80 = 280. The point (720, 360) is where an unturned ring would
    // end, so it must stay empty.
    EXPECT_TRUE(drawnNear(image, {640, 280}));
    EXPECT_FALSE(drawnNear(image, {720, 360}));
}

TEST(RingDrawing, DefaultRingArcsTurnWithTime) {
    const Graphic ring = material(GraphicKind::ring, {{0.5, 0.5}}, 2);
    // A point of the ring's ellipse at angle a (radius 0.047 s × 1280 by 0.028 s × 720).
    const auto at = [](double a) {
        return QPointF(640 + 0.047 * 2 * 1280 * std::cos(a), 360 + 0.028 * 2 * 720 * std::sin(a));
    };
    struct Case {
        double time;
        double drawnAngle; // inside an arc
        double gapAngle;   // in the 0.44 rad gap after it
    };
    // The gap angle 1.87 is the middle of a gap, 2π/3 − 0.44 / 2. Adding 2π/3 reaches the next
    // gap, and adding 1.6 follows the turn the ring has made by time 1.
    for (const Case c : {Case{0, 0.05, 1.87}, Case{0, 0.8, 1.87 + 2 * pi / 3}, Case{1, 1.65, 1.87 + 1.6}}) {
        const QImage image =
            render([&](QPainter& p) { RingDrawing::rotatingRing(p, ring, Segment{}, 1, c.time); }, 1, 2);
        EXPECT_TRUE(drawnNear(image, at(c.drawnAngle))) << "t " << c.time << " angle " << c.drawnAngle;
        EXPECT_FALSE(drawnNear(image, at(c.gapAngle), 1)) << "t " << c.time << " gap " << c.gapAngle;
        // Mint unless tinted; the centre mark is faint.
        expectColour(strongestNear(image, at(c.drawnAngle)), 179, 255, 56, "mint", 10);
        // Probed 4 pixels right of the centre, the mark has to leave some alpha and yet stay well
        // below the opacity of the arcs.
        const int mark = strongestNear(image, {644, 360}, 1).alpha();
        EXPECT_GT(mark, 0);
        EXPECT_LT(mark, 140);
    }
    Graphic tinted = ring;
    tinted.ringTintRGB = RGB{1, 0, 0};
    const QImage image =
        render([&](QPainter& p) { RingDrawing::rotatingRing(p, tinted, Segment{}, 1, 0); }, 1, 2);
    // Angle 0.8 lies inside an arc at time 0, as the second case above showed, so the tint is read
    // from a solid stroke.
    expectColour(strongestNear(image, at(0.8)), 255, 0, 0, "tint", 10);
}

TEST(RingDrawing, MovieSpriteIsCentredOnThePointAndTintedForRings) {
    // The 2:1 shape matters: the size checks below expect it to be kept.
    QImage sprite(100, 50, QImage::Format_ARGB32_Premultiplied);
    sprite.fill(QColor(128, 128, 128));
    MotionAsset movie;
    movie.name = "movie";
    // A copy that differs by name alone. The pixels drawn come from the sprite passed in, not from
    // this asset.
    MotionAsset black = movie;
    black.name = "黒";
    struct Case {
        const char* what;
        GraphicKind kind;
        std::optional<RingStyle> style;
        MotionAsset movie;
        std::optional<RGB> tint;
        QColor expected;
    };
    // The same grey sprite goes through each way of colouring. A tint takes effect on rings alone,
    // and the fire style leaves a neutral grey as it is.
    const Case cases[] = {
        // Plain tint: the tint at the pixel's luminance lifted by 1 / 0.65 (128 → 196).
        {"rotating ring tinted", GraphicKind::ring, std::nullopt, movie, RGB{0, 0, 1}, QColor(0, 0, 196)},
        {"black ring recoloured flat", GraphicKind::ring, RingStyle::rotating, black, RGB{0, 0, 1},
         QColor(0, 0, 255)},
        {"fire keeps grey highlights", GraphicKind::ring, RingStyle::fire, movie, RGB{0, 0, 1},
         QColor(128, 128, 128)},
        {"untinted ring", GraphicKind::ring, std::nullopt, movie, std::nullopt, QColor(128, 128, 128)},
        {"other kinds untinted", GraphicKind::space, std::nullopt, movie, RGB{0, 0, 1},
         QColor(128, 128, 128)},
    };
    for (const Case& c : cases) {
        Graphic g = material(c.kind, {{0.25, 0.5}}, 0.5);
        g.movie = c.movie;
        g.ringStyle = c.style;
        g.ringTintRGB = c.tint;
        const QImage image = render([&](QPainter& p) { RingDrawing::movieSprite(p, g, Segment{}, &sprite); });
        // 160 s wide, 80 s high around (320, 360).
        expectColour(image.pixelColor(320, 360), c.expected.red(), c.expected.green(), c.expected.blue(),
                     c.what, 2);
        // At size 0.5 the sprite is 80 by 40, which puts its left edge at x 280 and its top edge
        // at y 340. The probes stand 2 pixels inside or outside those edges.
        EXPECT_EQ(qAlpha(image.pixel(282, 342)), 255) << c.what;
        EXPECT_EQ(qAlpha(image.pixel(278, 360)), 0) << c.what;
        EXPECT_EQ(qAlpha(image.pixel(320, 338)), 0) << c.what;
    }

    // An arrow's sprite runs from its first point to its second, along the arrow.
    Graphic arrow = material(GraphicKind::arrow, {{0.25, 0.5}, {0.25, 0.75}});
    arrow.movie = movie;
    const QImage image = render([&](QPainter& p) { RingDrawing::movieSprite(p, arrow, Segment{}, &sprite); });
    EXPECT_EQ(qAlpha(image.pixel(320, 365)), 255);
    EXPECT_EQ(qAlpha(image.pixel(320, 535)), 255);
    EXPECT_EQ(qAlpha(image.pixel(320, 350)), 0);
    EXPECT_EQ(qAlpha(image.pixel(368, 450)), 0); // 180 long by 90 wide
    EXPECT_EQ(qAlpha(image.pixel(362, 450)), 255);

    // No sprite: nothing.
    EXPECT_EQ(coverage(render([&](QPainter& p) { RingDrawing::movieSprite(p, arrow, Segment{}, nullptr); })),
              0);
}

TEST(RingTint, ModesCacheAndRefusals) {
    QImage source(2, 1, QImage::Format_ARGB32_Premultiplied);
    // One opaque white pixel and one fully transparent pixel are enough to tell the modes apart
    // and to show that empty areas stay empty.
    source.setPixel(0, 0, qRgba(255, 255, 255, 255));
    source.setPixel(1, 0, qRgba(0, 0, 0, 0));
    const RGB tint{0.2, 0.4, 1};
    // Without a colour, or with one of four components instead of three, the result is empty and
    // there is no image to use.
    EXPECT_FALSE(RingTint::image(source, std::nullopt, false, false));
    EXPECT_FALSE(RingTint::image(source, RGB{0.2, 0.4, 1, 1}, false, false));

    struct Case {
        const char* what;
        bool highlights;
        bool dark;
        QRgb white;
    };
    // White shows the difference: a tint gives 0.2 × 255 = 51, 0.4 × 255 = 102 and 255, while kept
    // highlights leave it white. With both flags set, the dark mode decides.
    for (const Case c : {Case{"plain", false, false, qRgba(51, 102, 255, 255)},
                         Case{"highlights", true, false, qRgba(255, 255, 255, 255)},
                         Case{"dark", false, true, qRgba(51, 102, 255, 255)},
                         Case{"dark wins", true, true, qRgba(51, 102, 255, 255)}}) {
        const auto tinted = RingTint::image(source, tint, c.highlights, c.dark);
        // Has to stop the test on failure, because the result is dereferenced on the following
        // lines.
        ASSERT_TRUE(tinted) << c.what;
        EXPECT_EQ(tinted->pixel(0, 0), c.white) << c.what;
        EXPECT_EQ(tinted->pixel(1, 0), qRgba(0, 0, 0, 0)) << c.what;
    }
    // The same frame, colour and flags come from the cache; any change is an entry of its own.
    const auto first = RingTint::image(source, tint, false, false);
    // QImage copies that share pixel data have equal cache keys, so equality shows that the second
    // call returned the kept image instead of tinting again.
    EXPECT_EQ(RingTint::image(source, tint, false, false)->cacheKey(), first->cacheKey());
    EXPECT_NE(RingTint::image(source, RGB{0.2, 0.4, 0.9}, false, false)->cacheKey(), first->cacheKey());
    EXPECT_NE(RingTint::image(source, tint, true, false)->cacheKey(), first->cacheKey());
}

TEST(RingDrawing, TeamRingFillLineAndMembers) {
    // On the canvas these are (320, 180), (960, 180) and (640, 540), which the probe points below
    // are worked out from.
    const std::vector<Point> triangle{{0.25, 0.25}, {0.75, 0.25}, {0.5, 0.75}};
    const QPointF inside(640, 300);
    const QPointF closingEdge(480, 360); // middle of the edge from the last member back to the first
    const QPointF firstEdge(640, 180);
    struct Case {
        const char* what;
        std::vector<Point> points;
        std::optional<bool> line;
        std::optional<bool> fill;
        bool filled;
        bool firstEdgeDrawn;
        bool closed;
    };
    // An unset line follows the fill, while an explicit false wins over it. A line without a fill
    // stays open, and two members get the implied line but neither a fill nor a closing edge.
    const Case cases[] = {
        {"fill implies a closed line", triangle, std::nullopt, true, true, true, true},
        {"fill without line", triangle, false, true, true, false, false},
        {"line only, open", triangle, true, std::nullopt, false, true, false},
        {"nothing by default", triangle, std::nullopt, std::nullopt, false, false, false},
        {"two members cannot fill", {{0.25, 0.25}, {0.75, 0.25}}, std::nullopt, true, false, true, false},
    };
    for (const Case& c : cases) {
        Graphic team = material(GraphicKind::teamRing, c.points);
        team.teamLine = c.line;
        team.teamFill = c.fill;
        team.colorRGB = RGB{1, 0, 0};
        // Hides the member rings so that the probes meet nothing but the fill and the line.
        team.ringsVisible = false;
        const QImage image =
            render([&](QPainter& p) { RingDrawing::teamRings(p, team, Segment{}, 1, 1, 0, nullptr); });
        const int fillAlpha = alphaAt(image, inside);
        if (c.filled) {
            // 0.22 × 255 is 56.1, hence 56; the margin of 3 allows for rounding.
            EXPECT_NEAR(fillAlpha, 56, 3) << c.what; // red at 0.22
            expectColour(image.pixelColor(inside.toPoint()), 255, 0, 0, c.what);
        } else {
            EXPECT_EQ(fillAlpha, 0) << c.what;
        }
        // Demanding full alpha separates the line from the fill, which may touch the same edge
        // pixels but reaches about 56.
        EXPECT_EQ(alphaAt(image, firstEdge) == 255, c.firstEdgeDrawn) << c.what;
        EXPECT_EQ(alphaAt(image, closingEdge) == 255, c.closed) << c.what;
    }
}

TEST(RingDrawing, ManToManDrawsWhiteLineAndMemberColours) {
    Graphic pair = material(GraphicKind::manToMan, {{0.25, 0.5}, {0.75, 0.5}});
    pair.ringStyle = RingStyle::plain;
    const QImage image =
        render([&](QPainter& p) { RingDrawing::teamRings(p, pair, Segment{}, 1, 1, 0, nullptr); });
    // Halfway between the members at (320, 360) and (960, 360), well clear of both rings. No
    // teamLine is set, so this kind draws its line by default.
    expectColour(image.pixelColor(640, 360), 255, 255, 255, "line");
    // Plain member rings 80 wide to each side: member 0 white, member 1 red by default.
    expectColour(strongestNear(image, {320, 360 - 27}), 255, 255, 255, "member 0");
    // Read at the top of the ring, 27 above the centre, because the white connecting line runs
    // through the centres at y 360.
    expectColour(strongestNear(image, {960, 360 - 27}), 255, 31, 20, "member 1");
    EXPECT_TRUE(drawnNear(image, {960 + 80, 360}));

    Graphic hidden = pair;
    hidden.ringsVisible = false;
    const QImage lineOnly =
        render([&](QPainter& p) { RingDrawing::teamRings(p, hidden, Segment{}, 1, 1, 0, nullptr); });
    // Hiding the rings must not take the line away. The right end of member 1's ring, at x 1040,
    // lies beyond the line and so tells the two apart.
    EXPECT_FALSE(drawnNear(lineOnly, {960 + 80, 360}));
    EXPECT_TRUE(drawnNear(lineOnly, {640, 360}));

    // Member sizes scale the rings.
    Graphic sized = pair;
    // One factor for each member, in point order: member 1 now reaches 80 × 2 = 160 to the side,
    // while member 0 keeps 80 and leaves x 160 empty.
    sized.teamRingSizes = std::vector<double>{1, 2};
    const QImage big =
        render([&](QPainter& p) { RingDrawing::teamRings(p, sized, Segment{}, 1, 1, 0, nullptr); });
    EXPECT_TRUE(drawnNear(big, {960 + 160, 360}));
    EXPECT_FALSE(drawnNear(big, {320 - 160, 360}));
}

TEST(RingDrawing, MemberRingMovieKeepsItsOwnColoursWhenTheyMatch) {
    // Tinted plain, the frame colour (200, 100, 100) takes the tint at 200; with highlights kept
    // a tint of (0, 0, 1) gives (25, 25, 200).
    QImage sprite(40, 20, QImage::Format_ARGB32_Premultiplied);
    sprite.fill(QColor(200, 100, 100));
    MotionAsset blueMovie;
    blueMovie.name = "青";
    MotionAsset otherMovie;
    otherMovie.name = "other";
    struct Case {
        const char* what;
        RingStyle style;
        MotionAsset movie;
        std::vector<RGB> colours;
        std::optional<RGB> groupTint;
        QColor member0;
        QColor member1;
    };
    // A member whose colour matches the movie's own gets the frame untouched, provided no group
    // tint is set. The group tint merely forces tinting: the colour used is still the member's, so
    // (0, 0.58, 1) at 200 gives (0, 116, 200), not green.
    const Case cases[] = {
        {"palette movie in its own colour",
         RingStyle::rotating,
         blueMovie,
         {{0, 0.58, 1}, {1, 0, 0}},
         std::nullopt,
         QColor(200, 100, 100),
         QColor(200, 0, 0)},
        {"a group tint forces the member colour",
         RingStyle::rotating,
         blueMovie,
         {{0, 0.58, 1}, {1, 0, 0}},
         RGB{0, 1, 0},
         QColor(0, 116, 200),
         QColor(200, 0, 0)},
        {"fire in its own red",
         RingStyle::fire,
         otherMovie,
         {{1, 0.15, 0.1}, {0, 0, 1}},
         std::nullopt,
         QColor(200, 100, 100),
         QColor(25, 25, 200)},
        {"other movies always tinted",
         RingStyle::rotating,
         otherMovie,
         {{1, 1, 1}, {0, 0, 1}},
         std::nullopt,
         QColor(200, 200, 200),
         QColor(0, 0, 200)},
    };
    for (const Case& c : cases) {
        Graphic team = material(GraphicKind::teamRing, {{0.25, 0.5}, {0.75, 0.5}});
        team.ringStyle = c.style;
        team.movie = c.movie;
        team.memberRingColors = c.colours;
        team.ringTintRGB = c.groupTint;
        // Both members draw the same sprite, so any difference between them comes from their
        // colours.
        const QImage image =
            render([&](QPainter& p) { RingDrawing::teamRings(p, team, Segment{}, 1, 1, 0, &sprite); });
        // The member centres lie in the middle of the flat sprite, away from antialiased edges,
        // which allows the tight tolerance of 2.
        const QColor m0 = image.pixelColor(320, 360);
        const QColor m1 = image.pixelColor(960, 360);
        expectColour(m0, c.member0.red(), c.member0.green(), c.member0.blue(),
                     std::string(c.what) + " member 0", 2);
        expectColour(m1, c.member1.red(), c.member1.green(), c.member1.blue(),
                     std::string(c.what) + " member 1", 2);
    }
}

TEST(RingDrawing, EntranceHaloOnlyInsideThePhaseAndBrightestEarly) {
    Graphic ring = material(GraphicKind::ring, {{0.5, 0.5}});
    // Paints without render(), since the painter has to start at opacity 0.3 and be found at that
    // value again afterwards.
    const auto halo = [&](double phase) {
        QImage image = blankCanvas();
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(0.3); // the halo sets its own alpha
        const QTransform before = p.transform();
        Renderer::ringEntranceHalo(ring, Segment{}, p, phase, 1, nullptr);
        EXPECT_EQ(p.transform(), before);
        EXPECT_DOUBLE_EQ(p.opacity(), 0.3);
        p.end();
        return image;
    };
    // Both ends of the phase are excluded, and a phase outside the range or NaN draws nothing
    // either.
    EXPECT_EQ(coverage(halo(0)), 0);
    EXPECT_EQ(coverage(halo(1)), 0);
    EXPECT_EQ(coverage(halo(-0.5)), 0);
    EXPECT_EQ(coverage(halo(std::nan(""))), 0);

    // At phase 0.5 the ellipse has radius 62 × 1.0 and aspect 0.34 around the canvas point.
    const QImage mid = halo(0.5);
    // Gives 62 × (0.55 + 0.45) = 62, so the rim crosses x 578 on the left and, at 0.34 × 62 = 21,
    // about y 381 below.
    const double r = 62 * (0.55 + 0.9 * 0.5);
    EXPECT_GT(strongestNear(mid, {640 - r, 360}).alpha(), 100);
    EXPECT_GT(strongestNear(mid, {640, 360 + 0.34 * r}).alpha(), 100);
    // The halo is a rim, not a disc, so its centre has to stay fully transparent.
    EXPECT_EQ(qAlpha(mid.pixel(640, 360)), 0);
    const QColor rim = strongestNear(mid, {640, 360 + 0.34 * r}, 1);
    EXPECT_GT(rim.green(), rim.blue()); // the lime halo colour, lightened

    // The envelope sin(πe)(1 − e)^0.4 peaks near 0.43 and fades by the end.
    const int peak = coverage(halo(0.43));
    // The envelope is about 0.78 at phase 0.43, 0.30 at 0.1 and 0.12 at 0.9, which leaves room for
    // the factor of two below.
    EXPECT_GT(peak, coverage(halo(0.1)));
    EXPECT_GT(peak, 2 * coverage(halo(0.9)));
    EXPECT_GT(coverage(halo(0.9)), 0);
}

TEST(RingDrawing, NonFiniteValuesDrawNothing) {
    Graphic ring = material(GraphicKind::ring, {{std::nan(""), 0.5}});
    ring.ringStyle = RingStyle::plain;
    Graphic spun = material(GraphicKind::ring, {{0.5, 0.5}});
    // The point is valid here, so the infinite rotation by itself has to stop the drawing.
    spun.rotation = std::numeric_limits<double>::infinity();
    spun.ringStyle = RingStyle::plain;
    QImage sprite(10, 10, QImage::Format_ARGB32_Premultiplied);
    sprite.fill(Qt::white);
    // One member is finite and one is not; the line between them must be dropped as a whole rather
    // than run off the canvas.
    Graphic team =
        material(GraphicKind::teamRing, {{0.2, 0.2}, {std::numeric_limits<double>::infinity(), 0.5}});
    team.teamLine = true;
    team.ringsVisible = false;
    // Going through render() also shows that the painter is unchanged once these refusals are
    // over.
    const QImage image = render([&](QPainter& p) {
        RingDrawing::plainRing(p, ring, Segment{});
        RingDrawing::plainRing(p, spun, Segment{});
        RingDrawing::rotatingRing(p, ring, Segment{}, 1, 0);
        RingDrawing::movieSprite(p, spun, Segment{}, &sprite);
        RingDrawing::teamRings(p, team, Segment{}, 1, 1, 0, nullptr);
        Renderer::ringEntranceHalo(ring, Segment{}, p, 0.5, 1, nullptr);
    });
    EXPECT_EQ(coverage(image), 0);
}

} // namespace ring_drawing_test
} // namespace zb
