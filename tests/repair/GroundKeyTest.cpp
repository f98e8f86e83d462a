/*
 * Checks the keying of grass out of a frame by chromaticity distance, and what is built on it:
 * picking the ground colour, growing a player from a click, boxing him, cutting him out and
 * caching keyed frames. Synthetic images of flat colours make the expected pixels computable by
 * hand. The fast key is held against a double-precision reference and against its own rows keyed
 * in sequence. Refusals are checked by the text of the RenderError they throw. The cache outlives
 * a single call, so its test first brings it to a known fill.
 */
#include "repair/GroundKey.h"

#include "model/Localization.h"
#include "render/RenderError.h"
#include "repair/KeyRows.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace zb {
namespace ground_key_test {

using GroundKey::Color;

const QColor grass(70, 140, 55);
// Odd bytes, so that half of each truncates the same way whatever the last bit of the factor.
const QRgb kit = qRgb(101, 151, 51);

Color colorOf(QRgb p) {
    return {qRed(p) / 255.0, qGreen(p) / 255.0, qBlue(p) / 255.0};
}

double chromaDistance(const Color& a, const Color& b) {
    const Color p = GroundKey::chromaticity(a), q = GroundKey::chromaticity(b);
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                     (p[2] - q[2]) * (p[2] - q[2]));
}

QImage filled(int w, int h, QColor c) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(c);
    return image;
}

// Turns a refusal into a comparable string. A call that throws nothing yields "(no error)", so a
// missing refusal shows up as a text mismatch; an exception of another type passes through and
// fails the test.
std::string message(const std::function<void()>& call) {
    try {
        call();
    } catch (const RenderError& e) {
        return e.message();
    }
    return "(no error)";
}

// The frame is one flat colour, so whichever pixel a test reads shows the result for that
// tolerance and softness.
QImage keyedKit(double tolerance, double softness) {
    const Color key = colorOf(grass.rgb());
    return GroundKey::foreground(filled(4, 3, QColor::fromRgb(kit)), std::span(&key, 1), tolerance, softness);
}

TEST(GroundKeyForeground, KeepsFadesAndClearsByChromaDistance) {
    const double d = chromaDistance(colorOf(kit), colorOf(grass.rgb()));
    // The fixture's distance lies where subtracting these powers of two is exact, so the
    // factor is exactly 0, ½ or 1 at the rows' tolerances.
    ASSERT_GE(d, 0.0625);
    ASSERT_LE(d, 0.125);
    struct Case {
        const char* what;
        double tolerance, softness;
        QRgb expected;
    };
    // In the halfway row the distance exceeds the tolerance by 0.0625 of a 0.125 band, so a = 0.5
    // and the factor a²(3 - 2a) is 0.5. The bytes 101, 151, 51 and 255 become 50.5, 75.5, 25.5 and
    // 127.5, cut to 50, 75, 25 and 127.
    const Case cases[] = {
        {"at the tolerance: ground", d, 0.0625, 0},
        {"within the tolerance", d + 0.01, 0.0625, 0},
        {"at tolerance + softness: kept", d - 0.0625, 0.0625, kit},
        {"beyond: kept", d - 0.1, 0.0625, kit},
        {"halfway: half of each byte, truncated", d - 0.0625, 0.125, qRgba(50, 75, 25, 127)},
    };
    for (const Case& c : cases) {
        const QImage out = keyedKit(c.tolerance, c.softness);
        ASSERT_EQ(out.size(), QSize(4, 3)) << c.what;
        EXPECT_EQ(out.pixel(2, 1), c.expected) << c.what << std::hex << " got " << out.pixel(2, 1);
    }
}

