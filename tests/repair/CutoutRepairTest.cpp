/*
 * Checks hand-painted cutout corrections in three stages: strokes drawn onto pixels, the crop box
 * enlarged together with what is stored relative to it, and an edited material committed to the
 * editor store as one undo step. The pixel tests paint on a flat blue cutout over a flat red
 * source, so the colour and alpha at a probe tell which image a pixel came from. The geometry
 * tests build a material from a box in 1280 × 720 canvas units and read the result back in the
 * same units. The store tests start from a clip with one selected material and an open cutout
 * editor. The last test requires the player preparation key to differ after each edit it lists.
 */
#include "canvas/CanvasTestSupport.h"
#include "support/LanguageScope.h"

#include "repair/CutoutRepair.h"
#include "repair/CutoutRepairEditing.h"
#include "repair/StoredPng.h"
#include "store/PreviewSeams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zb {
namespace cutout_repair_test {

using Mode = ProtectionStroke::Mode;

// The constructor leaves the pixels uninitialised; the fill is what gives them defined values.
QImage filled(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

int alphaAt(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y));
}

// A 320-pixel-wide source: a width of 40 is a brush 40 pixels across.
const QImage source = filled(320, 200, QColor(200, 0, 0));
// As large as the source, so no scaling is involved and pixels away from a stroke can be compared
// exactly.
const QImage automatic = filled(320, 200, QColor(0, 0, 200));

TEST(CutoutRepair, NoStrokesOrEmptyStrokesLeaveTheAutomaticCutout) {
    // An equal cache key means the result still shares the input's pixel data, so nothing was
    // copied or redrawn. A stroke without points, below, only has to leave the pixels alone.
    EXPECT_EQ(CutoutRepair::apply(automatic, source, {}).cacheKey(), automatic.cacheKey());
    const QImage out = CutoutRepair::apply(automatic, source, {{{}, 40, Mode::erase}});
    EXPECT_EQ(out.pixel(160, 100), automatic.pixel(160, 100));
}

TEST(CutoutRepair, AOnePointStrokeIsADiscOfTheBrushWidth) {
    const QImage erased = CutoutRepair::apply(automatic, source, {{{{0.5, 0.5}}, 40, Mode::erase}});
    // The last probe tells a disc from a square: the centre of pixel (175, 115) is 15.5 from the
    // middle both ways, inside a 40-pixel square, but hypot(15.5, 15.5) is about 21.9, outside the
    // radius of 20.
    struct Probe {
        int x, y, alpha;
    };
    // Centre (160, 100), radius 20.
    for (const Probe p : {Probe{160, 100, 0}, Probe{177, 100, 0}, Probe{160, 83, 0}, Probe{183, 100, 255},
                          Probe{160, 124, 255}, Probe{175, 115, 255}})
        EXPECT_EQ(alphaAt(erased, p.x, p.y), p.alpha) << p.x << "," << p.y;
    // Restoring puts the source's pixel back inside the disc; 30 pixels out the automatic cutout
    // shows unchanged.
    const QImage restored = CutoutRepair::apply(automatic, source, {{{{0.5, 0.5}}, 40, Mode::restore}});
    EXPECT_EQ(restored.pixel(160, 100), source.pixel(160, 100));
    EXPECT_EQ(restored.pixel(190, 100), automatic.pixel(190, 100));
}

TEST(CutoutRepair, LaterStrokesDrawOverEarlierOnes) {
    // The erase runs across from (128, 100) to (192, 100), the restore down from (160, 60) to
    // (160, 140), so they cross at (160, 100). With a radius of 15, the probe at x = 135 is
    // reached by the erase alone and the one at y = 65 by the restore alone.
    const ProtectionStroke erase{{{0.4, 0.5}, {0.6, 0.5}}, 30, Mode::erase};
    const ProtectionStroke restore{{{0.5, 0.3}, {0.5, 0.7}}, 30, Mode::restore};
    const QImage eraseThenRestore = CutoutRepair::apply(automatic, source, {erase, restore});
    const QImage restoreThenErase = CutoutRepair::apply(automatic, source, {restore, erase});
    EXPECT_EQ(eraseThenRestore.pixel(160, 100), source.pixel(160, 100));
    EXPECT_EQ(alphaAt(restoreThenErase, 160, 100), 0);
    // Outside the overlap each stroke keeps its own effect.
    EXPECT_EQ(alphaAt(eraseThenRestore, 135, 100), 0);
    EXPECT_EQ(restoreThenErase.pixel(160, 65), source.pixel(160, 65));
}

