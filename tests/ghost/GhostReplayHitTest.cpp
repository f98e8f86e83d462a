// A click on a ghost replay shown on a freeze: the player himself, or one of the after-images
// around him as they are drawn there.

#include "ghost/GhostReplayRenderer.h"
#include "repair/StoredPng.h"
#include "viewer/GraphicInteraction.h"

#include "support/TimelineFixtures.h"

#include <gtest/gtest.h>

namespace zb {
namespace ghost_replay_hit_test {

TEST(GhostReplayHit, OnAFreezeTheAfterImagesAreHitWhereTheyAreDrawn) {
    // The player stands at (0.8, 0.7) at the freeze frame 16; his pose of frame 0 is drawn with
    // its foot at (0.3, 0.7), 40 × 80 canvas points above it.
    Graphic g =
        test::trackedGraphic(GraphicKind::ghostReplay, test::straightTrack(0, {0.8, 0.7}, 30, {0.8, 0.7}));
    QImage sprite(8, 16, QImage::Format_ARGB32_Premultiplied);
    sprite.fill(Qt::red);
    GhostReplayData data;
    data.samples = {{.frame = 0,
                     .foot = {0.3, 0.7},
                     .rect = {{0.3 - 20.0 / 1280, 0.7 - 80.0 / 720}, {0.3 + 20.0 / 1280, 0.7}},
                     .png = *StoredPng::encode(sprite)}};
    data.camera = {{.frame = 0, .values = GhostReplayTransform::identity().values},
                   {.frame = 30, .values = GhostReplayTransform::identity().values}};
    data.sampleStepFrames = 15;
    data.fps = 30;
    data.frozenFrame = 16;
    g.ghostReplayData = data;
    ASSERT_EQ(GhostReplayRenderer::poses(g, 16, 30, 1).size(), 1u);
    const Segment freeze = test::freezeClip(test::medium(30), 16, 5);
    const QSizeF view(1280, 720);
    const struct {
        Point click;
        bool hit;
    } cases[] = {
        {{0.8, 0.7}, true},                 // the player
        {{0.3, 0.65}, true},                // inside the after-image
        {{0.3 + 22.0 / 1280, 0.65}, true},  // within the 3-point margin
        {{0.3 + 24.0 / 1280, 0.65}, false}, // beyond it
        {{0.3, 0.7 - 85.0 / 720}, false},   // above the head
        {{0.55, 0.65}, false},              // between them
    };
    for (const auto& c : cases)
        EXPECT_EQ(GraphicInteraction::contains(c.click, g, freeze, view), c.hit)
            << c.click.x << ", " << c.click.y;
}

} // namespace ghost_replay_hit_test
} // namespace zb