// The key in double precision, step by step as written down for it: the fast key may differ
// from this by at most one level of a byte.
QRgb exactlyKeyed(QRgb p, const std::vector<Color>& keys, double tolerance, double softness) {
    const Color c = GroundKey::chromaticity(colorOf(p));
    // The smallest squared distance decides, so the nearest key colour alone sets the factor and
    // one square root is enough. With no keys it stays infinite and the pixel would be kept.
    double m = INFINITY;
    for (const Color& key : keys) {
        const Color k = GroundKey::chromaticity(key);
        m = std::min(m, (c[0] - k[0]) * (c[0] - k[0]) + (c[1] - k[1]) * (c[1] - k[1]) +
                            (c[2] - k[2]) * (c[2] - k[2]));
    }
    // The floor of 0.005 keeps the division defined for a softness of zero or less.
    const double a = std::clamp((std::sqrt(m) - tolerance) / std::max(softness, 0.005), 0.0, 1.0);
    // Eases in and out of the band: a = 0.25 gives 0.0625 × 2.5 = 0.15625, while 0 and 1 stay as
    // they are.
    const double f = a * a * (3 - 2 * a);
    // Alpha is scaled by the same factor as the colours, which keeps the pixel premultiplied. The
    // product is truncated, not rounded.
    const auto scale = [f](int byte) { return int(byte * f); };
    return qRgba(scale(qRed(p)), scale(qGreen(p)), scale(qBlue(p)), scale(qAlpha(p)));
}

// The rows of `image` keyed one after another on this thread.
QImage keyedRowByRow(const QImage& image, const std::vector<Color>& keys, double tolerance, double softness) {
    QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
    // KeyRow takes the reciprocal of the softness, so the floor of 0.005 has to be applied here
    // for the rows to match what foreground gives. One KeyRow serves all the rows in turn.
    GroundKey::KeyRow row(std::size_t(image.width()), float(tolerance), float(1 / std::max(softness, 0.005)));
    const auto chromaticities = GroundKey::chromaticityKeys(keys);
    for (int y = 0; y < image.height(); ++y)
        GroundKey::keyRow(reinterpret_cast<const QRgb*>(image.constScanLine(y)),
                          reinterpret_cast<QRgb*>(out.scanLine(y)), std::size_t(image.width()), row,
                          chromaticities.data(), chromaticities.size());
    return out;
}

// The frame is large enough for its rows to be shared between two threads: it must also have the
// bytes of its rows keyed one after another.
TEST(GroundKeyForeground, StaysWithinOneLevelOfTheExactKeyAcrossTheBand) {
    // Every colour on a grid through the RGB cube (dark, grey and saturated ones included),
    // opaque and half transparent, so that every key below meets many colours in its fading band.
    QImage image(96 * 96, 2 * 96, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Red steps once in 96 columns, green with each column and blue with each row, 96
            // levels apiece: x = 9215 gives r = g = 255. The second 96 rows repeat the blues at
            // half opacity.
            const int r = (x / 96) * 255 / 95, g = (x % 96) * 255 / 95, b = (y % 96) * 255 / 95;
            // Halved colours are at most 127 and so stay below the alpha of 128, as a
            // premultiplied pixel requires.
            image.setPixel(x, y, y < 96 ? qRgb(r, g, b) : qRgba(r / 2, g / 2, b / 2, 128));
        }
    const std::vector<Color> grassOnly{colorOf(grass.rgb())};
    const std::vector<Color> shades{
        colorOf(grass.rgb()), {0.2, 0.35, 0.12}, {0.1, 0.2, 0.1}, {0.45, 0.6, 0.3}, {0.3, 0.3, 0.25}};
    struct Case {
        const char* what;
        // A reference to one of the two key lists above, which therefore have to outlive the
        // cases.
        const std::vector<Color>& keys;
        double tolerance, softness;
    };
    const Case cases[] = {
        {"one colour, the defaults", grassOnly, 0.085, 0.045},
        {"five shades", shades, 0.085, 0.045},
        {"the softness floor", grassOnly, 0.1, 0.0},
        {"no tolerance, wide band", shades, 0.0, 0.3},
    };
    for (const Case& c : cases) {
        const QImage out = GroundKey::foreground(image, c.keys, c.tolerance, c.softness);
        int worst = 0, faded = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb in = image.pixel(x, y), exact = exactlyKeyed(in, c.keys, c.tolerance, c.softness);
                const QRgb got = out.pixel(x, y);
                // Compares blue, green, red and alpha separately; a difference between whole
                // pixels would mix the channels.
                for (const int shift : {0, 8, 16, 24})
                    worst =
                        std::max(worst, std::abs(int((got >> shift) & 0xff) - int((exact >> shift) & 0xff)));
                // Counts pixels clearly inside the band. An alpha just one level below the input's
                // is left out, as truncation alone could cause it.
                faded += qAlpha(exact) > 0 && qAlpha(exact) < qAlpha(in) - 1;
            }
        EXPECT_LE(worst, 1) << c.what;
        // Guards the check above: if the colours were all wholly kept or wholly cleared, a wrong
        // fading curve would go unnoticed.
        EXPECT_GT(faded, 200) << c.what << ": too few colours in the band to show anything";
        EXPECT_EQ(out, keyedRowByRow(image, c.keys, c.tolerance, c.softness)) << c.what;
    }
}