// How far pixel centre (x, y) lies from the stroke's polyline, in pixels: a stroked outline with
// round caps and joins holds exactly the points nearer than half the brush width.
double distanceToStroke(const ProtectionStroke& stroke, int w, int h, double x, double y) {
    // Stays infinite for a stroke without points, so no pixel counts as covered by it.
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < stroke.points.size(); ++i) {
        // The last point is paired with itself, which makes a segment of no length there. That is
        // what gives a one-point stroke a distance at all.
        const std::size_t j = i + 1 < stroke.points.size() ? i + 1 : i;
        const double ax = stroke.points[i].x * w, ay = stroke.points[i].y * h;
        const double bx = stroke.points[j].x * w, by = stroke.points[j].y * h;
        const double lengthSquared = (bx - ax) * (bx - ax) + (by - ay) * (by - ay);
        // Position of the nearest point along the segment, 0 at its start and 1 at its end.
        // Clamping makes the ends round: on a segment from x = 0 to 10, a point at x = 13 gives
        // 1.3, clamped to 1, a distance of 3. A segment of no length takes 0, which avoids
        // dividing zero by zero.
        const double t =
            lengthSquared > 0
                ? std::clamp(((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / lengthSquared, 0.0, 1.0)
                : 0;
        best = std::min(best, std::hypot(x - ax - t * (bx - ax), y - ay - t * (by - ay)));
    }
    return best;
}

TEST(CutoutRepair, AStrokeErasesItsRoundCappedOutlineAndNothingElse) {
    const std::vector<ProtectionStroke> strokes{
        // A sharp turn (round join), a point repeated, and ends reaching past the crop.
        {{{0.1, 0.2}, {0.5, 0.8}, {0.5, 0.8}, {0.9, 0.2}}, 24, Mode::erase},
        {{{-0.2, 0.5}, {0.5, 0.45}, {1.3, 0.55}}, 9, Mode::erase},
        // A loop crossing itself, points closer than a pixel, a thin brush.
        {{{0.3, 0.3}, {0.7, 0.7}, {0.7, 0.3}, {0.3, 0.7}, {0.301, 0.701}, {0.302, 0.702}}, 3, Mode::erase},
    };
    for (const ProtectionStroke& stroke : strokes) {
        const QImage out = CutoutRepair::apply(automatic, source, {stroke});
        // Stroke widths are given for a picture 320 pixels wide, so they scale with the source: 24
        // / 320 × 320 / 2 is a radius of 12.
        const double radius = stroke.width / 320 * source.width() / 2;
        // Counted rather than asserted per pixel, so a bad outline gives one failure and not up to
        // 64,000.
        int wrong = 0;
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x) {
                // Only the pixel or so of antialiased edge may be partly erased.
                const double d = distanceToStroke(stroke, out.width(), out.height(), x + 0.5, y + 0.5);
                const int left = alphaAt(out, x, y);
                // For a radius of 12, pixels nearer than 11 must be fully erased and those beyond
                // 13 untouched; between the two, any alpha passes.
                if ((d < radius - 1 && left != 0) || (d > radius + 1 && left != 255)) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "stroke of width " << stroke.width;
    }
}

TEST(CutoutRepair, AnAutomaticCutoutOfAnotherSizeIsScaledToTheSource) {
    // Transparent on the left half and opaque on the right. Scaled ten times, the border falls at
    // column 160, far enough from the probes at 100 and 250 that smoothing there does not matter.
    // The dot painted at (32, 20) is away from both as well.
    QImage small = filled(32, 20, Qt::transparent);
    for (int x = 16; x < 32; ++x)
        for (int y = 0; y < 20; ++y)
            small.setPixel(x, y, qRgba(0, 0, 200, 255));
    const QImage out = CutoutRepair::apply(small, source, {{{{0.1, 0.1}}, 2, Mode::erase}});
    EXPECT_EQ(out.size(), source.size());
    EXPECT_EQ(alphaAt(out, 100, 100), 0);
    EXPECT_EQ(alphaAt(out, 250, 100), 255);
}

Graphic mover(QRectF box) {
    Graphic g = Graphic::newMaterial(GraphicKind::playerMove);
    // Points are stored as fractions of the canvas: the top left corner, the bottom right corner,
    // then the box's centre, which the expansion test follows as part of the route.
    g.points = {{box.left() / 1280, box.top() / 720},
                {box.right() / 1280, box.bottom() / 720},
                {box.center().x() / 1280, box.center().y() / 720}};
    return g;
}

// Undoes the scaling in mover from the two corners only, so a moved third point cannot affect the
// box.
QRectF boxOf(const Graphic& g) {
    return QRectF(QPointF(g.points[0].x * 1280, g.points[0].y * 720),
                  QPointF(g.points[1].x * 1280, g.points[1].y * 720));
}

TEST(CutoutRepair, ExpansionGrowsWithinTheLimitAndMovesTheRouteByTheCentreShift) {
    const QRectF canvas(0, 0, 1280, 720);
    struct Case {
        QRectF box;
        QRectF grown;
        QPointF shift;
    };
    // A 60 × 100 box gains 16 units left and right and 20 above and below, each side cut off at
    // the canvas. In the second case only 10 fit on the left: the width is 10 + 60 + 16 = 86, and
    // the centre goes from 40 to 43, a shift of 3.
    const Case cases[] = {
        {{600, 300, 60, 100}, {584, 280, 92, 140}, {0, 0}},
        {{10, 300, 60, 100}, {0, 280, 86, 140}, {3, 0}},     // left edge: 10 of 16
        {{1210, 10, 60, 100}, {1194, 0, 86, 130}, {-3, 5}}, // right and top edges
        {{0, 0, 1280, 720}, {0, 0, 1280, 720}, {0, 0}},      // the whole canvas already
    };
    for (const Case& c : cases) {
        Graphic g = mover(c.box);
        g.moveWaypoints = std::vector<Point>{{0.2, 0.2}};
        const Graphic e = CutoutRepair::expanded(g, canvas);
        const QRectF grown = boxOf(e);
        EXPECT_NEAR(grown.left(), c.grown.left(), 1e-6);
        EXPECT_NEAR(grown.top(), c.grown.top(), 1e-6);
        EXPECT_NEAR(grown.width(), c.grown.width(), 1e-6);
        EXPECT_NEAR(grown.height(), c.grown.height(), 1e-6);
        EXPECT_NEAR((e.points[2].x - g.points[2].x) * 1280, c.shift.x(), 1e-6);
        EXPECT_NEAR((e.points[2].y - g.points[2].y) * 720, c.shift.y(), 1e-6);
        // Waypoints have to move by the same shift as the third point, or the route would change
        // shape.
        EXPECT_NEAR(((*e.moveWaypoints)[0].x - 0.2) * 1280, c.shift.x(), 1e-6);
    }
    // Repeated: 32 × 40 more each time until the limit stops it.
    Graphic g = mover({600, 300, 60, 100});
    // After six steps the box spans 504 to 756, still within 500 to 800, so each step here adds
    // the full 32.
    const QRectF limit(500, 0, 300, 720);
    std::vector<double> widths;
    for (int i = 0; i < 6; ++i) {
        g = CutoutRepair::expanded(g, limit);
        // Rounded to a millionth so that the widths can be compared exactly as a vector.
        widths.push_back(std::round(boxOf(g).width() * 1e6) / 1e6);
    }
    EXPECT_EQ(widths, (std::vector<double>{92, 124, 156, 188, 220, 252}));
    EXPECT_NEAR(boxOf(g).height(), 100 + 6 * 40, 1e-6);
}

TEST(CutoutRepair, StrokesStayOnTheSamePictureContent) {
    Graphic g = mover({600, 300, 60, 100});
    // Stroke points are fractions of the box, so (0.5, 0.25) in this one is canvas point (630,
    // 325).
    g.cutoutStrokes = std::vector<ProtectionStroke>{{{{0, 0}, {1, 1}, {0.5, 0.25}}, 10, Mode::restore}};
    const Graphic e = CutoutRepair::expanded(g, {0, 0, 1280, 720});
    const auto& points = (*e.cutoutStrokes)[0].points;
    const QRectF grown = boxOf(e);
    const QPointF expected[] = {{600, 300}, {660, 400}, {630, 325}};
    for (std::size_t i = 0; i < 3; ++i) {
        // Even the strokes on the old corners end up strictly inside, as the box grew on all
        // sides: the left one goes from 0 to 16 / 92, about 0.17.
        EXPECT_GT(points[i].x, 0);
        EXPECT_LT(points[i].x, 1);
        EXPECT_NEAR(grown.left() + points[i].x * grown.width(), expected[i].x(), 1e-6);
        EXPECT_NEAR(grown.top() + points[i].y * grown.height(), expected[i].y(), 1e-6);
    }
    // The brush width is relative to the box's width, so it shrinks as the box grows, from 10 to
    // about 6.52, and covers the same canvas distance.
    EXPECT_NEAR((*e.cutoutStrokes)[0].width, 10 * 60 / grown.width(), 1e-9);
}

TEST(CutoutRepair, TheStoredCutoutIsWidenedOnTheSameContent) {
    Graphic g = mover({600, 300, 60, 100});
    g.playerCutoutPNG = StoredPng::encode(filled(120, 200, QColor(0, 200, 0)));
    const Graphic e = CutoutRepair::expanded(g, {0, 0, 1280, 720});
    const auto image = StoredPng::decode(*e.playerCutoutPNG);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(184, 280)); // 92 × 140 units at 2 px a unit
    // The added margin is 32 pixels at the sides and 40 above and below, so (10, 10) lies in it
    // and must be transparent, while (92, 140) is the middle of the old picture.
    EXPECT_EQ(qAlpha(image->pixel(10, 10)), 0);
    EXPECT_EQ(qAlpha(image->pixel(92, 140)), 255);
}

