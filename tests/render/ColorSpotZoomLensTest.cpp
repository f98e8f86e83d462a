/*
 * Renders the colour spot, the broadcast ring and the zoom lens onto a transparent 1280 × 720
 * canvas and compares single pixels with values worked out by hand. Most tests build a synthetic
 * frame and a Graphic, pass the draw call through one shared helper and probe the image it
 * returns. The player cutout is tested on a small crop instead, with a fake segmenter. The colour
 * spot keeps its latest result between calls, so the order of calls matters in the cache test.
 */
#include "render/ColorSpotAndBroadcastRing.h"
#include "render/ZoomLens.h"

#include "model/Graphic.h"
#include "model/Model.h"
#include "repair/ClickPlayerCutout.h"

#include "support/FakeSegmenter.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace zb {
namespace color_spot_zoom_lens_test {

// With the weights given below, the grass comes to 12.75 + 100.16 + 3.61 = 116.5, which rounds to
// 117.
const QColor grass(60, 140, 50);
const QColor shirt(220, 30, 30);
// The grass greyed: its Rec. 709 luma, 0.2125 R + 0.7154 G + 0.0721 B.
constexpr int grassGrey = 117;

// Fully transparent, so alpha 0 at a pixel later means that nothing was drawn there.
QImage blankCanvas() {
    QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A pitch with one player, 20 × 60 pixels, standing with its feet at (640, 500).
QImage matchFrame(QSize size = {1280, 720}) {
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    frame.fill(grass);
    QPainter p(&frame);
    p.fillRect(QRect(630, 440, 20, 60), shirt);
    return frame;
}

Graphic spot(Point foot, double darkness) {
    Graphic g;
    g.kind = GraphicKind::colorSpot;
    g.points = {foot};
    g.colorSpotDarkness = darkness;
    return g;
}

const Point playerFoot{640.0 / 1280, 500.0 / 720};

// Runs one drawing on a blank canvas and checks that the painter comes back with its transform,
// opacity and clipping as they were; otherwise whatever is painted next would be shifted, faded or
// cut off.
QImage drawn(const std::function<void(QPainter&)>& draw) {
    QImage image = blankCanvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QTransform transform = p.transform();
    draw(p);
    EXPECT_EQ(p.transform(), transform);
    EXPECT_DOUBLE_EQ(p.opacity(), 1);
    EXPECT_FALSE(p.hasClipping());
    p.end();
    return image;
}

// Alpha is not compared, so whether a pixel was drawn at all needs its own check. The default
// tolerance absorbs rounding; probes on the shirt pass 8.
void expectColour(const QColor& got, int r, int g, int b, const std::string& what, int tolerance = 3) {
    EXPECT_NEAR(got.red(), r, tolerance) << what;
    EXPECT_NEAR(got.green(), g, tolerance) << what;
    EXPECT_NEAR(got.blue(), b, tolerance) << what;
}

TEST(ColorSpotEffect, GreysAndDarkensAllButTheSpottedPlayer) {
    const QImage frame = matchFrame();
    struct Case {
        const char* what;
        std::vector<Graphic> spots;
        int grey;
    };
    // The expected grey is the luma times (1 − darkness): 117 / 2 = 58 in whole numbers, and 117 ×
    // 0.4 = 46.8 gives 47. Of the spots with 0.3 and 0.6 only the larger counts; applying both
    // would give about 33.
    const Case cases[] = {
        {"one spot", {spot(playerFoot, 0.5)}, grassGrey / 2},
        {"the darkest spot sets the darkness", {spot({0.2, 0.3}, 0.3), spot(playerFoot, 0.6)}, 47},
        {"no darkness", {spot(playerFoot, 0)}, grassGrey},
    };
    for (const Case& c : cases) {
        Segment freeze;
        // On a freeze a spot is used at its own point and needs no track, unlike on video.
        freeze.kind = Segment::Kind::freeze;
        freeze.graphics = c.spots;
        const QImage image = drawn([&](QPainter& p) { ColorSpotEffect::draw(p, &frame, freeze, 0); });
        expectColour(image.pixelColor(100, 100), c.grey, c.grey, c.grey, c.what);
        expectColour(image.pixelColor(640, 470), shirt.red(), shirt.green(), shirt.blue(), c.what, 8);
        // The grass beside the player inside its box stays grey.
        expectColour(image.pixelColor(615, 470), c.grey, c.grey, c.grey, c.what);
    }
}

TEST(ColorSpotEffect, VideoSpotsFollowTheirTrack) {
    const QImage frame = matchFrame();
    Graphic untracked = spot(playerFoot, 0.5);
    // Its own point is far from the player, and the untracked spot does not count on video, so the
    // shirt keeps its colour only if the position comes from the track.
    Graphic tracked = spot({0.1, 0.1}, 0.5);
    RingTrack track;
    // Counted up from the bottom edge, the box's 0.3 to 0.4 is y 432…504 on the canvas, around the
    // player's 440…500. Counted down from the top it would be 216…288, above the player.
    track.samples = {{0, playerFoot, NormalizedRect{0.49, 0.3, 0.02, 0.1}}, {10, playerFoot, std::nullopt}};
    track.requestedEnd = 10;
    tracked.ringTrack = track;

    Segment video;
    video.graphics = {untracked};
    const QImage none = drawn([&](QPainter& p) { ColorSpotEffect::draw(p, &frame, video, 5); });
    EXPECT_EQ(qAlpha(none.pixel(100, 100)), 0) << "an untracked spot on video is not drawn";

    video.graphics = {untracked, tracked};
    // Frame 5 uses the body box of sample 0, frame 10 the default box (no body box); frame 20 is
    // past the track, and with no spot left nothing is drawn at all.
    for (const std::int64_t f : {std::int64_t(5), std::int64_t(10)}) {
        const QImage image = drawn([&](QPainter& p) { ColorSpotEffect::draw(p, &frame, video, f); });
        expectColour(image.pixelColor(100, 100), grassGrey / 2, grassGrey / 2, grassGrey / 2,
                     "frame " + std::to_string(f));
        expectColour(image.pixelColor(640, 470), shirt.red(), shirt.green(), shirt.blue(),
                     "frame " + std::to_string(f), 8);
    }
    const QImage past = drawn([&](QPainter& p) { ColorSpotEffect::draw(p, &frame, video, 20); });
    EXPECT_EQ(qAlpha(past.pixel(100, 100)), 0);
    // No base image: nothing.
    const QImage noBase = drawn([&](QPainter& p) { ColorSpotEffect::draw(p, nullptr, video, 5); });
    EXPECT_EQ(qAlpha(noBase.pixel(100, 100)), 0);
}

TEST(ColorSpotEffect, KeepsExactlyOneCachedResult) {
    const QImage frame = matchFrame();
    QImage other = frame.copy();
    other.setPixel(0, 0, qRgb(0, 0, 0));
    const std::vector<Graphic> spots{spot(playerFoot, 0.5)};
    EXPECT_FALSE(ColorSpotEffect::image(frame, {}));

    // cacheKey() identifies a QImage's contents: equal keys show that the stored result was handed
    // out, different keys that another image was made.
    const auto first = ColorSpotEffect::image(frame, spots);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), frame.size());
    EXPECT_EQ(ColorSpotEffect::image(frame, spots)->cacheKey(), first->cacheKey()) << "same frame object";
    const QImage sameFrame = frame; // a shared copy is the same picture
    EXPECT_EQ(ColorSpotEffect::image(sameFrame, spots)->cacheKey(), first->cacheKey());

