/*
 * Checks how clicks on the canvas turn into graphics. Arming a kind clears the pending points,
 * each click adds one, and the graphic is committed when its kind has enough points or when
 * commitGraphic is called. Ground picking, protection, calibration and pitch recording send the
 * same clicks elsewhere, so their tests also check that a mode ends, or stays on after a refusal.
 * Undo counts run through nearly all of it: arming and refused input cost nothing, and an accepted
 * edit costs one step. Tests start on clip 0, while clip 1 is the video clip with its narrower
 * choice of tools.
 */
#include "CanvasTestSupport.h"

#include "canvas/CanvasClick.h"
#include "canvas/CanvasCommit.h"
#include "canvas/CanvasTools.h"
#include "model/Localization.h"
#include "support/LanguageScope.h"
#include "support/ProjectFixtures.h"

#include <gtest/gtest.h>

namespace zb {
namespace canvas_placement_test {

using test::CanvasFixture;

struct CanvasPlacementTest : ::testing::Test {
    CanvasFixture f;
    EditorStore& s = *f.store;
    // Switches to the video clip; a test that skips this works on clip 0, where the other kinds
    // can be armed too.
    void onVideo() { s.choose(1); }
};

TEST_F(CanvasPlacementTest, VideoClipsArmOnlySpaceAndText) {
    onVideo();
    const Graphic space = test::graphic(GraphicKind::space);
    f.clip(1).graphics = {space};
    s.status = "playing";
    // Tracked kinds, a freeze-only kind and the scoreboard: nothing changes and nothing is said.
    for (GraphicKind kind : {GraphicKind::ring, GraphicKind::arrow, GraphicKind::spotlight, GraphicKind::line,
                             GraphicKind::playerErase, GraphicKind::scoreboard}) {
        SCOPED_TRACE(displayName(kind));
        // Rate, selection and pending points get telling values before each attempt, so a refusal
        // that resets even one of them is noticed.
        s.setRate(1);
        s.setSelectedGraphic(space.id);
        s.pendingPoints = {{0.2, 0.2}};
        activate(s, kind);
        EXPECT_FALSE(s.tool());
        EXPECT_FALSE(s.trackingPicking);
        EXPECT_EQ(s.rate(), 1);
        EXPECT_EQ(s.status, "playing");
        EXPECT_EQ(s.selectedGraphic(), space.id);
        EXPECT_EQ(s.pendingPoints, (std::vector<Point>{{0.2, 0.2}}));
        EXPECT_EQ(f.clip(1).graphics, std::vector<Graphic>{space});
        EXPECT_EQ(f.undoSteps(), 0u);
    }
    // The two permitted kinds also stop playback, taking the rate from 1 to 0, so the picture
    // stands still while points are placed.
    for (GraphicKind kind : {GraphicKind::text, GraphicKind::space}) {
        s.setRate(1);
        activate(s, kind);
        EXPECT_EQ(s.tool(), kind);
        EXPECT_EQ(s.rate(), 0);
    }
}

TEST_F(CanvasPlacementTest, ArmingResetsModesPointsAndRunningDetection) {
    s.setPickingGround(true);
    activate(s, GraphicKind::line);
    EXPECT_FALSE(s.pickingGround());
    s.pendingPoints = {{0.1, 0.1}};
    s.detectingPlayer = true;
    // Arming again, even with the same kind, replaces this id. A detection begun under the old one
    // no longer matches and cannot be taken for the current request.
    const Uuid request = s.cutoutRequestID;
    activate(s, GraphicKind::line);
    EXPECT_TRUE(s.pendingPoints.empty());
    EXPECT_FALSE(s.detectingPlayer);
    EXPECT_NE(s.cutoutRequestID, request);
    EXPECT_TRUE(f.store->undoStack.empty()); // arming changes no document state
}

TEST_F(CanvasPlacementTest, ArmedStatusFollowsKindAndSpaceShape) {
    // A polygon collects points until Return, whereas an ellipse needs one click; the status has
    // to follow the shape and not just the kind.
    activate(s, GraphicKind::space);
    EXPECT_EQ(s.status, "点を順番にクリック → Returnで確定（Escで中止）");
    s.spaceShape = SpaceShape::ellipse;
    activate(s, GraphicKind::space);
    EXPECT_EQ(s.status, displayName(GraphicKind::space) + " • 映像上をクリックして配置");
    activate(s, GraphicKind::playerErase);
    EXPECT_EQ(s.status, "消したい選手の胸をクリックしてください");
    // In force until the end of the test, so only the status written after it comes out in
    // English.
    test::LanguageScope english(DisplayLanguage::en);
    activate(s, GraphicKind::colorSpot);
    EXPECT_EQ(s.status, "Click the feet of the player to keep in color");
}

TEST_F(CanvasPlacementTest, PitchRecordingArmsOnlyOnVideo) {
    beginPitchRecording(s);
    EXPECT_FALSE(s.recordingPitch);
    EXPECT_FALSE(s.tool());
    onVideo();
    beginPitchRecording(s);
    // Recording borrows the polygon space tool, and recordingPitch is what tells its corners from
    // those of an ordinary space.
    EXPECT_EQ(s.tool(), GraphicKind::space);
    EXPECT_EQ(s.spaceShape, SpaceShape::polygon);
    EXPECT_TRUE(s.recordingPitch);
    EXPECT_EQ(s.status, "ピッチ上の広い範囲を時計回りに4点指定してください");
}

TEST_F(CanvasPlacementTest, PlacementHintCountsPoints) {
    EXPECT_FALSE(canvasPlacementHint(s));
    onVideo();
    beginPitchRecording(s);
    // Only the number of points matters to the hint: with 3 present it asks for the 4th, and
    // below, 2 of 4 leave 2 to go.
    s.pendingPoints.resize(3);
    EXPECT_EQ(*canvasPlacementHint(s), "ピッチを記録：時計回りに4点 • 次は4点目");
    s.choose(0);
    activate(s, GraphicKind::lineAndSpace);
    s.pendingPoints.resize(2);
    EXPECT_EQ(*canvasPlacementHint(s), "③④ 暗くする範囲の角を指定  •  あと2点");
    activate(s, GraphicKind::space);
    // Ground picking decides the hint, although a space was armed just before.
    s.setPickingGround(true);
    EXPECT_EQ(*canvasPlacementHint(s), "芝をクリック → 選手を素材の前に表示  •  Escで中止");
}

TEST_F(CanvasPlacementTest, CommitPointsPerKind) {
    struct Case {
        GraphicKind kind;
        int clicksToCommit; // 0: clicks never commit
    };
    for (const Case c :
         {Case{GraphicKind::ring, 1}, Case{GraphicKind::arrow, 2}, Case{GraphicKind::laserWall, 2},
          Case{GraphicKind::lineAndSpace, 4}, Case{GraphicKind::line, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        activate(s, c.kind);
        // Graphics pile up from case to case, so a commit shows as growth over this count and not
        // as a fixed size.
        const std::size_t before = f.clip().graphics.size();
        // Four corners on one side of a horizontal line.
        const Point clicks[] = {{0.2, 0.5}, {0.8, 0.5}, {0.8, 0.8}, {0.2, 0.8}, {0.5, 0.2}};
        int committedAt = 0;
        // Stops at the first commit, which leaves the fifth click, on the other side of the line,
        // to the open-ended kind alone. That kind takes all five and committedAt stays 0.
        for (int i = 0; i < 5 && !committedAt; ++i) {
            canvasClick(s, clicks[i]);
            if (f.clip().graphics.size() > before) committedAt = i + 1;
        }
        EXPECT_EQ(committedAt, c.clicksToCommit);
        if (committedAt) {
            EXPECT_FALSE(s.tool());
            EXPECT_EQ(f.clip().graphics.back().points.size(), std::size_t(c.clicksToCommit));
        }
    }
}

// At the limit a further click is refused with a message and the points already placed are kept.
// The 13th click leaves 12 for the team fill, and the 65th leaves 64 for the line.
TEST_F(CanvasPlacementTest, PointLimitsOfOpenKinds) {
    activate(s, GraphicKind::teamFill);
    for (int i = 0; i < 13; ++i)
        canvasClick(s, {0.01 * i, 0.5});
    EXPECT_EQ(s.pendingPoints.size(), 12u);
    EXPECT_EQ(s.status, "点の上限です。Returnで確定してください");
    activate(s, GraphicKind::line);
    for (int i = 0; i < 65; ++i)
        canvasClick(s, {0.01 * i, 0.5});
    EXPECT_EQ(s.pendingPoints.size(), 64u);
}

TEST_F(CanvasPlacementTest, ReturnCommitsOnlyWithTheMinimumPoints) {
    activate(s, GraphicKind::arrow);
    s.pendingPoints = {{0.1, 0.1}};
    commitGraphic(s);
    EXPECT_TRUE(f.clip().graphics.empty());
    // Arming the next kind also clears the point left over from the refused arrow.
    activate(s, GraphicKind::space); // polygon
    s.pendingPoints = {{0.1, 0.1}, {0.5, 0.1}};
    commitGraphic(s);
    EXPECT_TRUE(f.clip().graphics.empty());
    // The refused commit kept the tool and both points, so one more point completes the triangle.
    s.pendingPoints.push_back({0.3, 0.5});
    commitGraphic(s);
    ASSERT_EQ(f.clip().graphics.size(), 1u);
    EXPECT_EQ(f.undoSteps(), 1u);
}

TEST_F(CanvasPlacementTest, NewMaterialsStartWithTheirKindsLook) {
    activate(s, GraphicKind::space);
    s.pendingPoints = {{0.1, 0.1}, {0.5, 0.1}, {0.3, 0.5}};
    commitGraphic(s);
    const Graphic space = f.clip().graphics.back();
    EXPECT_EQ(space.size, 0.6);
    EXPECT_EQ(space.spaceFillRGB, (RGB{1, 0, 0}));
    EXPECT_EQ(space.colorRGB, (RGB{1, 0, 0}));
    EXPECT_EQ(space.spaceFillOpacity, 0.12);
    EXPECT_EQ(space.spaceStrokeOpacity, 0.45);
    EXPECT_EQ(space.spaceGlowRGB, (RGB{1, 1, 0}));
    EXPECT_EQ(space.spaceGlowSpeed, 2.4);
    EXPECT_EQ(space.spaceShape, SpaceShape::polygon);
    // A committed graphic becomes the selection, so its settings can be edited at once.
    EXPECT_EQ(s.selectedGraphic(), space.id);

    activate(s, GraphicKind::laserWall);
    canvasClick(s, {0.2, 0.6});
    canvasClick(s, {0.6, 0.6});
    const Graphic wall = f.clip().graphics.back();
    EXPECT_EQ(wall.colorRGB, (RGB{0.7, 1.0, 0.2}));
    EXPECT_EQ(wall.wallHeight, 160);
    EXPECT_EQ(wall.wallFillOpacity, 0.2);

    activate(s, GraphicKind::name);
    canvasClick(s, {0.5, 0.5});
    EXPECT_EQ(f.clip().graphics.back().text, "PLAYER");

    activate(s, GraphicKind::text);
    canvasClick(s, {0.5, 0.5});
    EXPECT_EQ(f.clip().graphics.back().textBackground, false);
    EXPECT_EQ(f.clip().graphics.back().text, "ここにスペースが生まれる");
    // Space, wall, name and text: four placements at one step each.
    EXPECT_EQ(f.undoSteps(), 4u);
    // Everything committed here is a document that saves.
    EXPECT_NO_THROW(s.project.validate());
}

// A commit moves an early playhead forward, here from 0.2 to 0.7, but does not touch one that is
// already at 1.5.
TEST_F(CanvasPlacementTest, CommitMovesThePlayheadPastTheEntranceAndReports) {
    s.localTime = 0.2;
    activate(s, GraphicKind::arrow);
    canvasClick(s, {0.2, 0.2});
    canvasClick(s, {0.6, 0.2});
    EXPECT_DOUBLE_EQ(s.localTime, 0.7);
    EXPECT_EQ(s.status, displayName(GraphicKind::arrow) + "を追加しました • 白い点をドラッグして位置を調整");
    {
        // Shown again after a switch to English, the line is in English.
        test::LanguageScope english(DisplayLanguage::en);
        // Translation happens when the line is shown: the stored status was written in Japanese
        // and is not rewritten. The inner block ends the English scope before the next placement.
        EXPECT_EQ(L10n::displayStatus(s.status),
                  displayName(GraphicKind::arrow) + " added • Drag the white points to adjust");
    }
    s.localTime = 1.5;
    activate(s, GraphicKind::ring);
    canvasClick(s, {0.5, 0.5});
    EXPECT_DOUBLE_EQ(s.localTime, 1.5);
}

// The first two clicks draw a line at y = 0.5. The third corner lies below it at 0.8 and the
// fourth above it at 0.2, so the fourth is dropped and the other three wait for a better one.
TEST_F(CanvasPlacementTest, LineAndSpaceAcrossTheLineDropsTheLastPoint) {
    activate(s, GraphicKind::lineAndSpace);
    for (Point p : {Point{0.2, 0.5}, Point{0.8, 0.5}, Point{0.8, 0.8}, Point{0.2, 0.2}})
        canvasClick(s, p);
    EXPECT_TRUE(f.clip().graphics.empty());
    EXPECT_EQ(s.pendingPoints.size(), 3u);
    EXPECT_EQ(s.status, "線の同じ側に四角形を作るよう、最後の点を置き直してください。");
    EXPECT_EQ(f.undoSteps(), 0u);
}

// The fourth corner starts the recording from the corners themselves: no material is made of
// them, so nothing is left in the document however the recording ends, and the placement takes
// no undo step (the recording's result is the one step).
TEST_F(CanvasPlacementTest, PitchRecordingRecordsFromTheCornersAtTheFourthClickWithoutAMaterial) {
    onVideo();
    std::vector<std::vector<Point>> recorded;
    int tracked = 0;
    // Stands in for the real recording and keeps the corners it is given. The second callback only
    // counts, to prove that the tracking route for a finished space is not taken.
    s.canvasServices.recordPitch = [&](EditorStore&, const std::vector<Point>& corners) {
        recorded.push_back(corners);
    };
    s.canvasServices.trackPitchSpace = [&](EditorStore&, const Uuid&) { ++tracked; };
    beginPitchRecording(s);
    const std::vector<Point> corners{{0.2, 0.4}, {0.8, 0.4}, {0.9, 0.9}, {0.1, 0.9}};
    for (Point p : corners)
        canvasClick(s, p);
    EXPECT_EQ(recorded, std::vector<std::vector<Point>>{corners});
    EXPECT_EQ(tracked, 0);
    EXPECT_TRUE(f.clip(1).graphics.empty());
    EXPECT_FALSE(s.selectedGraphic());
    EXPECT_FALSE(s.recordingPitch);
    EXPECT_FALSE(s.tool());
    EXPECT_TRUE(s.pendingPoints.empty());
    EXPECT_EQ(f.undoSteps(), 0u);

    // Crossed corners are refused and cleared.
    beginPitchRecording(s);
    // The edge from the first to the second corner crosses the one from the third to the fourth
    // near (0.55, 0.65). All four points go, not just the last, and the recording callback is not
    // called again.
    for (Point p : {Point{0.2, 0.4}, Point{0.9, 0.9}, Point{0.8, 0.4}, Point{0.1, 0.9}})
        canvasClick(s, p);
    EXPECT_EQ(recorded.size(), 1u);
    EXPECT_TRUE(s.pendingPoints.empty());
    EXPECT_EQ(s.status, "点が交差または一直線になっています。時計回りに4点を指定し直してください");
}

TEST_F(CanvasPlacementTest, ClicksFollowPerspectiveAndClipZoom) {
    // A perspective quad that is the right half of the frame: ground x 0..1 maps to screen 0.5..1.
    f.clip().pitch = {{0.5, 0}, {1, 0}, {1, 1}, {0.5, 1}};
    f.clip().perspective = true;
    activate(s, GraphicKind::ring);
    canvasClick(s, {0.75, 0.5});
    EXPECT_NEAR(f.clip().graphics.back().points[0].x, 0.5, 1e-6);
    activate(s, GraphicKind::spotlight);
    canvasClick(s, {0.75, 0.5});
    EXPECT_NEAR(f.clip().graphics.back().points[0].x, 0.75, 1e-9);

    // Perspective is switched off so that the zoom acts alone. An arrow needs two points, so after
    // one click its converted point can still be read from pendingPoints.
    f.clip().perspective = false;
    f.clip().clipTransform = ClipTransform{.scale = 2};
    activate(s, GraphicKind::arrow);
    canvasClick(s, {0.25, 0.25});
    ASSERT_EQ(s.pendingPoints.size(), 1u);
    EXPECT_EQ(s.pendingPoints[0], (Point{0, 0}));
}

TEST_F(CanvasPlacementTest, GroundSamplesKeepTheLastEight) {
    // Starts with a full list, so the new sample has to push out an old one: eight plus one is cut
    // back to eight, with the newest at the end.
    f.clip().groundSamples = std::vector<RGB>(8, RGB{0.1, 0.1, 0.1});
    s.setPickingGround(true);
    // x = 1.2 lies outside the picture. The click is refused and picking stays on, so the user can
    // simply try again.
    canvasClick(s, {1.2, 0.5});
    EXPECT_EQ(s.status, "映像内の対象をクリックしてください");
    EXPECT_TRUE(s.pickingGround());
    canvasClick(s, {0.5, 0.5});
    EXPECT_FALSE(s.pickingGround());
    ASSERT_EQ(f.clip().groundSamples->size(), 8u);
    EXPECT_NEAR(f.clip().groundSamples->back()[1], 140.0 / 255, 1e-3);
    EXPECT_EQ(f.clip().groundRGB, f.clip().groundSamples->back());
    EXPECT_EQ(f.clip().groundKeyEnabled, true);
    EXPECT_EQ(f.undoSteps(), 1u);
    EXPECT_EQ(s.status, "ピッチキーイングを適用しました • 右側で強度を調整できます");
}

TEST_F(CanvasPlacementTest, ProtectionAndPerspectiveCollectTheirPoints) {
    s.setProtecting(true);
    // The first click only stores a corner; the second completes the pair, adds it as one entry,
    // records the step and ends the mode.
    canvasClick(s, {0.2, 0.2});
    EXPECT_EQ(f.undoSteps(), 0u);
    canvasClick(s, {0.3, 0.4});
    ASSERT_TRUE(f.clip().protectedPlayers);
    EXPECT_EQ(f.clip().protectedPlayers->back(), (std::vector<Point>{{0.2, 0.2}, {0.3, 0.4}}));
    EXPECT_FALSE(s.protecting());
    EXPECT_EQ(f.undoSteps(), 1u);

    s.setCalibration(true);
    // This outline does not cross itself; its direction alone gets it refused. Calibration stays
    // on with no points, so the next four clicks start afresh without arming the mode again.
    for (Point p : {Point{0.1, 0.1}, Point{0.1, 0.9}, Point{0.9, 0.9}, Point{0.9, 0.1}}) // counter-clockwise
        canvasClick(s, p);
    EXPECT_TRUE(s.calibration());
    EXPECT_TRUE(s.pendingPoints.empty());
    EXPECT_EQ(s.status, "四隅が交差しています。左上から時計回りに指定してください");
    EXPECT_EQ(f.undoSteps(), 1u);
    for (Point p : {Point{0.1, 0.1}, Point{0.9, 0.1}, Point{0.9, 0.9}, Point{0.1, 0.9}})
        canvasClick(s, p);
    EXPECT_FALSE(s.calibration());
    EXPECT_TRUE(f.clip().perspective);
    EXPECT_EQ(f.undoSteps(), 2u);
}

// Unlike the other kinds, this one commits on every click. The first click creates the graphic,
// and later ones add members to it while the tool stays armed. Index 1 is the second member, the
// one just added.
TEST_F(CanvasPlacementTest, TeamRingClicksAddMembersOneStepEach) {
    activate(s, GraphicKind::teamRing);
    canvasClick(s, {0.3, 0.5});
    canvasClick(s, {0.6, 0.5});
    ASSERT_EQ(f.clip().graphics.size(), 1u);
    EXPECT_EQ(f.clip().graphics[0].teamRingCount(), 2);
    EXPECT_EQ(f.undoSteps(), 2u);
    EXPECT_EQ(s.selectedTeamRingIndex, 1);
    EXPECT_EQ(s.tool(), GraphicKind::teamRing);
    commitGraphic(s); // Return ends adding members
    EXPECT_FALSE(s.tool());
    EXPECT_EQ(f.undoSteps(), 2u);
}

// With no tool armed a click is a hit test: on the ring it selects, and far away in the corner it
// clears the selection.
TEST_F(CanvasPlacementTest, ClickWithoutToolSelectsOrClears) {
    Graphic ring = test::graphic(GraphicKind::ring);
    ring.points = {{0.5, 0.5}};
    f.clip().graphics.push_back(ring);
    canvasClick(s, {0.5, 0.5});
    EXPECT_EQ(s.selectedGraphic(), ring.id);
    canvasClick(s, {0.05, 0.95});
    EXPECT_FALSE(s.selectedGraphic());
}

TEST_F(CanvasPlacementTest, TypedTextIsOneStepAndKeepsWholeCharacters) {
    Graphic text = test::graphic(GraphicKind::text);
    f.clip().graphics.push_back(text);
    const Uuid clipID = f.clip().id;
    commitCanvasText(s, "label", clipID, text.id, false);
    EXPECT_EQ(f.undoSteps(), 0u);
    // 119 letters and a family emoji of several code points: the emoji is kept whole.
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    // The text is cut after 120 characters as a reader counts them: 119 letters and one emoji,
    // with "tail" lost. The emoji alone is five code points in 18 bytes, so a limit counted in
    // either unit would cut through it.
    commitCanvasText(s, std::string(119, 'a') + family + "tail", clipID, text.id, false);
    EXPECT_EQ(f.clip().graphics[0].text, std::string(119, 'a') + family);
    EXPECT_EQ(f.undoSteps(), 1u);
    // Bytes the document cannot hold are refused, not stored for a save to fail on.
    commitCanvasText(s, "bad \xFF", clipID, text.id, false);
    EXPECT_EQ(f.clip().graphics[0].text, std::string(119, 'a') + family);
    EXPECT_EQ(f.undoSteps(), 1u);
    EXPECT_EQ(s.status, "プロジェクトの上限を超えるため、この変更は追加できません");
}

TEST_F(CanvasPlacementTest, DeletingASpanningTitleAndRemovingAClip) {
    Graphic title = test::graphic(GraphicKind::openingTitle);
    title.openingTitle = OpeningTitleSettings{};
    title.openingTitle->spansClips = true;
    f.clip(1).graphics.push_back(title);
    s.project.markers = {test::markerOn(f.clip(0), 40), test::markerOn(f.clip(1), 10)};
    s.choose(0);
    // The title lives in clip 1 while clip 0 is the chosen one, so the delete has to find it by
    // its id across clips.
    s.setSelectedGraphic(title.id);
    deleteGraphic(s);
    EXPECT_TRUE(f.clip(1).graphics.empty());
    EXPECT_EQ(f.undoSteps(), 1u);

    // Read before the removal, because the remaining clip then moves from index 1 to 0. Markers
    // belong to a clip by id: the one on the removed clip goes with it and the other survives, all
    // in one step.
    const Uuid kept = f.clip(1).id;
    removeSegment(s);
    ASSERT_EQ(s.project.segments.size(), 1u);
    ASSERT_EQ(s.project.markers.size(), 1u);
    EXPECT_EQ(s.project.markers[0].segmentID, kept);
    EXPECT_EQ(f.undoSteps(), 2u);
}

} // namespace canvas_placement_test
} // namespace zb
