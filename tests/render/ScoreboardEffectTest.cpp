/*
 * Draws scoreboards onto a black canvas and checks their bounds, panel colours, text extents,
 * fading and clock by reading pixels. The helpers share one placement: board() puts the corner at
 * (128, 72) with size 2, so design point (u, v) is pixel (128 + 2u, 72 + 2v), and at() and the ink
 * measurements rely on it. The early tests call ScoreboardEffect directly through drawn(). The
 * last goes through Renderer and expects the same picture, at other output sizes and on a freeze
 * as well.
 */
#include "scoreboard/Scoreboard.h"

#include "model/Graphic.h"
#include "render/Renderer.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

namespace zb {
namespace scoreboard_effect_test {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The board of these tests: corner at canvas (128, 72), two canvas units per design unit.
const QPointF corner(128, 72);
// Must equal the size board() gives its graphic, otherwise the probes miss their panels.
constexpr double unit = 2;

Graphic board(ScoreboardStyle style = ScoreboardStyle::classic) {
    Graphic g = Graphic::make(GraphicKind::scoreboard, 1);
    // 0.1 × 1280 = 128 and 0.1 × 720 = 72, the corner the helpers assume; the two have to change
    // together.
    g.points = {Point{0.1, 0.1}};
    g.size = unit;
    ScoreboardSettings s;
    // The style is set first, so the team colours assigned after it hold for whichever style is
    // asked for.
    s.setStyle(style);
    s.homeRGB = {0.8, 0.1, 0.1};
    s.awayRGB = {0.1, 0.6, 0.2};
    g.scoreboard = s;
    return g;
}

// Time is given as a source frame at 30 frames per second. alpha is separate from the graphic's
// own opacity, and the two are multiplied in the drawing.
QImage drawn(const Graphic& g, std::int64_t frame = 0, double alpha = 1, QColor fill = Qt::black) {
    QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    QPainter painter(&image);
    ScoreboardEffect::draw(painter, g, frame, 30, alpha);
    return image;
}

// Half design units are usable because a unit is two pixels: u 1.5 is x 131. Positions are cut to
// whole pixels.
QColor at(const QImage& image, double u, double v) {
    return image.pixelColor(
        QPoint(static_cast<int>(corner.x() + u * unit), static_cast<int>(corner.y() + v * unit)));
}

QColor expected(const RGB& rgb) {
    return QColor::fromRgbF(rgb[0], rgb[1], rgb[2]);
}
QColor grey(double v) {
    return QColor::fromRgbF(v, v, v);
}

// Allows a few steps in each channel for rounding and blending, and leaves alpha out.
bool near(const QColor& a, const QColor& b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// ZB_SHOT_DIR keeps the drawings for a look by eye.
void keep(const QImage& image, const char* name) {
    // Without the variable nothing is written, and the result of save is not checked, so keeping
    // pictures cannot change a test's outcome.
    if (const char* dir = std::getenv("ZB_SHOT_DIR"))
        image.save(QString::fromUtf8(dir) + QStringLiteral("/scoreboard-%1.png").arg(QLatin1String(name)));
}

struct Probe {
    const char* what;
    double u, v; // design units
    QColor color;
};

// Uses EXPECT rather than ASSERT, so one run reports all the wrong panels together with the
// colours found.
void expectProbes(const QImage& image, std::initializer_list<Probe> probes) {
    for (const Probe& p : probes) {
        const QColor got = at(image, p.u, p.v);
        EXPECT_TRUE(near(got, p.color))
            << p.what << ": " << got.name().toStdString() << " wanted " << p.color.name().toStdString();
    }
}

// The vertical extent, in design units, of pixels within a design rectangle that pass a test.
double inkHeight(const QImage& image, const QRectF& design, const std::function<bool(QColor)>& ink) {
    // top starts below any row of the image and bottom above the first, so any ink replaces both;
    // bottom still at −1 means that none was found.
    int top = 1 << 20, bottom = -1;
    for (int y = int(corner.y() + design.top() * unit); y < int(corner.y() + design.bottom() * unit); ++y)
        for (int x = int(corner.x() + design.left() * unit); x < int(corner.x() + design.right() * unit); ++x)
            if (ink(image.pixelColor(x, y))) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // Counts both end rows: ink from row 80 to row 99 is 20 pixels, or 10 design units. No ink
    // gives 0.
    return bottom < 0 ? 0 : (bottom - top + 1) / unit;
}

// The horizontal extent, in design units relative to the corner, of such pixels.
std::pair<double, double> inkColumns(const QImage& image, const QRectF& design,
                                     const std::function<bool(QColor)>& ink) {
    int left = 1 << 20, right = -1;
    for (int y = int(corner.y() + design.top() * unit); y < int(corner.y() + design.bottom() * unit); ++y)
        for (int x = int(corner.x() + design.left() * unit); x < int(corner.x() + design.right() * unit); ++x)
            if (ink(image.pixelColor(x, y))) {
                left = std::min(left, x);
                // Stores the column after the last ink pixel, so right − left is the true width:
                // pixels 144 to 147 give 8 and 10, two units.
                right = std::max(right, x + 1);
            }
    // Without ink, left stays huge and right becomes −64.5, so the width is negative and a check
    // for a minimum width fails as it should.
    return {(left - corner.x()) / unit, (right - corner.x()) / unit};
}

bool whiteInk(QColor c) {
    return c.red() > 200 && c.green() > 200 && c.blue() > 200;
}
// The higher limit for blue lets very dark navy count as ink.
bool darkInk(QColor c) {
    return c.red() < 60 && c.green() < 60 && c.blue() < 90;
}

TEST(ScoreboardBounds, PlacementAndHeightPerDesign) {
    const auto make = [](std::vector<Point> points, double size, std::optional<ScoreboardSettings> s) {
        Graphic g = Graphic::make(GraphicKind::scoreboard, 1);
        g.points = std::move(points);
        g.size = size;
        g.scoreboard = std::move(s);
        return g;
    };
    ScoreboardSettings classicPeriod;
    classicPeriod.period = "1st half";
    ScoreboardSettings twoTier;
    twoTier.setStyle(ScoreboardStyle::twoTier);
    ScoreboardSettings twoTierPeriod = twoTier;
    twoTierPeriod.period = "1st half";
    // Spaces alone count as no period and must not make the board taller.
    ScoreboardSettings blankPeriod;
    blankPeriod.period = "   ";
    // With no point the corner falls back to 0.07 of the width and 0.06 of the height, (89.6,
    // 43.2). A board is 390 units wide and 32 high in classic or 66 in two-tier; a period adds 19
    // or 22, so two-tier at size 2 is (66 + 22) × 2 = 176 high. A size of zero, or a NaN in size
    // or corner, gives a null rectangle.
    const struct {
        const char* what;
        Graphic g;
        QRectF expected;
    } cases[] = {
        {"no point, size 1, no settings", make({}, 1, std::nullopt), QRectF(89.6, 43.2, 390, 32)},
        {"classic", make({}, 1, ScoreboardSettings{}), QRectF(89.6, 43.2, 390, 32)},
        {"classic with period", make({}, 1, classicPeriod), QRectF(89.6, 43.2, 390, 51)},
        {"blank period", make({}, 1, blankPeriod), QRectF(89.6, 43.2, 390, 32)},
        {"two-tier", make({{0.5, 0.25}}, 1, twoTier), QRectF(640, 180, 390, 66)},
        {"two-tier with period, size 2", make({}, 2, twoTierPeriod), QRectF(89.6, 43.2, 780, 176)},
        {"off screen corner", make({{-2, 3}}, 1, std::nullopt), QRectF(-2560, 2160, 390, 32)},
        {"size 4.5 still has bounds", make({}, 4.5, std::nullopt), QRectF(89.6, 43.2, 1755, 144)},
        {"size 0", make({}, 0, std::nullopt), QRectF()},
        {"size NaN", make({}, nan, std::nullopt), QRectF()},
        {"corner NaN", make({{nan, 0}}, 1, std::nullopt), QRectF()},
    };
    for (const auto& c : cases) {
        const QRectF got = ScoreboardEffect::bounds(c.g);
        // Compared first, so that a null result is reported as such; the numbers are checked only
        // when both rectangles exist.
        EXPECT_EQ(got.isNull(), c.expected.isNull()) << c.what;
        if (got.isNull() || c.expected.isNull()) continue;
        EXPECT_NEAR(got.x(), c.expected.x(), 1e-9) << c.what;
        EXPECT_NEAR(got.y(), c.expected.y(), 1e-9) << c.what;
        EXPECT_NEAR(got.width(), c.expected.width(), 1e-9) << c.what;
        EXPECT_NEAR(got.height(), c.expected.height(), 1e-9) << c.what;
    }
}

TEST(ScoreboardDrawing, ClassicPanelsAndPeriodRow) {
    Graphic g = board();
    g.scoreboard->period = "1st half"; // 8 characters: a row 76 units wide
    const QImage image = drawn(g);
    keep(image, "classic");
    const ScoreboardSettings& s = *g.scoreboard;
    const QColor ink = QColor::fromRgbF(0.025, 0.07, 0.16);
    // The period row hangs below the board, from 32 to 51. At that height x 70 is inside its 76
    // units and x 90 is outside, where the black canvas must show.
    expectProbes(image, {
                            {"home panel", 4, 16, expected(s.homeRGB)},
                            {"score panel", 112, 20, grey(0.975)},
                            {"away panel", 185, 16, expected(s.awayRGB)},
                            {"clock panel", 386, 16, expected(s.clockRGB)},
                            {"period row", 70, 36, ink},
                            {"period accent", 1.5, 42, expected(s.clockRGB)},
                            {"right of the period row", 90, 42, Qt::black},
                            {"right of the board", 395, 16, Qt::black},
                        });
    // Without a period nothing is drawn below the board.
    g.scoreboard->period.reset();
    expectProbes(drawn(g), {{"no period row", 70, 36, Qt::black}});
}

TEST(ScoreboardDrawing, TwoTierPanelsEmblemClockRowAndPeriodRow) {
    Graphic g = board(ScoreboardStyle::twoTier);
    g.scoreboard->period = "1st half"; // a row 76 units wide, centred: x 157
    const QImage image = drawn(g);
    keep(image, "two-tier");
    const ScoreboardSettings& s = *g.scoreboard;
    const QColor ink = QColor::fromRgbF(0.07, 0.045, 0.13);
    // The centred row starts at (390 − 76) / 2 = 157, so x 159 is in it and x 150 beside it. The
    // plates already cover y 3, but the wings start lower, which leaves (20, 3) black.
    expectProbes(image, {
                            {"home wing", 3, 20, expected(s.homeRGB)},
                            {"away wing", 387, 20, expected(s.awayRGB)},
                            {"home plate", 125, 3, grey(0.98)},
                            {"away plate", 265, 3, grey(0.98)},
                            {"centre plate", 180, 36, ink},
                            {"emblem bar", 195, 31, Qt::white},
                            {"clock row", 141, 44, expected(s.clockRGB)},
                            {"home accent", 144.5, 53, expected(s.homeRGB)},
                            {"away accent", 245.5, 53, expected(s.awayRGB)},
                            {"period row", 159, 80, ink},
                            {"beside the period row", 150, 80, Qt::black},
                            {"above the wings", 20, 3, Qt::black},
                        });
}

TEST(ScoreboardDrawing, AlphaAndOpacityApplyOnceToTheWholeBoard) {
    Graphic g = board(ScoreboardStyle::twoTier);
    // (133, 20) lies where the home score plate covers the home wing.
    const QColor plate = grey(0.98);
    // Over black, a board faded as a whole shows the plate colour times a. Fading the panels one
    // by one would let the red wing through: at 0.3 the red would be 0.294 + 0.7 × 0.24 = 0.462
    // instead of 0.294.
    const auto scaled = [&](double a) {
        return QColor::fromRgbF(plate.redF() * a, plate.greenF() * a, plate.blueF() * a);
    };

    // The graphic's opacity and the drawing's alpha multiply: 0.5 × 0.6 = 0.3.
    g.opacity = 0.5;
    expectProbes(drawn(g, 0, 0.6), {{"overlap at 0.3", 133, 20, scaled(0.3)}});
    // Limited to 1 before the multiplication; otherwise 1.7 × 0.6 would come out as fully opaque.
    g.opacity = 1.7;
    expectProbes(drawn(g, 0, 0.6), {{"opacity above 1 keeps alpha", 133, 20, scaled(0.6)}});
    // An unset opacity counts as 1, so the limit on alpha is tested by itself.
    g.opacity.reset();
    expectProbes(drawn(g, 0, 3), {{"alpha above 1 is 1", 133, 20, plate}});

    // Serves as the empty reference picture that the refused boards are compared with.
    const QImage blank = drawn(Graphic{});
    // Too large an opacity is limited, but a score of 100 or a colour component of 1.2 rejects the
    // whole board. Size 4.5 is not drawn either, although bounds() still gives it a rectangle.
    const struct {
        const char* what;
        std::function<void(Graphic&)> edit;
        double alpha;
    } nothing[] = {
        {"opacity below 0", [](Graphic& g) { g.opacity = -0.1; }, 1},
        {"opacity NaN", [](Graphic& g) { g.opacity = nan; }, 1},
        {"opacity 0", [](Graphic& g) { g.opacity = 0; }, 1},
        {"alpha 0", [](Graphic&) {}, 0},
        {"alpha NaN", [](Graphic&) {}, nan},
        {"size 4.5", [](Graphic& g) { g.size = 4.5; }, 1},
        {"invalid settings", [](Graphic& g) { g.scoreboard->homeScore = 100; }, 1},
        {"colour out of range",
         [](Graphic& g) {
             g.scoreboard->clockRGB = {1.2, 0, 0};
         },
         1},
        {"not a scoreboard", [](Graphic& g) { g.kind = GraphicKind::text; }, 1},
    };
    for (const auto& c : nothing) {
        // Built anew for each case, so that one edit does not carry over into the next.
        Graphic broken = board();
        c.edit(broken);
        EXPECT_EQ(drawn(broken, 0, c.alpha), blank) << c.what;
    }
    // Absent settings draw the default board.
    Graphic defaults = board();
    defaults.scoreboard.reset();
    expectProbes(drawn(defaults), {{"default home", 4, 16, expected(ScoreboardSettings{}.homeRGB)}});
}

TEST(ScoreboardDrawing, NamesShrinkToFitAndStayInTheirRectangle) {
    Graphic g = board();
    g.scoreboard->homeName = "WW";
    // Two letters fit without shrinking and give the capital height at the full size of 15 to
    // compare with.
    const double nominal = inkHeight(drawn(g), QRectF(8, 2, 92, 28), whiteInk);
    // Sixteen wide letters cannot fit even at the smallest size, so the name is both shrunk to 10
    // and cut.
    g.scoreboard->homeName = std::string(16, 'W');
    const QImage longName = drawn(g);
    const double shrunk = inkHeight(longName, QRectF(8, 2, 92, 28), whiteInk);
    // Capital heights in proportion to the sizes 15 and 10.
    EXPECT_NEAR(shrunk / nominal, 10.0 / 15.0, 0.12) << nominal << " " << shrunk;
    // Cut with "…" and clipped: the panel beside the name rectangle keeps its colour.
    const auto [left, right] = inkColumns(longName, QRectF(0, 2, 106, 28), whiteInk);
    // Half a design unit is one pixel here, the slack allowed for antialiasing.
    EXPECT_GE(left, 8 - 0.5);
    EXPECT_LE(right, 100 + 0.5);
    EXPECT_GT(right - left, 80); // it fills the rectangle rather than vanishing
}

TEST(ScoreboardDrawing, ScoresAreCentredAndClockDigitsContrast) {
    Graphic g = board();
    g.scoreboard->homeScore = 10;
    g.scoreboard->awayScore = 12;
    const QImage classic = drawn(g);
    // The searched area runs from 115 to 175 and so is itself centred on 145, the expected middle
    // of the score text.
    const auto [left, right] = inkColumns(classic, QRectF(115, 1, 60, 30), darkInk);
    EXPECT_NEAR((left + right) / 2, 145, 1.5) << left << " " << right;
    EXPECT_GT(right - left, 40); // "10 – 12", not two digits
    // Classic's light clock panel gets dark digits; two-tier's dark one white digits.
    EXPECT_GT(inkHeight(classic, QRectF(300, 2, 82, 28), darkInk), 8);
    // Exactly zero: a single white pixel would mean that the digits did not switch to the dark
    // colour.
    EXPECT_EQ(inkHeight(classic, QRectF(300, 2, 82, 28), whiteInk), 0);
    const QImage twoTier = drawn(board(ScoreboardStyle::twoTier));
    EXPECT_GT(inkHeight(twoTier, QRectF(150, 43, 90, 20), whiteInk), 8);
}

// The frame renderer draws boards at the source frame shown, on video clips and freezes, at
// any output size.
TEST(ScoreboardDrawing, TheRendererDrawsTheBoardAtTheSourceFrame) {
    Graphic g = board();
    // The clock reads 600 seconds at frame 300, so frame 330, one second later at 30 frames per
    // second, reads 10:01.
    g.scoreboard->startSeconds = 600;
    g.scoreboard->anchorFrame = 300;
    Segment clip;
    clip.id = Uuid::random();
    clip.kind = Segment::Kind::video;
    clip.startFrame = 0;
    clip.endFrame = 900;
    clip.playerMask = false;
    clip.graphics = {g};
    // The same black that drawn() fills with, which makes an exact comparison of the two pictures
    // possible.
    const QImage black = [] {
        QImage i(1280, 720, QImage::Format_ARGB32_Premultiplied);
        i.fill(Qt::black);
        return i;
    }();
    const auto render = [&](const Segment& s, std::int64_t frame, QSize size) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        Renderer::FrameInputs in;
        // Passes the address of the picture, so black has to outlive the drawing; it lives for the
        // whole test.
        in.base = &black;
        in.sourceFrame = frame;
        in.localTime = frame / 30.0;
        in.sourceFPS = 30;
        Renderer::draw(painter, QSizeF(size), s, in);
        return image;
    };
    const QImage at300 = render(clip, 300, QSize(1280, 720));
    expectProbes(at300, {{"home panel", 4, 16, expected(g.scoreboard->homeRGB)}});
    // Exact equality holds only if the renderer passes the board the same frame, frame rate and
    // alpha that drawn() uses.
    EXPECT_EQ(at300, drawn(g, 300)); // the same drawing as the board alone over the picture
    EXPECT_NE(render(clip, 330, QSize(1280, 720)), at300); // 10:01 against 10:00
    const QImage half = render(clip, 300, QSize(640, 360));
    // At half size the corner is (64, 36) and a design unit is one pixel, so this probe is design
    // point (2, 8), inside the home panel.
    EXPECT_TRUE(near(half.pixelColor(64 + 2, 36 + 8), expected(g.scoreboard->homeRGB)));
    // As the viewer draws it: the frame fitted into a widget, off its origin.
    QImage viewer(900, 500, QImage::Format_ARGB32_Premultiplied);
    viewer.fill(Qt::black);
    {
        QPainter painter(&viewer);
        // The renderer has to work on top of a transform the painter already carries, so the probe
        // below adds the same (100, 50).
        painter.translate(100, 50);
        Renderer::FrameInputs in;
        in.base = &black;
        in.sourceFrame = 300;
        // Agrees with the source frame: 300 / 30 = 10.
        in.localTime = 10;
        in.sourceFPS = 30;
        Renderer::draw(painter, QSizeF(640, 360), clip, in);
    }
    EXPECT_TRUE(near(viewer.pixelColor(100 + 64 + 2, 50 + 36 + 8), expected(g.scoreboard->homeRGB)))
        << viewer.pixelColor(100 + 64 + 2, 50 + 36 + 8).name().toStdString();

    // Holds frame 330 alone. With the same inputs as the clip, the freeze must show the same
    // board, its clock at 10:01.
    Segment freeze = clip;
    freeze.kind = Segment::Kind::freeze;
    freeze.startFrame = 330;
    freeze.endFrame = 331;
    EXPECT_EQ(render(freeze, 330, QSize(1280, 720)), render(clip, 330, QSize(1280, 720)));
}

} // namespace scoreboard_effect_test
} // namespace zb