    EXPECT_NE(ColorSpotEffect::image(frame, {spot(playerFoot, 0.6)})->cacheKey(), first->cacheKey())
        << "other spots";
    EXPECT_NE(ColorSpotEffect::image(other, spots)->cacheKey(), first->cacheKey()) << "other frame";
    // Only the newest result is kept.
    const auto again = ColorSpotEffect::image(frame, spots);
    // The two calls with other spots and another frame each took the single place in the cache, so
    // the first request is rendered again: a new key, the same pixels.
    EXPECT_NE(again->cacheKey(), first->cacheKey());
    EXPECT_EQ(*again, *first);
}

TEST(ColorSpotEffect, SpotBoxesAreCutToThePicture) {
    // A square frame is pillar-boxed: x 280…1000 on the canvas.
    QImage square(720, 720, QImage::Format_ARGB32_Premultiplied);
    square.fill(grass);
    {
        QPainter p(&square);
        p.fillRect(QRect(350, 440, 20, 60), shirt); // canvas x 630…650
    }
    // The first foot lies at canvas x 0.1 × 1280 = 128, left of the picture, which starts at (1280
    // − 720) / 2 = 280. The second maps to picture x 640 − 280 = 360.
    const std::vector<Graphic> spots{spot({0.1, 0.5}, 0.5), spot(playerFoot, 0.5)};
    const auto picture = ColorSpotEffect::image(square, spots);
    ASSERT_TRUE(picture);
    expectColour(picture->pixelColor(360, 470), shirt.red(), shirt.green(), shirt.blue(), "player", 8);
    expectColour(picture->pixelColor(20, 360), grassGrey / 2, grassGrey / 2, grassGrey / 2,
                 "spot in the letterbox");

    Segment freeze;
    freeze.kind = Segment::Kind::freeze;
    freeze.graphics = spots;
    const QImage image = drawn([&](QPainter& p) { ColorSpotEffect::draw(p, &square, freeze, 0); });
    EXPECT_EQ(qAlpha(image.pixel(200, 360)), 0);
    expectColour(image.pixelColor(640, 470), shirt.red(), shirt.green(), shirt.blue(), "drawn fitted", 8);
}

