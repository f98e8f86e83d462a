/*
 * Checks how an image or text overlay's centre, size and rotation are worked out at a time, and
 * how an edit is written back. Reading starts from the overlay's keys, or its static transform
 * when it has none. Editing either records a key at the given time, in tracking mode, or shifts
 * the whole motion otherwise. The small builders make one graphic of each kind, so several tests
 * run the same rows over both. The last tests turn the result into rectangles in a 1280 × 720
 * space and switch motion on and off.
 */
#include "materials/ImageTransform.h"

#include "titles/OverlayAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zb {
namespace image_transform_test {

// Given as times and as transform values below, to pin down what a non-finite input does in each
// place.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Leaving out r makes a key with no rotation of its own, which differs from a key that says 0:
// evaluation then takes the graphic's rotation.
ImageTransformKey key(double t, Point p, double s, std::optional<double> r = std::nullopt) {
    return {t, p, s, r};
}

// The single byte is no real picture. The rectangles checked below follow from the width and
// height stated here, by default twice as wide as high.
Graphic image(std::vector<ImageTransformKey> keys = {}, bool tracking = false, std::int64_t w = 1000,
              std::int64_t h = 500) {
    Graphic g = Graphic::make(GraphicKind::openingTitle, 1);
    g.points = {{0.5, 0.5}};
    ImageMaterial m;
    m.png = Blob({1});
    m.width = w;
    m.height = h;
    m.keys = std::move(keys);
    m.autoKeyframe = tracking;
    g.imageMaterial = m;
    return g;
}

// The text counterpart of image(): the same keys and tracking flag, held in timelineText instead
// of an image material.
Graphic text(std::vector<ImageTransformKey> keys = {}, bool tracking = false) {
    Graphic g = Graphic::make(GraphicKind::openingTitle, 1);
    g.points = {{0.5, 0.5}};
    g.text = "Text";
    g.timelineText = OverlayMotion{tracking, std::move(keys)};
    return g;
}

// Interpolated and shifted positions pick up rounding, so 0.2 + 0.1 need not equal 0.3 exactly.
void expectNear(Point a, Point b) {
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
}

// Time 1 is halfway between the keys at 0 and 2, so x is 0.2 + 0.6 / 2 = 0.5 and the size 1.5.
// Before the first key and after the last the nearest key holds. NaN counts as the start and
// infinity as the end.
TEST(ImageTransform, EvaluatesKeysAtATime) {
    const std::vector<ImageTransformKey> keys{key(0, {0.2, 0.5}, 1), key(2, {0.8, 0.5}, 2)};
    const struct {
        double t;
        Point centre;
        double size;
    } rows[] = {
        {1, {0.5, 0.5}, 1.5}, {-1, {0.2, 0.5}, 1},  {0, {0.2, 0.5}, 1},   {-0.0, {0.2, 0.5}, 1},
        {5, {0.8, 0.5}, 2},   {nan, {0.2, 0.5}, 1}, {inf, {0.8, 0.5}, 2},
    };
    for (const Graphic& g : {image(keys), text(keys)})
        for (const auto& row : rows) {
            const Graphic e = evaluatedImage(g, row.t);
            ASSERT_EQ(e.points.size(), 1u);
            expectNear(e.points[0], row.centre);
            EXPECT_NEAR(e.size, row.size, 1e-9) << row.t;
        }
}

TEST(ImageTransform, RotationFallsBackToTheGraphicsOwn) {
    Graphic g = image({key(0, {0.5, 0.5}, 1, 10), key(2, {0.5, 0.5}, 1)});
    g.rotation = 30;
    // The second key has no rotation, so it counts as the graphic's 30: halfway from 10 that gives
    // 20, and after the last key 30.
    EXPECT_DOUBLE_EQ(*evaluatedImage(g, 1).rotation, 20);
    EXPECT_DOUBLE_EQ(*evaluatedImage(g, 3).rotation, 30);
    EXPECT_DOUBLE_EQ(*evaluatedImage(g, 0).rotation, 10);
    // From 350 to −350 the plain numbers run the long way through 0.
    g = image({key(0, {0.5, 0.5}, 1, 350), key(2, {0.5, 0.5}, 1, -350)});
    EXPECT_DOUBLE_EQ(*evaluatedImage(g, 1).rotation, 0);
    // Without keys: the first point (or the centre) and the graphic's own size, one point.
    g = image();
    g.points = {{0.1, 0.2}, {0.3, 0.4}, {0.5, 0.6}};
    g.size = 0.7;
    // An overlay shows at one place, so the further points are dropped from the evaluated copy.
    EXPECT_EQ(evaluatedImage(g, 4).points, (std::vector<Point>{{0.1, 0.2}}));
    EXPECT_DOUBLE_EQ(evaluatedImage(g, 4).size, 0.7);
    g.points.clear();
    EXPECT_EQ(evaluatedImage(g, 4).points, (std::vector<Point>{{0.5, 0.5}}));
    // A plain title is not an overlay.
    Graphic title = Graphic::make(GraphicKind::openingTitle, 1);
    title.points = {{0.1, 0.1}, {0.2, 0.2}};
    EXPECT_EQ(evaluatedImage(title, 1), title);
}

TEST(ImageTransform, TrackingModeRecordsKeys) {
    const std::vector<ImageTransformKey> two{key(0, {0.2, 0.5}, 1, 0), key(2, {0.8, 0.5}, 2, 0)};
    const struct {
        double t;
        std::vector<double> times;
    } rows[] = {
        {2.0000005, {0, 2.0000005}}, // within a microsecond of the key at 2: replaced
        {2.00001, {0, 2, 2.00001}},
        {1, {0, 1, 2}},
        {-0.5, {0, 2}}, // a negative time records at 0
        {nan, {0, 2}},
    };
    // Each edit starts again from the two keys, so the rows do not build on one another. A NaN
    // time records at 0, as a negative one does, and replaces the key there.
    for (const Graphic& g : {image(two, true), text(two, true)})
        for (const auto& row : rows) {
            const Graphic edited = imageTransformEdited(g, {0.4, 0.4}, 1.5, row.t, std::nullopt);
            const auto motion = overlayMotion(edited);
            std::vector<double> times;
            for (const auto& k : motion->keys)
                times.push_back(k.time);
            EXPECT_EQ(times, row.times) << row.t;
            EXPECT_TRUE(motion->autoKeyframe);
            EXPECT_EQ(edited.points, g.points); // the static transform stays
        }
    // No keys yet: the static transform becomes the key at 0.
    Graphic g = image({}, true);
    g.points = {{0.3, 0.3}};
    const Graphic edited = imageTransformEdited(g, {0.6, 0.6}, 1, 1, std::nullopt);
    const auto& keys = edited.imageMaterial->keys;
    ASSERT_EQ(keys.size(), 2u);
    // The rotation is written as 0 although neither the graphic nor the edit gave one.
    EXPECT_EQ(keys[0], key(0, {0.3, 0.3}, 1, 0));
    EXPECT_EQ(keys[1], key(1, {0.6, 0.6}, 1, 0));
    EXPECT_EQ(edited.points, (std::vector<Point>{{0.3, 0.3}}));
}

TEST(ImageTransform, WithoutTrackingTheWholeMotionMoves) {
    const Graphic g = image({key(0, {0.2, 0.5}, 1), key(2, {0.8, 0.5}, 2)});
    // At time 1 the motion shows (0.5, 0.5) at size 1.5. Asking for (0.6, 0.5) at 3 is a shift of
    // 0.1 in x and a factor of 2, and both keys get that same shift and factor.
    const Graphic edited = imageTransformEdited(g, {0.6, 0.5}, 3, 1, std::nullopt);
    const auto& keys = edited.imageMaterial->keys;
    ASSERT_EQ(keys.size(), 2u);
    expectNear(keys[0].position, {0.3, 0.5});
    expectNear(keys[1].position, {0.9, 0.5});
    EXPECT_DOUBLE_EQ(keys[0].scale, 2);
    EXPECT_DOUBLE_EQ(keys[1].scale, 4);
    EXPECT_EQ(keys[0].rotation, 0.0); // always written
    // Unlike in tracking mode, the static transform takes the edited values as well.
    EXPECT_EQ(edited.points, (std::vector<Point>{{0.6, 0.5}}));
    EXPECT_DOUBLE_EQ(edited.size, 3);

    // Turning at a time turns every key by the same change; a text keeps its rotation field.
    Graphic turned = image({key(0, {0.5, 0.5}, 1, 10), key(2, {0.5, 0.5}, 1, 50)});
    // The change is 40 − 30 = 10 degrees, so 10 becomes 20 and 50 becomes 60.
    turned = imageTransformEdited(turned, {0.5, 0.5}, 1, 1, 40); // shown 30 there
    EXPECT_EQ(turned.imageMaterial->keys[0].rotation, 20.0);
    EXPECT_EQ(turned.imageMaterial->keys[1].rotation, 60.0);
    EXPECT_EQ(turned.rotation, 40.0);
    const Graphic moved = imageTransformEdited(text(), {0.2, 0.3}, 2, 0, 45);
    EXPECT_FALSE(moved.rotation.has_value());
    EXPECT_EQ(moved.points, (std::vector<Point>{{0.2, 0.3}}));
}

// Positions are held to −3…3, sizes to 0.2…4 and rotations to −360…360. A non-finite value keeps
// what the graphic had, each coordinate by itself: {nan, 0.7} keeps x at 0.3 and still takes y.
TEST(ImageTransform, EditedValuesAreLimitedAndNonFiniteOnesNotGiven) {
    Graphic g = image();
    g.points = {{0.3, 0.4}};
    g.size = 1.2;
    g.rotation = 15;
    const struct {
        Point p;
        double s;
        std::optional<double> r;
        Point centre;
        double size;
        double rotation;
    } rows[] = {
        {{0.5, 0.5}, 10, 400, {0.5, 0.5}, 4, 360},
        {{-5, 9}, 0.01, -400, {-3, 3}, 0.2, -360},
        {{nan, 0.7}, nan, nan, {0.3, 0.7}, 1.2, 15},
        {{inf, -inf}, inf, inf, {0.3, 0.4}, 1.2, 15},
    };
    for (const auto& row : rows) {
        const Graphic e = imageTransformEdited(g, row.p, row.s, 0, row.r);
        expectNear(e.points[0], row.centre);
        EXPECT_DOUBLE_EQ(e.size, row.size);
        EXPECT_DOUBLE_EQ(*e.rotation, row.rotation);
        // Tracking mode: the recorded key keeps the limits too, so the document stays valid.
        Graphic tracked = g;
        tracked.imageMaterial->autoKeyframe = true;
        EXPECT_TRUE(imageTransformEdited(tracked, row.p, row.s, 1, row.r).imageMaterial->valid());
    }
}

TEST(ImageTransform, RectanglesAndTurnedPoints) {
    Graphic g = image();
    // 1000 × 500 fits by its width: 1280 / 1000 = 1.28, so it is 640 high with 40 left above and
    // below.
    EXPECT_EQ(imageRect(g), QRectF(0, 40, 1280, 640));
    g.imageMaterial->cropLeft = 0.5;
    // Half the width cropped leaves 500 × 500, which now fits by height: 720 square, with (1280 −
    // 720) / 2 = 280 on the left.
    EXPECT_EQ(imageRect(g), QRectF(280, 0, 720, 720));
    g.size = 0.5;
    g.points = {{0.25, 0.25}};
    // The centre is 0.25 of each side, (320, 180), and half of 720 is 360, so the corner lies 180
    // left of and above it.
    EXPECT_EQ(imageRect(g), QRectF(320 - 180, 180 - 180, 360, 360));
    EXPECT_EQ(imageRect(Graphic::make(GraphicKind::openingTitle, 1)), QRectF());

    // A text is as wide as its text width times its size and at least one line high.
    Graphic t = text();
    t.size = 2;
    const QRectF box = imageRect(t);
    EXPECT_DOUBLE_EQ(box.width(), 800);
    EXPECT_GE(box.height(), 2 * 30 + 8);
    EXPECT_DOUBLE_EQ(box.center().x(), 640);

    Graphic turned = image();
    turned.rotation = 90;
    // Both points lie 100 units from the centre, measured in the 1280 × 720 space. As fractions
    // the offsets differ, so a turn worked out on the fractions would miss.
    const Point right{(640.0 + 100) / 1280, 0.5};
    const Point below{0.5, (360.0 + 100) / 720};
    expectNear(rotatedImagePoint(turned, right, false), below);
    // Passing true undoes the turn, taking a point on the turned picture back to the unturned one.
    expectNear(rotatedImagePoint(turned, below, true), right);
    EXPECT_EQ(rotatedImagePoint(text(), right, false), right);
}

TEST(OverlayAccess, PresentsBothKindsOfOverlay) {
    const OverlayMotion motion{true, {key(1, {0.5, 0.5}, 1)}};
    Graphic g = image();
    EXPECT_TRUE(hasTransformOverlay(g));
    setOverlayMotion(g, motion);
    EXPECT_EQ(overlayMotion(g), motion);
    EXPECT_TRUE(g.imageMaterial->autoKeyframe);
    // Clearing the motion of an image empties its keys and tracking flag but keeps the material,
    // since the picture is still there to show.
    setOverlayMotion(g, std::nullopt);
    ASSERT_TRUE(g.imageMaterial);
    EXPECT_TRUE(g.imageMaterial->keys.empty());
    EXPECT_FALSE(g.imageMaterial->autoKeyframe);

    Graphic t = text();
    setOverlayMotion(t, motion);
    EXPECT_EQ(t.timelineText, motion);
    setOverlayMotion(t, std::nullopt);
    // For a text the motion is what makes it an overlay, so without it the graphic is a plain
    // title again.
    EXPECT_FALSE(t.timelineText);
    EXPECT_FALSE(hasTransformOverlay(t));
}

} // namespace image_transform_test
} // namespace zb