TEST(GroundKeyForeground, SoftnessBelowTheFloorActsAsTheFloor) {
    const double d = chromaDistance(colorOf(kit), colorOf(grass.rgb()));
    // The distance lies 0.003 into a band of 0.005, so a = 0.6, the factor is 0.36 × 1.8 = 0.648
    // and alpha is about 165. A partial value is needed here, because a cleared or kept pixel
    // would look the same at other softnesses.
    const QImage floor = keyedKit(d - 0.003, 0.005);
    const int a = qAlpha(floor.pixel(0, 0));
    EXPECT_GT(a, 0);
    EXPECT_LT(a, 255);
    for (const double softness : {0.004, 0.0, -1.0})
        EXPECT_EQ(keyedKit(d - 0.003, softness), floor) << softness;
}

TEST(GroundKeyForeground, NoKeyColourReturnsTheImage) {
    // A frame wholly of grass would be cleared under a grass key at this tolerance, so getting it
    // back shows that nothing was keyed.
    const QImage frame = filled(5, 5, grass);
    const QImage out = GroundKey::foreground(frame, {}, 0.085, 0.045);
    EXPECT_EQ(out, frame);
}

TEST(GroundKeyAlpha, RisesOverTheBandBeyondTheTolerance) {
    const Color p = colorOf(kit), g = colorOf(grass.rgb());
    const double d = chromaDistance(p, g);
    EXPECT_EQ(GroundKey::alpha(p, g, d), 0);
    // The band of alpha is 0.045 wide: a distance 0.045 beyond the tolerance gives 1, and half of
    // that gives 0.5. These two are compared loosely since the subtractions round.
    EXPECT_NEAR(GroundKey::alpha(p, g, d - 0.045), 1, 1e-9);
    EXPECT_NEAR(GroundKey::alpha(p, g, d - 0.0225), 0.5, 1e-9);
    // Black has a component sum of zero and must come out as zeros, not as a division by zero.
    // Below, the sum is 0.03 but the expected divisor is 0.06.
    EXPECT_EQ(GroundKey::chromaticity({0, 0, 0}), (Color{0, 0, 0}));
    // Near black does not take the chromaticity of its tiny components.
    EXPECT_EQ(GroundKey::chromaticity({0.01, 0.02, 0.0}), (Color{0.01 / 0.06, 0.02 / 0.06, 0}));
}

TEST(GroundKeyPixels, RgbClampsAndBytesAreRgbaPremultiplied) {
    QImage image = filled(3, 2, Qt::black);
    image.setPixel(0, 0, qRgb(10, 20, 30));
    image.setPixel(2, 1, qRgb(200, 100, 50));
    image.setPixel(1, 0, qRgba(40, 20, 0, 128)); // premultiplied already
    const GroundKey::Pixels pixels(image);
    EXPECT_EQ(pixels.width, 3);
    EXPECT_EQ(pixels.height, 2);
    // Coordinates outside the image read the nearest edge pixel: (-5, -5) reads (0, 0) and (8, 7)
    // reads (2, 1).
    EXPECT_EQ(pixels.rgb(-5, -5), colorOf(qRgb(10, 20, 30)));
    EXPECT_EQ(pixels.rgb(8, 7), colorOf(qRgb(200, 100, 50)));
    const auto bytes = pixels.bytes();
    ASSERT_EQ(bytes.size(), 3u * 2 * 4);
    // The first two pixels of the top row, in the order red, green, blue, alpha. The
    // half-transparent one must come through without being multiplied a second time.
    EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 8)),
              (std::vector<std::uint8_t>{10, 20, 30, 255, 40, 20, 0, 128}));
    EXPECT_EQ(GroundKey::image(bytes, 3, 2), image);

    // A straight-alpha image reads premultiplied.
    QImage straight(1, 1, QImage::Format_ARGB32);
    // An alpha of 51 is a fifth of 255, so 200 and 100 become 40 and 20.
    straight.setPixel(0, 0, qRgba(200, 100, 0, 51));
    EXPECT_EQ(GroundKey::Pixels(straight).bytes(), (std::vector<std::uint8_t>{40, 20, 0, 51}));
}