// A box of no size, or one in the letterbox bars, used to write infinite points.
TEST(CutoutRepair, ABoxWithoutPictureIsNotExpanded) {
    const QRectF picture(160, 0, 960, 720); // a 4:3 frame between bars
    const Graphic cases[] = {
        mover({600, 300, 0, 100}),
        mover({600, 300, 60, 0}),
        mover({20, 300, 60, 100}), // in the left bar
        mover({1200, 300, 60, 100}),
    };
    for (const Graphic& g : cases) {
        // The two functions must agree: a box with a refusal comes back equal in every compared
        // field.
        EXPECT_EQ(CutoutRepair::expansionRefusal(g, picture), "切り抜き範囲が映像外です。");
        EXPECT_EQ(CutoutRepair::expanded(g, picture), g);
    }
    // The same size of box inside the picture is accepted, so the refusals above come from size or
    // position.
    EXPECT_EQ(CutoutRepair::expansionRefusal(mover({600, 300, 60, 100}), picture), std::nullopt);
}

// The cut-out keeps its pixels per canvas unit when widened: a tiny box holding a wide stored
// cut-out (from a shared project) would ask for hundreds of megabytes or more at once.
TEST(CutoutRepair, ACutoutThatWouldGrowBeyondTheImageLimitsIsNotExpanded) {
    const std::string tooLarge = "切り抜き画像が大きくなりすぎるため、範囲を広げられません。";
    // The second and third cases bracket the limit. Pixels per unit are the stored width over the
    // box width: 1800 / 60 = 30, so the grown 92 × 140 box needs 2,760 × 4,200 pixels at 4 bytes
    // each.
    struct Case {
        const char* name;
        QRectF box;
        int storedWidth;
        std::optional<std::string> refusal;
    } cases[] = {
        {"2 pixels a unit: 184 × 280", {600, 300, 60, 100}, 120, std::nullopt},
        {"30 pixels a unit: 2,760 × 4,200, 46 MB", {600, 300, 60, 100}, 1800, std::nullopt},
        {"40 pixels a unit: 3,680 × 5,600, 82 MB", {600, 300, 60, 100}, 2400, tooLarge},
        {"a box of a hundredth of a unit, 1,000 pixels wide", {600, 300, 0.01, 100}, 1000, tooLarge},
    };
    for (const Case& c : cases) {
        Graphic g = mover(c.box);
        // One row is enough, because the expected sizes apply the width's pixels per unit to the
        // height too.
        g.playerCutoutPNG = StoredPng::encode(filled(c.storedWidth, 1, QColor(0, 200, 0)));
        EXPECT_EQ(CutoutRepair::expansionRefusal(g, {0, 0, 1280, 720}), c.refusal) << c.name;
        if (c.refusal) {
            EXPECT_EQ(CutoutRepair::expanded(g, {0, 0, 1280, 720}), g) << c.name;
        }
    }
}

