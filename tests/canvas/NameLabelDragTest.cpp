// A name's label shown turned or moved in from the picture's edge is dragged on from where it
// shows: the first movement of the pointer does not make it jump back to its default place.

#include "canvas/CanvasDrag.h"
#include "canvas/CanvasTestSupport.h"
#include "render/NameCallout.h"

#include <gtest/gtest.h>

namespace zb {
namespace name_label_drag_test {

TEST(NameLabelDrag, TheLabelMovesOnFromWhereItShows) {
    test::CanvasFixture f;
    f.store->canvasServices = CanvasServices::standard();
    Graphic name = Graphic::make(GraphicKind::name, 1);
    name.points = {{0.95, 0.6}};
    name.text = "Kaito Yamada";
    name.nameStyle = NameStyle::callout;
    f.clip(0).graphics.push_back(name);
    f.store->setSelected(0);
    f.store->setSelectedGraphic(name.id);
    f.store->undoStack.clear();

    const Point shown = NameCalloutGeometry::shownOffset(name, f.clip(0));
    ASSERT_LT(shown.x, 0) << "at the right edge the label shows to the left of the player";
    const Point label{0.95 + shown.x, 0.6 + shown.y};
    beginGraphicDrag(*f.store, label, QSizeF(1280, 720), std::nullopt, false);
    updateGraphicDrag(*f.store, {label.x - 0.05, label.y});
    endGraphicDrag(*f.store);

    const Graphic& dragged = f.clip(0).graphics.back();
    ASSERT_TRUE(dragged.nameOffset.has_value());
    EXPECT_NEAR(dragged.nameOffset->x, shown.x - 0.05, 1e-9);
    EXPECT_NEAR(dragged.nameOffset->y, shown.y, 1e-9);
    EXPECT_EQ(f.undoSteps(), 1u);
}

} // namespace name_label_drag_test
} // namespace zb