TEST(GroundKeyAutomaticColor, MedianOfTheGreenAroundElseAFixedNeighbour) {
    QImage image = filled(120, 120, QColor(90, 90, 90));
    // In an all-grey frame no green is found around (60, 60), and the pixel 25 to the right and 15
    // below is taken. From (110, 110) that would be (135, 125), which is clamped to (119, 119).
    image.setPixel(85, 75, qRgb(1, 2, 3));
    EXPECT_EQ(GroundKey::automaticColor(GroundKey::Pixels(image), 60, 60), colorOf(qRgb(1, 2, 3)));
    EXPECT_EQ(GroundKey::automaticColor(GroundKey::Pixels(image), 110, 110), colorOf(qRgb(90, 90, 90)))
        << "clamped at the border";

    // Mostly one grass, a few lighter: the median, not a mean; the body box is ignored.
    image.fill(grass);
    QPainter p(&image);
    p.fillRect(QRect(0, 0, 120, 12), QColor(80, 170, 60));
    p.fillRect(QRect(50, 35, 21, 51), Qt::green); // the player's body around (60, 60)
    p.end();
    EXPECT_EQ(GroundKey::automaticColor(GroundKey::Pixels(image), 60, 60), colorOf(grass.rgb()));
}

TEST(GroundKeySample, MedianInsideTheFrameNoneInTheBarsAndOnTheFarEdges) {
    // 4:3 in the 16:9 canvas: the frame lies at x 160…1120 of the canvas.
    QImage image = filled(400, 300, grass);
    image.setPixel(0, 0, qRgb(250, 0, 0)); // repeated 9 times of 25 at the corner: not the median
    image.setPixel(399, 299, qRgb(0, 0, 250));
    struct Case {
        const char* what;
        Point click;
        std::optional<Color> expected;
    };
    // The frame is drawn 2.4 times enlarged. Canvas x = 1120 maps to column (1120 - 160) / 2.4 =
    // 400, one past the last, so the right and bottom edges give no colour; 1119.9 still maps to
    // column 399.
    const Case cases[] = {
        {"bar on the left", {100 / 1280.0, 0.5}, std::nullopt},
        {"bar on the right", {1200 / 1280.0, 0.5}, std::nullopt},
        {"right edge of the frame", {1120 / 1280.0, 0.5}, std::nullopt},
        {"bottom edge of the frame", {0.5, 1.0}, std::nullopt},
        {"top-left corner", {160 / 1280.0, 0.0}, colorOf(grass.rgb())},
        {"just inside the far corner", {1119.9 / 1280.0, 719.9 / 720}, colorOf(grass.rgb())},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GroundKey::sample(image, c.click), c.expected) << c.what;

    // The median follows the majority at the corner once it holds 21 of the 25 samples.
    QPainter p(&image);
    // The 5 × 5 samples around the corner are clamped to the image, and only the 2 × 2 of them
    // with both coordinates at 1 or more miss the red row and column: 25 - 4 = 21.
    p.fillRect(QRect(0, 0, 400, 1), QColor(250, 0, 0));
    p.fillRect(QRect(0, 0, 1, 300), QColor(250, 0, 0));
    p.end();
    EXPECT_EQ(GroundKey::sample(image, {160 / 1280.0, 0.0}), colorOf(qRgb(250, 0, 0)));
}

// Red blobs on grass, in pixels.
QImage blobs(std::initializer_list<QRect> rects, QSize size = {40, 30}) {
    QImage image = filled(size.width(), size.height(), grass);
    QPainter p(&image);
    for (const QRect& r : rects)
        p.fillRect(r, QColor(200, 30, 30));
    return image;
}