TEST(ColorSpotEffect, ColorControlsFollowTheFilterFormula) {
    QImage image(3, 1, QImage::Format_ARGB32_Premultiplied);
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    image.setPixel(1, 0, qRgba(50, 100, 150, 255));
    image.setPixel(2, 0, qRgba(64, 0, 0, 128)); // premultiplied half-transparent red
    // The arguments are saturation, brightness and contrast; 0, 0, 1 leaves just the luma. For
    // (50, 100, 150) that is 10.63 + 71.54 + 10.82 = 92.98, so 93.
    const QImage grey = ColorSpotEffect::colorControls(image, 0, 0, 1);
    EXPECT_EQ(grey.pixel(0, 0), qRgba(54, 54, 54, 255)); // 0.2125 × 255
    EXPECT_EQ(grey.pixel(1, 0), qRgba(93, 93, 93, 255));
    EXPECT_EQ(qAlpha(grey.pixel(2, 0)), 128);
    // The weights apply to the colour without its alpha, 64 / 128 = 0.5 red, and the result is
    // multiplied by the alpha again: 13.6.
    EXPECT_NEAR(qRed(grey.pixel(2, 0)), 14, 1); // premultiplied: 0.2125 × 0.5 × 128
    // Brightness adds, contrast spreads about mid-grey, saturation 1 keeps the colour.
    const QImage adjusted = ColorSpotEffect::colorControls(image, 1, 0.1, 2);
    // Red: (50 / 255 + 0.1 − 0.5) × 2 + 0.5 = 0.092.
    const QRgb px = adjusted.pixel(1, 0);
    EXPECT_NEAR(qRed(px), 24, 1);
    // Green comes to 0.484 × 255 = 123.5 and blue to 0.876 × 255 = 223.5; the tolerance of 1
    // allows rounding either way.
    EXPECT_NEAR(qGreen(px), 124, 1);
    EXPECT_NEAR(qBlue(px), 224, 1);
}

