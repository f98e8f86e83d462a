// Overlays on the viewer: an image is hit inside its turned rectangle, shows four corners and a
// rotation handle turned with it (a text four upright corners), and drags of its body, a corner
// and the rotation handle move, scale and turn it at the playhead, one undo step each.

#include "canvas/CanvasDrag.h"
#include "canvas/CanvasTestSupport.h"
#include "materials/ImageTransform.h"
#include "viewer/GraphicInteraction.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zb {
namespace overlay_interaction_test {

Graphic image(double rotation = 0) {
    Graphic g = Graphic::make(GraphicKind::openingTitle, 1);
    g.points = {{0.5, 0.5}};
    g.size = 0.5;
    g.rotation = rotation;
    g.openingTitle = OpeningTitleSettings{};
    g.openingTitle->duration = 5;
    g.openingTitle->animationEnabled = false;
    ImageMaterial m;
    m.png = Blob({1});
    m.width = 1280;
    m.height = 720;
    g.imageMaterial = m;
    return g; // 640 × 360 canvas units about the centre
}

Point canvas(double x, double y) {
    return {x / 1280, y / 720};
}

void expectNear(Point a, Point b, double tolerance = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
}

TEST(OverlayInteraction, HitsTheTurnedRectangle) {
    const Segment clip;
    const QSizeF view(1280, 720);
    const struct {
        double rotation;
        Point at;
        bool hit;
    } rows[] = {
        {0, canvas(640 + 330, 360), true}, // within the 12-unit margin
        {0, canvas(640 + 333, 360), false},  {0, canvas(640, 360 + 190), true},
        {90, canvas(640, 360 + 330), true}, // turned: the long side runs down
        {90, canvas(640 + 330, 360), false}, {90, canvas(640 + 190, 360), true},
    };
    for (const auto& row : rows)
        EXPECT_EQ(GraphicInteraction::contains(row.at, image(row.rotation), clip, view), row.hit)
            << row.rotation << " " << row.at.x << "," << row.at.y;
}

TEST(OverlayInteraction, ImagesTurnTheirFiveHandlesTextsKeepFourUpright) {
    const Segment clip;
    const auto plain = GraphicInteraction::rawCanvasHandles(image(), clip);
    ASSERT_EQ(plain.size(), 5u);
    expectNear(plain[0], canvas(320, 180));
    expectNear(plain[2], canvas(960, 540));
    expectNear(plain[4], canvas(640 + 60, 360)); // min(0.35 × 640, 60) right of the centre
    const auto turned = GraphicInteraction::rawCanvasHandles(image(90), clip);
    expectNear(turned[0], canvas(640 + 180, 360 - 320));
    expectNear(turned[4], canvas(640, 360 + 60));

    Graphic text = Graphic::make(GraphicKind::openingTitle, 1);
    text.points = {{0.5, 0.5}};
    text.rotation = 45;
    text.timelineText = OverlayMotion{};
    const auto corners = GraphicInteraction::rawCanvasHandles(text, clip);
    ASSERT_EQ(corners.size(), 4u);
    const QRectF box = imageRect(text);
    expectNear(corners[0], canvas(box.left(), box.top()));
    expectNear(corners[2], canvas(box.right(), box.bottom()));
}

struct OverlayDragTest : ::testing::Test {
    test::CanvasFixture f;
    void SetUp() override {
        f.store->canvasServices = CanvasServices::standard();
        // The image on the video clip (the second, from 5 s), selected, the playhead 1 s in.
        f.clip(1).graphics.push_back(image());
        f.store->seekGlobal(6);
        f.store->setSelectedGraphic(f.clip(1).graphics.back().id);
        f.store->undoStack.clear();
    }
    void drag(Point from, Point to) {
        beginGraphicDrag(*f.store, from, QSizeF(1280, 720), std::nullopt, false);
        updateGraphicDrag(*f.store, {(from.x + to.x) / 2, (from.y + to.y) / 2});
        updateGraphicDrag(*f.store, to);
        endGraphicDrag(*f.store);
    }
    Graphic stored() const { return f.store->project.segments[1].graphics.back(); }
};

TEST_F(OverlayDragTest, TurnsScalesAndMovesAtThePlayhead) {
    drag(canvas(700, 360), canvas(640, 420)); // the rotation handle a quarter turn clockwise
    EXPECT_NEAR(stored().rotation.value_or(0), 90, 1e-6);
    EXPECT_EQ(f.undoSteps(), 1u);

    const auto corner = GraphicInteraction::rawCanvasHandles(stored(), f.clip(1))[2];
    drag(corner, {0.5 + (corner.x - 0.5) * 2, 0.5 + (corner.y - 0.5) * 2});
    EXPECT_NEAR(stored().size, 1, 1e-9);
    EXPECT_NEAR(stored().rotation.value_or(0), 90, 1e-6);

    drag(canvas(640, 360), canvas(740, 400));
    expectNear(stored().points[0], canvas(740, 400));
    EXPECT_EQ(f.undoSteps(), 3u);

    // Tracking mode: the move becomes a key at the playhead, 1 s into the image.
    f.store->editGraphic([](Graphic& g) { g.imageMaterial->autoKeyframe = true; });
    drag(canvas(740, 400), canvas(640, 360));
    const Graphic keyed = stored();
    const auto& keys = keyed.imageMaterial->keys;
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_DOUBLE_EQ(keys[1].time, 1);
    expectNear(keys[1].position, canvas(640, 360));
    expectNear(stored().points[0], canvas(740, 400));
}

} // namespace overlay_interaction_test
} // namespace zb