TEST(GroundKeyConnected, GrowsAcrossOnePixelOfGroundAndRefusesTinyRegions) {
    const Color g = colorOf(grass.rgb());
    const auto region = [](const QImage& image, QPointF seed) {
        const GroundKey::Pixels pixels(image);
        return GroundKey::connected(pixels, QRectF(0, 0, 40, 30), seed, colorOf(grass.rgb()), 0.085);
    };
    struct Case {
        const char* what;
        QImage image;
        QPointF seed;
        std::size_t size; // 0: refused
        const char* japanese;
    };
    const char* ground =
        "その場所は地面として認識されました。選手の胸をクリックするか、地面の抜き具合を弱めてください。";
    const char* small = "選手の胸あたりをもう一度クリックしてください。";
    // Sizes count player pixels: two 3 × 3 blocks with column 8 between them join into 18, while
    // with columns 8 and 9 between them only the clicked block's 9 are returned. Five pixels are
    // accepted and four refused. The seed at 10.9 lies in pixel 10, eight columns and eight rows
    // from the pixel at 18.
    const Case cases[] = {
        {"plain ground near the seed", blobs({QRect(30, 2, 3, 3)}), {10.5, 20.5}, 0, ground},
        {"4 pixels", blobs({QRect(10, 10, 2, 2)}), {10, 10}, 0, small},
        {"5 pixels, seed 8 away", blobs({QRect(18, 18, 5, 1)}), {10.9, 10.9}, 5, nullptr},
        {"one-pixel gap bridged", blobs({QRect(5, 5, 3, 3), QRect(9, 5, 3, 3)}), {6, 6}, 18, nullptr},
        {"two-pixel gap separates", blobs({QRect(5, 5, 3, 3), QRect(10, 5, 3, 3)}), {6, 6}, 9, nullptr},
    };
    for (const Case& c : cases) {
        if (!c.size) {
            EXPECT_EQ(message([&] { region(c.image, c.seed); }), L10n::text(c.japanese)) << c.what;
            continue;
        }
        const auto indexes = region(c.image, c.seed);
        EXPECT_EQ(indexes.size(), c.size) << c.what;
        // An index is y × 40 + x, in an image 40 pixels wide. The pixels returned must themselves
        // be player, with the bridged ground left out.
        for (const std::int64_t i : indexes)
            EXPECT_GT(GroundKey::alpha(colorOf(c.image.pixel(int(i % 40), int(i / 40))), g, 0.085), 0.35)
                << c.what;
    }
    // The start is the nearest player pixel: first in the list.
    EXPECT_EQ(region(blobs({QRect(12, 4, 6, 6)}), {8.7, 6.2}).front(), 6 * 40 + 12);
}

TEST(GroundKeyDetect, BoxesAStandingPlayerAndRefusesOtherShapes) {
    // 1280 × 720 frame: one image pixel is one canvas point (s = 1); the window is ±60 × ±95.
    const Color g = colorOf(grass.rgb());
    const auto detect = [&](std::initializer_list<QRect> rects, Point click) {
        return GroundKey::detect(blobs(rects, {1280, 720}), click, g, 0.085);
    };
    const Point chest{640 / 1280.0, 360 / 720.0};
    // The blob spans x 630 to 650 and y 340 to 400; the box adds 3 pixels on each side, hence 627,
    // 337 and 26 × 66.
    const auto found = detect({QRect(630, 340, 20, 60)}, chest);
    EXPECT_EQ(found.box, QRectF(627, 337, 26, 66));
    EXPECT_EQ(found.color, g);

    const char* unidentified = "選手を判別できませんでした。先に近くの芝を「地面色を選ぶ」で指定し、選手の胸"
                               "をクリックしてください。";
    struct Case {
        const char* what;
        QRect blob;
        QSize size = {1280, 720};
    };
    // The window spans x 580 to 700 and y 265 to 455, and the first two blobs run past it on both
    // sides. The 3 × 2 blob has six pixels, enough to be grown, so it is its height that gets it
    // refused.
    const Case refused[] = {
        {"as wide as the window", QRect(560, 340, 160, 60)},
        {"as high as the window", QRect(630, 200, 20, 400)},
        // Two image pixels a canvas point: a box 8 pixels high is 4 points high.
        {"lower than 6 points", QRect(1280, 719, 3, 2), {2560, 1440}},
        {"twice as wide as high", QRect(620, 350, 34, 11)},
    };
    for (const Case& c : refused)
        EXPECT_EQ(message([&] { GroundKey::detect(blobs({c.blob}, c.size), chest, g, 0.085); }),
                  L10n::text(unidentified))
            << c.what;

    // A 4:3 frame: the bars are outside the video.
    const QImage narrow = blobs({}, {400, 300});
    // A click at 0.05 is canvas x = 64, left of the frame's edge at 160.
    EXPECT_EQ(message([&] {
                  GroundKey::detect(narrow, {0.05, 0.5}, g, 0.085);
              }),
              L10n::text("映像内の選手の胸あたりをクリックしてください。"));
}

