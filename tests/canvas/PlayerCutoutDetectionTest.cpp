/*
 * Drives the click-to-detect path from an armed tool to the finished graphic. A click marks the
 * store as detecting and queues a job; runWorker then runs the queued jobs and delivers their
 * results through the event loop, so a test can look at the state before and after. A replaced
 * cutout service returns a fixed box around the click, which keeps the outcome independent of
 * image content. The tests cover success, stale requests, failure, unavailable frames and where
 * the playhead ends up.
 */
#include "CanvasTestSupport.h"

#include "canvas/CanvasClick.h"
#include "canvas/CanvasTools.h"
#include "render/RenderError.h"

#include <gtest/gtest.h>

namespace zb {
namespace player_cutout_detection_test {

using test::CanvasFixture;

// The generated medium has no file: detection cuts from the published preview image, here
// through a fake cut-out that returns a box around the click.
struct PlayerCutoutDetectionTest : ::testing::Test {
    CanvasFixture f{5};
    EditorStore& s = *f.store;
    int cutouts = 0;

    void SetUp() override {
        // Replaces the plain geometry service that CanvasFixture installed. The third point is the
        // click itself, which lets the tests tell from points[2] which click a graphic came from.
        // The kind is fixed to playerMove whatever tool is armed.
        s.canvasServices.cutout = [this](const QImage& image, Point p, std::optional<RGB>, double) {
            ++cutouts;
            EXPECT_FALSE(image.isNull());
            Graphic g;
            g.id = Uuid::random();
            g.kind = GraphicKind::playerMove;
            g.points = {{p.x - 0.05, p.y - 0.1}, {p.x + 0.05, p.y + 0.1}, p};
            return g;
        };
    }
};

TEST_F(PlayerCutoutDetectionTest, TheClickedPlayerIsAddedInTheBackground) {
    activate(s, GraphicKind::playerGlow);
    canvasClick(s, {0.5, 0.5});
    EXPECT_TRUE(s.detectingPlayer);
    EXPECT_EQ(s.status, "クリックした選手を認識しています…");
    EXPECT_TRUE(f.clip().graphics.empty()); // nothing until the worker ran
    // If this click were taken, the service would run twice and points[2].x could be 0.2; the
    // checks below expect one call and 0.5.
    canvasClick(s, {0.2, 0.2});             // ignored while detecting
    f.runWorker();
    ASSERT_EQ(f.clip().graphics.size(), 1u);
    const Graphic& glow = f.clip().graphics[0];
    // The service returned playerMove, so the kind comes from the armed tool, not from the
    // cut-out.
    EXPECT_EQ(glow.kind, GraphicKind::playerGlow);
    EXPECT_NEAR(glow.points[2].x, 0.5, 1e-9);
    EXPECT_EQ(glow.colorRGB, (RGB{0.2, 0.65, 1.0}));
    EXPECT_EQ(cutouts, 1);
    EXPECT_FALSE(s.detectingPlayer);
    EXPECT_FALSE(s.tool());
    EXPECT_EQ(f.undoSteps(), 1u);
    EXPECT_DOUBLE_EQ(s.localTime, 0.7);
    EXPECT_EQ(s.status, "輪郭発光を追加しました • 右側の「輪郭を手直し」で補正できます");
}

TEST_F(PlayerCutoutDetectionTest, ReArmingDropsTheFirstResultAndSwitchingDropsAll) {
    s.cutoutEditorInstalled = true;
    activate(s, GraphicKind::playerMove);
    canvasClick(s, {0.3, 0.5});
    activate(s, GraphicKind::playerMove); // the first request is stale now
    canvasClick(s, {0.6, 0.5});
    // Both queued requests are worked off here, but only the second may add a graphic: x is 0.6,
    // not 0.3.
    f.runWorker();
    ASSERT_EQ(f.clip().graphics.size(), 1u);
    EXPECT_NEAR(f.clip().graphics[0].points[2].x, 0.6, 1e-9);
    EXPECT_TRUE(s.cutoutEditing());

    activate(s, GraphicKind::playerErase);
    canvasClick(s, {0.3, 0.5});
    // Switching to a tool of another sort ends the detection at once. The queued job still runs
    // afterwards, and its result must add neither a graphic nor an undo step.
    activate(s, GraphicKind::arrow);
    EXPECT_FALSE(s.detectingPlayer);
    f.runWorker();
    EXPECT_EQ(f.clip().graphics.size(), 1u);
    EXPECT_EQ(f.undoSteps(), 1u);
}

// The cut-out editor opens on a moved player only where there is one to show; undoing the
// material closes it.
TEST_F(PlayerCutoutDetectionTest, TheCutoutEditorOpensOnlyWhereOneIsInstalled) {
    for (const bool installed : {false, true}) {
        SCOPED_TRACE(installed);
        s.cutoutEditorInstalled = installed;
        activate(s, GraphicKind::playerMove);
        canvasClick(s, {0.5, 0.5});
        f.runWorker();
        ASSERT_EQ(f.clip().graphics.size(), 1u);
        EXPECT_EQ(s.selectedGraphic(), f.clip().graphics[0].id);
        EXPECT_EQ(s.cutoutEditing(), installed);
        s.undo();
        EXPECT_TRUE(f.clip().graphics.empty());
        EXPECT_FALSE(s.cutoutEditing());
        // Redo brings the material back; the editor stays closed.
        s.redo();
        EXPECT_EQ(f.clip().graphics.size(), 1u);
        EXPECT_FALSE(s.cutoutEditing());
        // Empties the clip again, so the next pass also expects exactly one graphic.
        s.undo();
    }
    // Nothing else turns the mode on without an editor.
    s.cutoutEditorInstalled = false;
    s.setCutoutEditing(true);
    EXPECT_FALSE(s.cutoutEditing());
}

TEST_F(PlayerCutoutDetectionTest, AFailureKeepsTheToolArmedWithTheMessage) {
    // The return type is spelled out because the body only throws; it would otherwise be deduced
    // as void and not fit the service. The exception's text becomes the status, and the tool stays
    // armed for another click.
    s.canvasServices.cutout = [](const QImage&, Point, std::optional<RGB>, double) -> Graphic {
        throw RenderError("映像の中の選手をクリックしてください。");
    };
    activate(s, GraphicKind::playerGlow);
    canvasClick(s, {0.5, 0.5});
    f.runWorker();
    EXPECT_TRUE(f.clip().graphics.empty());
    EXPECT_EQ(s.tool(), GraphicKind::playerGlow);
    EXPECT_EQ(s.status, "映像の中の選手をクリックしてください。");
    EXPECT_FALSE(s.detectingPlayer);
}

TEST_F(PlayerCutoutDetectionTest, MissingFramesWaitForTheLoad) {
    // With a path set and the medium listed as missing, the click starts no detection and reports
    // that the frame is loading.
    s.project.media[0].path = "/footage/missing.mp4";
    s.missingMedia.insert(s.project.media[0].id);
    activate(s, GraphicKind::playerGlow);
    canvasClick(s, {0.5, 0.5});
    EXPECT_FALSE(s.detectingPlayer);
    EXPECT_EQ(s.status, "フレームを読み込み中…");
}

// The playhead lands after the entrance, but never before the clip's start.
TEST(PlayerCutoutPlayheadTest, ShortClipsClampThePlayhead) {
    struct Case {
        double hold;
        GraphicKind kind;
        double expected;
    };
    // The glow aims at 0.7 s and the moved player at 2.8 s. A 0.5 s hold gives 0.49, which is 0.01
    // before its end; a 0.005 s hold would give -0.005 by the same rule and lands on 0.
    for (const Case c : {Case{5, GraphicKind::playerGlow, 0.7}, Case{0.5, GraphicKind::playerGlow, 0.49},
                         Case{5, GraphicKind::playerMove, 2.8}, Case{0.005, GraphicKind::playerMove, 0}}) {
        SCOPED_TRACE(c.hold);
        CanvasFixture f(c.hold);
        EditorStore& s = *f.store;
        s.canvasServices.cutout = [](const QImage&, Point p, std::optional<RGB>, double) {
            Graphic g;
            g.id = Uuid::random();
            g.kind = GraphicKind::playerMove;
            g.points = {{p.x - 0.05, p.y - 0.1}, {p.x + 0.05, p.y + 0.1}, p};
            return g;
        };
        activate(s, c.kind);
        canvasClick(s, {0.5, 0.5});
        f.runWorker();
        ASSERT_EQ(f.clip().graphics.size(), 1u);
        EXPECT_NEAR(s.localTime, c.expected, 1e-9);
        EXPECT_GE(s.localTime, 0);
    }
}

} // namespace player_cutout_detection_test
} // namespace zb