TEST(ClickPlayerCutout, SegmentationAndContrastFindThePlayerAtTheSeed) {
    QImage crop(64, 110, QImage::Format_ARGB32_Premultiplied);
    crop.fill(grass);
    {
        QPainter p(&crop);
        p.fillRect(QRect(22, 35, 20, 60), shirt);
    }
    QImage mask(crop.size(), QImage::Format_Grayscale8);
    mask.fill(0);
    for (int y = 35; y < 95; ++y)
        for (int x = 22; x < 42; ++x)
            mask.scanLine(y)[x] = 255;
    vision::FakeSegmenter segmenter(mask);
    // The seed is a fraction of the crop: (0.5, 0.5) is pixel (32, 55), inside the player at x
    // 22…41, y 35…94. The cutout keeps the player's own colours and clears the rest.
    const QImage person = ClickPlayerCutout::personMask(crop, {0.5, 0.5}, {}, &segmenter);
    EXPECT_EQ(person.pixel(30, 60), shirt.rgba());
    EXPECT_EQ(qAlpha(person.pixel(10, 60)), 0);

    const QImage contrast = ClickPlayerCutout::localContrast(crop, {0.5, 0.5});
    EXPECT_EQ(contrast.pixel(30, 60), shirt.rgba());
    EXPECT_EQ(qAlpha(contrast.pixel(10, 60)), 0);

    // Nothing at the seed: both refuse.
    vision::FakeSegmenter empty;
    // This seed is pixel (6, 11), on the grass. Refusal comes as an exception and not as an empty
    // image, so callers have to catch it.
    EXPECT_THROW(ClickPlayerCutout::personMask(crop, {0.1, 0.1}, {}, &empty), std::exception);
    QImage pitch(64, 110, QImage::Format_ARGB32_Premultiplied);
    pitch.fill(grass);
    EXPECT_THROW(ClickPlayerCutout::localContrast(pitch, {0.5, 0.5}), std::exception);
    // A player cut by the crop's edge is not taken as a whole player.
    QImage cut = pitch.copy();
    // Rows 50…109 run to the crop's last row. The seed at y 0.7 × 110 = 77 is on the player, so it
    // is the cut edge that causes the refusal, not a missed seed.
    QPainter(&cut).fillRect(QRect(22, 50, 20, 60), shirt);
    EXPECT_THROW(ClickPlayerCutout::localContrast(cut, {0.5, 0.7}), std::exception);
}

TEST(BroadcastRing, BandsAndTicksWhereTheShapeSaysAtSizeTwo) {
    Graphic ring;
    ring.kind = GraphicKind::ring;
    ring.ringStyle = RingStyle::broadcast;
    ring.points = {{0.5, 0.5}};
    ring.size = 2;
    const QImage image = drawn([&](QPainter& p) { BroadcastRing::draw(p, ring, Segment{}); });
    const auto at = [&](double x, double y) {
        return image.pixelColor(int(std::floor(x)), int(std::floor(y)));
    };
    const double s = 2;
    // The ring is a flattened ellipse: horizontal radii scale by 2, vertical ones by 0.34 × 2 =
    // 0.68. Radius 68 is thus 136 pixels to the side but only 46 below the centre.
    const double squash = 0.34 * s;
    struct Probe {
        const char* what;
        QPointF point;
        std::optional<QColor> colour; // none: nothing drawn
    };
    const QColor white(255, 255, 255);
    const QColor navy(6, 15, 115);
    const Probe probes[] = {
        {"inside the ring", {640 + 50 * s, 360}, std::nullopt},
        {"white band, inner edge", {640 + 58 * s, 360}, white},
        {"tint band", {640 + 68 * s, 360}, navy},
        {"white band, outer edge", {640 + 79 * s, 360}, white},
        {"outside", {640 + 90 * s, 360}, std::nullopt},
        {"tint band below", {640, 360 + 68 * squash}, navy},
        {"middle tick, straight down", {640, 360 + 92 * squash}, white},
        {"between the ticks", {649, 360 + 92 * squash}, std::nullopt},
        {"beyond the ticks", {640, 360 + 104 * squash}, std::nullopt},
    };
    for (const Probe& probe : probes) {
        const QColor got = at(probe.point.x(), probe.point.y());
        if (!probe.colour) {
            EXPECT_EQ(got.alpha(), 0) << probe.what;
            continue;
        }
        EXPECT_EQ(got.alpha(), 255) << probe.what;
        expectColour(got, probe.colour->red(), probe.colour->green(), probe.colour->blue(), probe.what);
    }
}