TEST(GroundKeyCutout, CutsTheInsidePartAndClearsAllButThePlayer) {
    const Color g = colorOf(grass.rgb());
    QImage frame = blobs({QRect(0, 300, 20, 60), QRect(40, 300, 10, 10)}, {1280, 720});
    // Half outside on the left: only the inside half comes back.
    const QImage cut =
        GroundKey::cutout(frame, QRectF(-30, 290, 60, 80), {5 / 1280.0, 320 / 720.0}, g, 0.085);
    ASSERT_EQ(cut.size(), QSize(30, 80));
    EXPECT_EQ(cut.pixel(5, 30), qRgb(200, 30, 30)) << "the player";
    EXPECT_EQ(qAlpha(cut.pixel(25, 30)), 0) << "ground";
    EXPECT_EQ(qAlpha(cut.pixel(1, 1)), 0) << "ground";
    const QImage withOther =
        GroundKey::cutout(frame, QRectF(0, 290, 60, 80), {5 / 1280.0, 320 / 720.0}, g, 0.085);
    // This is (45, 305) in the frame, inside the second red block. Its colour is far from the
    // ground's, so keying alone would keep it; it is cleared because 20 columns of grass part it
    // from the seed's block.
    EXPECT_EQ(qAlpha(withOther.pixel(45, 15)), 0) << "a player not grown from the seed";

    EXPECT_EQ(message([&] {
                  GroundKey::cutout(frame, QRectF(-100, 10, 50, 50), {0, 0}, g, 0.085);
              }),
              L10n::text("切り抜き範囲が映像外です。"));
}

TEST(GroundKeyCache, EmptiesWholeWhenFullAndReturnsStoredFrames) {
    const Color g = colorOf(grass.rgb());
    // Static, so that ids stay unique when the test is repeated in one process; a reused id could
    // find a stored frame and leave the count unchanged.
    static int serial = 0;
    const auto key = [&](const QImage& frame, const std::string& id) {
        return GroundKey::cachedForeground(frame, id, std::span(&g, 1), 0.085, 0.045);
    };
    const auto fresh = [&] { return "cache-test:" + std::to_string(++serial); };
    const QImage frame = blobs({QRect(2, 2, 5, 5)}, {16, 9});
    // Earlier tests may have left entries behind. Adding fresh ones up to nine gives the counts
    // below a fixed start.
    while (GroundKey::cacheCount() < 9)
        key(frame, fresh());

    std::vector<std::size_t> counts;
    for (int i = 0; i < 10; ++i) {
        key(frame, fresh());
        counts.push_back(GroundKey::cacheCount());
    }
    // The first key meets a full cache, which is emptied before the new frame is stored, so the
    // count drops to 1. It climbs to 9 and the tenth key empties it again.
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 1}));

    const std::string id = fresh();
    const QImage first = key(frame, id);
    // Copies of a QImage that share their data have the same cacheKey, while a newly keyed image
    // has another even if its pixels are equal.
    EXPECT_EQ(key(frame, id).cacheKey(), first.cacheKey()) << "the stored image, not a new keying";
    EXPECT_EQ(GroundKey::cacheCount(), 2u);
    // The same id with a softness of 0.046 in place of 0.045 must not return the stored frame.
    EXPECT_NE(GroundKey::cachedForeground(frame, id, std::span(&g, 1), 0.085, 0.046).cacheKey(),
              first.cacheKey());
    EXPECT_NE(key(frame.scaled(32, 18), id).cacheKey(), first.cacheKey()) << "the size is part of the key";
}

} // namespace ground_key_test
} // namespace zb