struct ApplyCutoutRepairTest : ::testing::Test {
    test::CanvasFixture f;
    // Bound to the fixture's store, so it must stay declared after f: members are initialised in
    // declaration order.
    EditorStore& s = *f.store;
    // The material as first put in the clip, same id included; tests edit copies of it and compare
    // against it.
    Graphic stored;

    void SetUp() override {
        stored = mover({600, 300, 60, 100});
        f.clip().graphics.push_back(stored);
        s.setSelected(0);
        s.setSelectedGraphic(stored.id);
        s.cutoutEditorInstalled = true;
        s.setCutoutEditing(true);
        // Drops whatever the setup calls may have recorded, so the tests count undo steps from
        // zero.
        s.undoStack.clear();
    }
};

TEST_F(ApplyCutoutRepairTest, AnEditedCopyIsOneUndoStepAndAnEqualCopyNone) {
    // The status texts are compared literally, so the language is pinned for the length of the
    // test.
    const test::LanguageScope english(DisplayLanguage::en);
    applyCutoutRepair(s, stored, f.clip().id);
    EXPECT_EQ(f.undoSteps(), 0u);
    EXPECT_FALSE(s.cutoutEditing());
    EXPECT_EQ(s.status, "Cutout corrections applied");

    Graphic edited = stored;
    edited.cutoutStrokes = std::vector<ProtectionStroke>{{{{0.5, 0.5}}, 14, Mode::erase}};
    // Opened again because the first apply closed the editor.
    s.setCutoutEditing(true);
    applyCutoutRepair(s, edited, f.clip().id);
    EXPECT_EQ(f.undoSteps(), 1u);
    EXPECT_EQ(f.clip().graphics[0], edited);
    s.undo();
    EXPECT_EQ(f.clip().graphics[0], stored);

    Graphic erase = stored;
    erase.kind = GraphicKind::playerErase;
    // Written straight into the clip, so the copy applied next equals what is stored and only the
    // wording for this kind is under test.
    f.clip().graphics[0] = erase;
    applyCutoutRepair(s, erase, f.clip().id);
    EXPECT_EQ(s.status, "Updated the erased area");
}