TEST(ZoomLens, MagnifiesAboutItsCentreInsideTheRim) {
    // A green stripe at x 650…660 on black.
    QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::black);
    QPainter(&frame).fillRect(QRect(650, 0, 10, 720), Qt::green);
    Graphic zoom;
    zoom.kind = GraphicKind::zoom;
    zoom.points = {{0.5, 0.5}};
    struct Case {
        const char* what;
        double factor;
        int greenAt; // canvas x inside the lens showing the stripe
        int blackAt;
    };
    // Magnifying keeps x 640 in place. At factor 2 the stripe's 650…660 lands on 660…680, so 670
    // is green and 655 shows source x 647.5, which is black. At factor 1 the two places swap.
    for (const Case c : {Case{"twice", 2, 670, 655}, Case{"unmagnified", 1, 655, 670}}) {
        zoom.zoomFactor = c.factor;
        const QImage image = drawn([&](QPainter& p) { ZoomLens::draw(zoom, &frame, 0, p, 1); });
        expectColour(image.pixelColor(c.greenAt, 360), 0, 255, 0, c.what);
        expectColour(image.pixelColor(c.blackAt, 360), 0, 0, 0, c.what);
        EXPECT_EQ(qAlpha(image.pixel(655, 460)), 0) << c.what << ": nothing outside the lens";
        const QColor rim = image.pixelColor(640 + 90, 360);
        EXPECT_GT(rim.green(), 200) << c.what;
        EXPECT_GT(rim.red(), 120) << c.what;
    }

    // Radius and opacity: a half-transparent lens twice as large.
    zoom.size = 2;
    zoom.opacity = 0.5;
    const QImage faint = drawn([&](QPainter& p) { ZoomLens::draw(zoom, &frame, 0, p, 1); });
    // Size 2 takes the rim from about 90 to about 180 pixels, so 170 below the centre is inside
    // and 185 outside. Opacity 0.5 gives an alpha of about 128.
    EXPECT_NEAR(qAlpha(faint.pixel(640, 360 + 170)), 128, 2);
    EXPECT_EQ(qAlpha(faint.pixel(640, 360 + 185)), 0);

    // Without a picture the demo pitch is magnified.
    zoom = Graphic{};
    zoom.kind = GraphicKind::zoom;
    zoom.points = {{0.25, 0.5}};
    const QImage demo = drawn([&](QPainter& p) { ZoomLens::draw(zoom, nullptr, 0, p, 1); });
    EXPECT_EQ(qAlpha(demo.pixel(320, 360)), 255);
    EXPECT_EQ(qAlpha(demo.pixel(320, 460)), 0);

    // A lens without points, or with a factor or radius that is not a number, draws nothing.
    Graphic broken = zoom;
    broken.zoomFactor = std::nan("");
    Graphic noPoints = zoom;
    noPoints.points.clear();
    // Both go onto one canvas. The probe is the centre where the demo lens above was opaque, so a
    // clear pixel there answers for both.
    const QImage nothing = drawn([&](QPainter& p) {
        ZoomLens::draw(broken, nullptr, 0, p, 1);
        ZoomLens::draw(noPoints, nullptr, 0, p, 1);
    });
    EXPECT_EQ(qAlpha(nothing.pixel(320, 360)), 0);
}

} // namespace color_spot_zoom_lens_test
} // namespace zb
