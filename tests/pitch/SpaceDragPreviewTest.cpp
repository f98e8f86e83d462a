// Dragging out an ellipse or rectangle space: the corners the store keeps while the mouse is down
// and the provisional space drawn from them, which leave the document and its history alone.

#include "canvas/CanvasTestSupport.h"

#include "materials/MaterialPreset.h"
#include "pitch/SpaceDragPreview.h"
#include "render/RendererGeometry.h"

#include <gtest/gtest.h>

#include <limits>

namespace zb {
namespace space_drag_preview_test {

using test::CanvasFixture;

// Drives the preview through a real store: the second clip chosen, the space tool taken up and the
// ellipse shape set, so a test changes only what it is about. previewSpaceDrag writes
// pendingPoints, and spaceDragPreview turns them into a provisional graphic.
struct SpaceDragPreviewTest : ::testing::Test {
    CanvasFixture f;
    EditorStore& s = *f.store;

    void SetUp() override {
        s.choose(1);
        s.setTool(GraphicKind::space);
        s.spaceShape = SpaceShape::ellipse;
    }
};

TEST_F(SpaceDragPreviewTest, KeepsTheTwoCornersClampedOnAFlatClip) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Point> before{{0.1, 0.1}, {0.2, 0.2}, {0.3, 0.1}};
    // Three old points cannot be mistaken for the two corners of a drag, so `before` shows that
    // the call left the list alone. Finite corners are clamped to −3…3 on each axis, so (9, −7)
    // becomes (3, −3). An infinite coordinate is not clamped to 3; it rejects the whole pointer,
    // even with a finite partner.
    const struct {
        const char* name;
        std::optional<GraphicKind> tool;
        SpaceShape shape;
        Point to;
        std::vector<Point> expected;
    } cases[] = {
        {"a rectangle", GraphicKind::space, SpaceShape::rectangle, {0.6, 0.7}, {{0.2, 0.3}, {0.6, 0.7}}},
        {"an ellipse far outside", GraphicKind::space, SpaceShape::ellipse, {9, -7}, {{0.2, 0.3}, {3, -3}}},
        {"the polygon shape", GraphicKind::space, SpaceShape::polygon, {0.6, 0.7}, before},
        {"another tool", GraphicKind::arrow, SpaceShape::ellipse, {0.6, 0.7}, before},
        {"no tool", std::nullopt, SpaceShape::ellipse, {0.6, 0.7}, before},
        {"an infinite pointer", GraphicKind::space, SpaceShape::ellipse, {inf, 0.5}, before},
        {"a pointer of no number", GraphicKind::space, SpaceShape::ellipse, {0.5, nan}, before},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.setTool(c.tool);
        s.spaceShape = c.shape;
        // Set last, so the old points are in place whatever choosing a tool does to them.
        s.pendingPoints = before;
        previewSpaceDrag(s, {0.2, 0.3}, c.to);
        EXPECT_EQ(s.pendingPoints, c.expected);
    }
}

TEST_F(SpaceDragPreviewTest, KeepsPitchPlanePointsOnAPerspectiveClip) {
    Segment& clip = f.clip(1);
    clip.perspective = true;
    // The sides are 0.4 apart at y = 0.4 and 0.8 apart at y = 0.9, closing by 0.08 per 0.1
    // upwards, which leaves no width at y = −0.1.
    clip.pitch = {{0.3, 0.4}, {0.7, 0.4}, {0.9, 0.9}, {0.1, 0.9}};
    const Point corner{0.5, 0.6};
    // The quad's sides meet at y = −0.1: just under that horizon the pitch plane runs far away.
    const Point beyond{0.5, -0.09};
    previewSpaceDrag(s, corner, beyond);
    ASSERT_EQ(s.pendingPoints.size(), 2u);
    const Point plane = Renderer::unproject(corner, clip.pitch, false);
    EXPECT_EQ(s.pendingPoints[0], plane);
    // Shows that unprojecting moves this corner; otherwise the check above would pass with raw
    // screen points too.
    EXPECT_NE(s.pendingPoints[0], corner);
    const Point& far = s.pendingPoints[1];
    EXPECT_TRUE(std::abs(far.x) <= 3 && std::abs(far.y) <= 3);
    // A coordinate exactly at the limit proves that the clamp acted, and not that the point was
    // near anyway.
    EXPECT_TRUE(std::abs(far.x) == 3 || std::abs(far.y) == 3);
}

TEST_F(SpaceDragPreviewTest, ThePreviewIsTheSpaceTheCornersWouldPlace) {
    const Project before = s.project;
    s.spaceShape = SpaceShape::rectangle;
    previewSpaceDrag(s, {0.2, 0.3}, {0.6, 0.7});
    const auto g = spaceDragPreview(s);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->kind, GraphicKind::space);
    EXPECT_EQ(g->points, s.pendingPoints);
    EXPECT_EQ(g->spaceShape, SpaceShape::rectangle);
    EXPECT_EQ(g->text, "ここにスペースが生まれる");
    EXPECT_EQ(g->size, 0.6);
    EXPECT_EQ(g->colorRGB, (RGB{1, 0, 0}));
    EXPECT_EQ(g->spaceFillRGB, (RGB{1, 0, 0}));
    EXPECT_EQ(g->spaceFillOpacity, 0.12);
    EXPECT_EQ(g->spaceStrokeOpacity, 0.45);
    EXPECT_EQ(g->spaceGlowEnabled, true);
    EXPECT_EQ(g->spaceGlowSpeed, 2.4);
    EXPECT_EQ(g->spaceGlowRGB, (RGB{1, 1, 0}));
    EXPECT_EQ(g->entranceEnabled, false);
    EXPECT_EQ(s.project, before);
    EXPECT_TRUE(s.undoStack.empty());

    // Only two corners make a preview, and only for the shapes that are dragged out.
    s.pendingPoints.push_back({0.9, 0.9});
    EXPECT_FALSE(spaceDragPreview(s));
    // Back to two good corners, so the polygon shape is the only reason left for the next refusal.
    s.pendingPoints.resize(2);
    s.spaceShape = SpaceShape::polygon;
    EXPECT_FALSE(spaceDragPreview(s));
    s.spaceShape = SpaceShape::ellipse;
    s.setTool(GraphicKind::arrow);
    // The points are set again after the tool, which leaves the arrow tool as the only reason for
    // there being no preview.
    s.pendingPoints = {{0.2, 0.3}, {0.6, 0.7}};
    EXPECT_FALSE(spaceDragPreview(s));
}

TEST_F(SpaceDragPreviewTest, APendingPresetGivesItsLookWithoutEntrance) {
    auto preset = std::make_shared<MaterialPreset>();
    preset->id = Uuid::random();
    preset->name = "Blue";
    Graphic look = Graphic::make(GraphicKind::space, 1);
    look.spaceFillRGB = RGB{0, 0, 1};
    // The preset asks for an entrance on purpose: the preview takes the blue fill from it but has
    // to turn the entrance off.
    look.entranceEnabled = true;
    preset->style = MaterialPreset::appearance(look);
    s.pendingMaterialPreset = preset;
    s.pendingMaterialPresetID = preset->id;
    previewSpaceDrag(s, {0.2, 0.3}, {0.6, 0.7});
    const auto g = spaceDragPreview(s);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->spaceFillRGB, (RGB{0, 0, 1}));
    EXPECT_EQ(g->entranceEnabled, false);
}

} // namespace space_drag_preview_test
} // namespace zb