TEST_F(ApplyCutoutRepairTest, AGoneClipOrMaterialWritesNothingButSaysSo) {
    const test::LanguageScope english(DisplayLanguage::en);
    Graphic edited = stored;
    edited.cutoutStrokes = std::vector<ProtectionStroke>{{{{0.5, 0.5}}, 14, Mode::erase}};
    // A random id matches no clip. The editor must still close, and the status must say that the
    // edit was lost.
    applyCutoutRepair(s, edited, Uuid::random());
    EXPECT_EQ(f.undoSteps(), 0u);
    EXPECT_EQ(f.clip().graphics[0], stored);
    EXPECT_FALSE(s.cutoutEditing());
    EXPECT_EQ(s.status, "The cutout corrections were not applied: the clip or material is gone");

    f.clip().graphics.clear();
    // Cleared so that the check below can only be met by a message from the second call.
    s.status.clear();
    applyCutoutRepair(s, edited, f.clip().id);
    // The missing material must not be put back by applying its edited copy.
    EXPECT_TRUE(f.clip().graphics.empty());
    EXPECT_EQ(f.undoSteps(), 0u);
    EXPECT_FALSE(s.status.empty());
}

TEST(PlayerPreparationKey, ChangesWithEveryInputOfARepair) {
    const Graphic g = mover({600, 300, 60, 100});
    const std::string key = playerPreparationKey({g});
    EXPECT_EQ(playerPreparationKey({g}), key);
    Graphic text = Graphic::newMaterial(GraphicKind::text);
    // Text materials add nothing to the key, and a list holding only text gives an empty one.
    EXPECT_EQ(playerPreparationKey({g, text}), key);
    EXPECT_EQ(playerPreparationKey({text}), "");

    // Each edit is applied to a fresh copy of g, so a key that ignores one input fails on its own,
    // and the printed index tells which.
    std::vector<std::function<void(Graphic&)>> edits{
        [](Graphic& m) {
            m.cutoutStrokes = std::vector<ProtectionStroke>{{{{0.5, 0.5}}, 14, Mode::erase}};
        },
        [](Graphic& m) { m.points[0].x += 0.01; },
        [](Graphic& m) {
            m.playerSeed = Point{0.5, 0.5};
        },
        [](Graphic& m) {
            m.groundRGB = RGB{0.1, 0.5, 0.1};
        },
        [](Graphic& m) { m.keyTolerance = 0.2; },
        [](Graphic& m) {
            // Three bytes that are no PNG will do, since only the keys are compared.
            m.playerCutoutPNG = Blob({1, 2, 3});
        },
        [](Graphic& m) { m.eraseOriginal = true; },
        [](Graphic& m) {
            m.repairSource = Point{0.2, 0.2};
        },
    };
    for (std::size_t i = 0; i < edits.size(); ++i) {
        Graphic changed = g;
        edits[i](changed);
        EXPECT_NE(playerPreparationKey({changed}), key) << i;
    }
    // A second stroke changes it again.
    Graphic one = g;
    one.cutoutStrokes = std::vector<ProtectionStroke>{{{{0.5, 0.5}}, 14, Mode::erase}};
    Graphic two = one;
    // The key has to cover the whole list: both materials have strokes, and the first stroke is
    // the same.
    two.cutoutStrokes->push_back({{{0.4, 0.4}}, 14, Mode::restore});
    EXPECT_NE(playerPreparationKey({two}), playerPreparationKey({one}));
}

} // namespace cutout_repair_test
} // namespace zb
