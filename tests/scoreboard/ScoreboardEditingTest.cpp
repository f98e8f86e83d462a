/*
 * Checks the text parsing behind scoreboard entry and the commands that add, score, time, pause
 * and copy a scoreboard, by running them on an EditorStore and reading back the project, the
 * status text and the undo stack. The two table tests need no store; the others share a fixture
 * that builds the same four-clip timeline for each test. A usual test moves the playhead with at,
 * selects the board again, runs a command and looks at the outcome. The selection matters because
 * the score, clock, pause and apply commands do nothing without a selected board. Clocks and
 * scores follow source frames, 30 to the second.
 */
#include "scoreboard/ScoreboardEditing.h"

#include "canvas/CanvasTools.h"
#include "materials/MaterialPreset.h"
#include "model/JsonCodec.h"
#include "model/Localization.h"
#include "store/EditorStore.h"
#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"
#include "support/ProjectFixtures.h"
#include "support/TimelineFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace zb {
namespace scoreboard_editing_test {

using test::freezeClip;
using test::medium;
using test::videoClip;

// One match video cut into clip A (frames 0…900), a freeze at 330 and clip B (900…1800), and
// a clip of another video.
struct ScoreboardEditingTest : ::testing::Test {
    // Declared before the store it makes, so it is destroyed after it.
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    Media match = medium(30, 10'000);
    Media other = medium(25, 10'000);

    // Makes a new store each time, so a test can call this again halfway through to start from a
    // clean timeline. The undo stack is emptied last, which lets steps() count only what the test
    // itself does.
    void SetUp() override {
        store = fixture.make();
        Project p = test::timeline({match, other}, {videoClip(match, 0, 900), freezeClip(match, 330, 4),
                                                    videoClip(match, 900, 1800), videoClip(other, 0, 500)});
        store->project = test::withHolds(std::move(p));
        store->setShowingProjectStart(false);
        store->normalize();
        store->undoStack.clear();
    }

    // Puts the playhead on a source frame of clip `index` (its local time for video clips).
    void at(int index, std::int64_t frame) {
        // A clip already chosen is not chosen again; only the local time moves. For video that
        // time runs from the clip's own first frame: frame 400 of clip 0 is 400 / 30 = 13.33 s,
        // while frame 930 of clip 2 would be (930 - 900) / 30 = 1 s. A freeze is put at 1.5 s
        // whatever frame is passed, so there the assertion checks that the held frame is the
        // expected one.
        if (store->selected() != index) store->choose(index);
        const Segment& s = store->project.segments[static_cast<std::size_t>(index)];
        store->localTime = s.kind == Segment::Kind::freeze ? 1.5 : (frame - s.startFrame) / 30.0;
        // In a helper a fatal assertion returns from the helper only; the calling test runs on.
        ASSERT_EQ(store->frame(), frame);
    }
    // Keeps the selected material across a playhead move to another clip (as the canvas does
    // for a board copied there).
    void atKeepingBoard(int index, std::int64_t frame) {
        // The id still names a board after the move because applyScoreboardToSameMedia gives its
        // copies the id of the board they come from.
        const auto id = store->selectedGraphic();
        at(index, frame);
        store->setSelectedGraphic(id);
    }
    // The pointers lead into the clip's own graphics, so they hold only until a command adds,
    // removes or replaces graphics there. Call it again after such an edit.
    std::vector<const Graphic*> boards(int index) const {
        std::vector<const Graphic*> out;
        for (const Graphic& g : store->project.segments[static_cast<std::size_t>(index)].graphics)
            if (g.kind == GraphicKind::scoreboard) out.push_back(&g);
        return out;
    }
    // Needs a board in the clip, since front() on an empty list is undefined. With several boards
    // it reads the first.
    const ScoreboardSettings& settings(int index) const { return *boards(index).front()->scoreboard; }
    std::size_t steps() const { return store->undoStack.size(); }
    // Removes the language setting so that it cannot carry over into the next test. A name before
    // :: is looked up only as a namespace or type, so the member function settings does not hide
    // the namespace.
    void TearDown() override { settings::remove(L10n::languageSettingKey); }
};

// Whole numbers from 0 to 99 pass. Spaces around the number are dropped, the ideographic one
// included, and a leading zero is allowed, so " 07 " gives 7. A space between digits, a sign or a
// decimal point refuses the whole text.
TEST(ScoreboardInput, Scores) {
    const struct {
        const char* text;
        std::optional<std::int64_t> value;
    } cases[] = {
        {"0", 0},
        {"99", 99},
        {"\uFF13", 3},
        {" 07 ", 7},
        {"\u300012\u3000", 12},
        {"100", {}},
        {"-1", {}},
        {"1.0", {}},
        {"", {}},
        {"a", {}},
        {"\u0663", {}} /* Arabic-Indic three */,
        {"1 2", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScoreboardScoreInput::value(c.text), c.value) << c.text;
}

// The value is minutes * 60 + seconds: 19:13 gives 19 * 60 + 13 = 1153, and the largest entry,
// 999:59, gives 59999. Seconds need two digits below 60, so 19:5 and 19:60 are both refused rather
// than read as 19:05 or 20:00.
TEST(ScoreboardInput, MatchTimes) {
    const struct {
        const char* text;
        std::optional<double> seconds;
    } cases[] = {
        {"19:13", 1153},
        {"0:05", 5},
        {"999:59", 59999},
        {"\uFF11\uFF19\uFF1A\uFF11\uFF13", 1153}, // full-width digits and colon
        {"19:13\u3000", 1153},
        {" 00:00 ", 0},
        {"1000:00", {}},
        {"19:60", {}},
        {"19:5", {}},
        {"19", {}},
        {"1:2:3", {}},
        {":13", {}},
        {"19:", {}},
        {"-1:00", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScoreboardClockInput::seconds(c.text), c.seconds) << c.text;
}

TEST_F(ScoreboardEditingTest, AddingPlacesOneBoardAnchoredAtThePlayhead) {
    at(0, 300);
    store->setRate(1);
    // Playback, half-placed points and hidden graphics are set up first because adding a board has
    // to end all three; otherwise the new board could be out of sight or the picture could run on.
    store->pendingPoints = {Point{0.5, 0.5}};
    store->hiddenGraphics = true;
    addScoreboard(*store, nullptr, Point{5, -7});
    EXPECT_EQ(store->rate(), 0);
    EXPECT_TRUE(store->pendingPoints.empty());
    EXPECT_FALSE(store->hiddenGraphics);
    ASSERT_EQ(boards(0).size(), 1u);
    const Graphic& g = *boards(0).front();
    // The requested point (5, -7) is held to the range -3…3 on each axis.
    EXPECT_EQ(g.points, (std::vector<Point>{{3, -3}}));
    EXPECT_EQ(g.size, 1);
    EXPECT_EQ(g.entranceEnabled, false);
    EXPECT_EQ(g.scoreboard->anchorFrame, 300);
    EXPECT_EQ(store->selectedGraphic(), g.id);
    // The clock starts at zero on its anchor frame, and the playhead is still on that frame.
    EXPECT_EQ(currentScoreboardClockText(*store), "00:00");
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(store->status, "スコア・タイムコードを追加しました • 現在の試合時間を右側で設定");

    // Again without a preset: the first board is selected, nothing added, no step.
    store->setSelectedGraphic(std::nullopt);
    {
        test::LanguageScope english(DisplayLanguage::en);
        addScoreboard(*store);
        EXPECT_EQ(store->status, "Scoreboard selected • Edit it in the inspector");
    }
    EXPECT_EQ(boards(0).size(), 1u);
    EXPECT_EQ(store->selectedGraphic(), g.id);
    EXPECT_EQ(steps(), 1u);

    // A preset always adds, with its look.
    MaterialPreset look;
    look.id = Uuid::random();
    look.name = "Cup";
    look.style = MaterialPreset::appearance(Graphic::make(GraphicKind::scoreboard, 1));
    look.style.scoreboard = ScoreboardSettings{};
    look.style.scoreboard->homeName = "FCB";
    addScoreboard(*store, &look);
    ASSERT_EQ(boards(0).size(), 2u);
    EXPECT_EQ(boards(0)[1]->scoreboard->homeName, "FCB");
    // No point was passed this time, so the board goes to the default place.
    EXPECT_EQ(boards(0)[1]->points, (std::vector<Point>{{0.07, 0.06}}));
    EXPECT_EQ(steps(), 2u);
}

// A board is added by the library and the viewer's menu (addScoreboard); the placement tool
// adds none: on video it does not arm, on a freeze it arms like any other kind.
TEST_F(ScoreboardEditingTest, ArmingTheToolAddsNoBoard) {
    // Clip 0 is video and clip 1 is the freeze, whose held frame is 330.
    for (int clip : {0, 1}) {
        at(clip, clip == 0 ? 120 : 330);
        activate(*store, GraphicKind::scoreboard);
        EXPECT_EQ(store->tool(), clip == 0 ? std::nullopt : std::optional(GraphicKind::scoreboard)) << clip;
        EXPECT_TRUE(boards(clip).empty()) << clip;
        EXPECT_EQ(steps(), 0u) << clip;
    }
}

TEST_F(ScoreboardEditingTest, AddingWithoutAClipOrWhileBusyDoesNothing) {
    store->project.segments.clear();
    store->normalize();
    store->setRate(1);
    // The rate is read back after setRate instead of being taken as 1, because the test asks only
    // that the refused command leaves it alone.
    const double rate = store->rate();
    const std::string status = store->status;
    addScoreboard(*store);
    EXPECT_EQ(store->rate(), rate);
    EXPECT_EQ(steps(), 0u);
    EXPECT_EQ(store->status, status);

    // Replaces the emptied project with the full timeline, so that the export flag is the only
    // thing left to stop the command.
    SetUp();
    store->exporting = true;
    addScoreboard(*store);
    EXPECT_TRUE(boards(0).empty());
    EXPECT_FALSE(canEditScoreboard(*store));
}

// The match: clock set to 10:00 at frame 300; a home goal at 400.
TEST_F(ScoreboardEditingTest, TheMatchExample) {
    at(0, 300);
    addScoreboard(*store);
    EXPECT_TRUE(setScoreboardClock(*store, "10:00"));
    EXPECT_EQ(store->status, "このフレームの試合時間を設定しました");
    // 30 frames after the anchor is one second, hence 10:01. At 399 it is 99 / 30 = 3.3 s, and the
    // display drops the fraction: 10:03.
    at(0, 330);
    store->setSelectedGraphic(boards(0).front()->id);
    EXPECT_EQ(currentScoreboardClockText(*store), "10:01");

    at(0, 400);
    store->setSelectedGraphic(boards(0).front()->id);
    EXPECT_TRUE(setScoreboardScore(*store, "1", true));
    EXPECT_EQ(store->status, "この位置からの得点を変更しました • それ以前の得点は保持 • ⌘Zで戻す");
    EXPECT_EQ(currentScoreboardScore(*store), (ScoreboardScore{1, 0}));
    EXPECT_TRUE(hasScoreboardScoreChange(*store));
    // A score change holds from its own frame onwards, so one frame earlier the score is still 0–0
    // and no change is reported.
    at(0, 399);
    store->setSelectedGraphic(boards(0).front()->id);
    EXPECT_EQ(currentScoreboardScore(*store), (ScoreboardScore{0, 0}));
    EXPECT_FALSE(hasScoreboardScoreChange(*store));
    EXPECT_EQ(currentScoreboardClockText(*store), "10:03");
}

TEST_F(ScoreboardEditingTest, ScoresReachEveryCopyTheClockOnlyTheSelectedOne) {
    // Clips 0, 1 and 2 show the same video, so applying from clip 0 reaches two others.
    at(0, 300);
    addScoreboard(*store);
    applyScoreboardToSameMedia(*store);
    EXPECT_EQ(store->status, "同じ映像の2クリップに反映しました • ⌘Zで戻せます");
    EXPECT_TRUE(boards(3).empty()); // another video

    const std::size_t before = steps();
    EXPECT_TRUE(setScoreboardScore(*store, 2, false));
    EXPECT_EQ(steps(), before + 1); // one step for three clips
    for (int clip : {0, 1, 2})
        EXPECT_EQ(settings(clip).scores(300), (ScoreboardScore{0, 2})) << clip;

    // The new time goes to clip 0 alone: 45 * 60 = 2700 there, while the copy in clip 2 keeps 0
    // until the board is applied again.
    EXPECT_TRUE(setScoreboardClock(*store, "45:00"));
    EXPECT_EQ(settings(0).startSeconds, 2700);
    EXPECT_EQ(settings(2).startSeconds, 0);

    // The freeze shows one source frame, so its clock stands still through the hold.
    applyScoreboardToSameMedia(*store);
    // The freeze holds frame 330, 30 frames after the anchor at 300, so the copied clock reads
    // 45:00 plus one second.
    atKeepingBoard(1, 330);
    const std::string frozen = currentScoreboardClockText(*store);
    EXPECT_EQ(frozen, "45:01");
    store->localTime = 3.5;
    EXPECT_EQ(currentScoreboardClockText(*store), frozen);
}

TEST_F(ScoreboardEditingTest, ApplyingReplacesEveryBoardOfTheOtherClipsOnce) {
    // Clip 2 gets two old boards with other graphics around them, to show that the first is
    // replaced in place, the second is removed and the rest keep their order.
    Segment& b = store->project.segments[2];
    Graphic arrow = Graphic::make(GraphicKind::arrow, 1);
    Graphic old1 = Graphic::make(GraphicKind::scoreboard, 1);
    Graphic old2 = Graphic::make(GraphicKind::scoreboard, 1);
    b.graphics = {arrow, old1, Graphic::make(GraphicKind::text, 1), old2};
    at(0, 10);
    addScoreboard(*store);
    const Uuid id = store->selectedGraphic().value();
    {
        test::LanguageScope english(DisplayLanguage::en);
        applyScoreboardToSameMedia(*store);
        EXPECT_EQ(store->status, "Updated 2 clips from this video • ⌘Z to undo");
        const std::size_t after = steps();
        // The second run finds equal boards everywhere and must not record a step that would undo
        // nothing.
        applyScoreboardToSameMedia(*store);
        EXPECT_EQ(store->status, "All clips from this video already use this scoreboard");
        EXPECT_EQ(steps(), after);
    }
    const auto& graphics = store->project.segments[2].graphics;
    ASSERT_EQ(graphics.size(), 3u);
    EXPECT_EQ(graphics[0].id, arrow.id);
    EXPECT_EQ(graphics[1].id, id); // in the place of the first board
    EXPECT_EQ(graphics[2].kind, GraphicKind::text);
    EXPECT_EQ(boards(1).size(), 1u);
}

TEST_F(ScoreboardEditingTest, PausingKeepsTheTimeShownAndResumingRunsOnFromIt) {
    at(0, 300);
    addScoreboard(*store);
    const Uuid id = store->selectedGraphic().value();
    ASSERT_TRUE(setScoreboardClock(*store, "12:20"));
    // 14 * 30 frames is 14 seconds, which takes 12:20 to 12:34.
    at(0, 300 + 14 * 30);
    store->setSelectedGraphic(id);
    EXPECT_EQ(currentScoreboardClockText(*store), "12:34");
    setScoreboardRunning(*store, false);
    EXPECT_FALSE(settings(0).running);
    for (std::int64_t f : {0, 500, 899}) {
        at(0, f);
        store->setSelectedGraphic(id);
        EXPECT_EQ(currentScoreboardClockText(*store), "12:34") << f;
    }
    // Resuming at 600 makes 12:34 the time of that frame, and not of frame 720 where the clock was
    // paused. Frame 660 is two seconds on, hence 12:36.
    at(0, 600);
    store->setSelectedGraphic(id);
    setScoreboardRunning(*store, true);
    at(0, 660);
    store->setSelectedGraphic(id);
    EXPECT_EQ(currentScoreboardClockText(*store), "12:36");
}

TEST_F(ScoreboardEditingTest, RemovingTheOnlyChangeLeavesNoList) {
    at(0, 400);
    addScoreboard(*store);
    ASSERT_TRUE(setScoreboardScore(*store, 1, true));
    removeScoreboardScoreChange(*store);
    EXPECT_EQ(store->status, "この位置の得点変更を解除しました • ⌘Zで戻す");
    // The list becomes absent rather than empty, which also keeps its key out of the saved
    // project.
    EXPECT_EQ(settings(0).scoreChanges, std::nullopt);
    EXPECT_EQ(test::projectJson(store->project).dump().find("scoreChanges"), std::string::npos);
}

TEST_F(ScoreboardEditingTest, RefusedScoresAndTimesTellTheUser) {
    at(0, 400);
    addScoreboard(*store);
    test::LanguageScope english(DisplayLanguage::en);
    EXPECT_FALSE(setScoreboardScore(*store, "100", true));
    EXPECT_EQ(store->status, "Enter a score from 0 to 99");
    EXPECT_FALSE(setScoreboardClock(*store, "1000:00"));
    EXPECT_EQ(store->status, "Enter minutes:seconds, for example 19:13 (up to 999:59)");

    // A full list: the whole edit is dropped in every copy.
    std::vector<ScoreboardScoreChange> full;
    // The entries lie on frames 1000 to 5095, so none is at the playhead's frame 400. The edit
    // below would have to insert a 4097th entry instead of changing one already there.
    for (int i = 0; i < 4096; ++i)
        full.push_back({1000 + i, 1, {}});
    store->project.segments[0].graphics.back().scoreboard->scoreChanges = full;
    const std::size_t before = steps();
    EXPECT_FALSE(setScoreboardScore(*store, 5, false));
    EXPECT_EQ(store->status, "The score-change limit was reached. Remove an unused change first.");
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(settings(0).scoreChanges->size(), 4096u);
}

// How many undo steps each command takes, from a board selected at frame 400 whose home score
// changes there to 1.
TEST_F(ScoreboardEditingTest, UndoStepsOfEveryCommand) {
    using Command = std::function<void(EditorStore&)>;
    // A case with 0 steps must leave the project equal to its earlier copy; a case with 1 step
    // must change it and be fully reversed by a single undo. "clock unchanged" takes none because
    // the board was added at frame 400, where its clock already reads 00:00.
    const struct {
        const char* what;
        Command command;
        std::size_t steps;
    } cases[] = {
        {"add (selects the existing board)", [](EditorStore& s) { addScoreboard(s); }, 0},
        {"add with a preset",
         [](EditorStore& s) {
             MaterialPreset p;
             p.id = Uuid::random();
             p.name = "P";
             p.style = MaterialPreset::appearance(Graphic::make(GraphicKind::scoreboard, 1));
             addScoreboard(s, &p);
         },
         1},
        {"new score", [](EditorStore& s) { setScoreboardScore(s, 2, true); }, 1},
        {"score in force", [](EditorStore& s) { setScoreboardScore(s, 1, true); }, 0},
        {"typed score in force", [](EditorStore& s) { setScoreboardScore(s, "１", true); }, 0},
        {"refused text", [](EditorStore& s) { setScoreboardScore(s, "x", true); }, 0},
        {"score 100", [](EditorStore& s) { setScoreboardScore(s, 100, true); }, 0},
        {"remove change", [](EditorStore& s) { removeScoreboardScoreChange(s); }, 1},
        {"clock", [](EditorStore& s) { setScoreboardClock(s, "19:13"); }, 1},
        {"clock unchanged", [](EditorStore& s) { setScoreboardClock(s, "00:00"); }, 0},
        {"clock refused", [](EditorStore& s) { setScoreboardClock(s, "19:60"); }, 0},
        {"pause", [](EditorStore& s) { setScoreboardRunning(s, false); }, 1},
        {"already running", [](EditorStore& s) { setScoreboardRunning(s, true); }, 0},
        {"apply to the other clips", [](EditorStore& s) { applyScoreboardToSameMedia(s); }, 1},
        {"score while busy",
         [](EditorStore& s) {
             s.ringPreparations = 1;
             setScoreboardScore(s, 5, true);
         },
         0},
        {"no board selected",
         [](EditorStore& s) {
             s.setSelectedGraphic(std::nullopt);
             setScoreboardScore(s, 5, true);
             setScoreboardClock(s, "1:00");
             setScoreboardRunning(s, false);
             applyScoreboardToSameMedia(s);
         },
         0},
    };
    for (const auto& c : cases) {
        // Each command gets its own store, so flags such as ringPreparations and earlier edits do
        // not reach the next case. The stack is cleared after the preparation, so the added board
        // and its first score are not counted.
        SetUp();
        at(0, 400);
        addScoreboard(*store);
        ASSERT_TRUE(setScoreboardScore(*store, 1, true));
        store->undoStack.clear();
        const Project before = store->project;
        c.command(*store);
        EXPECT_EQ(steps(), c.steps) << c.what;
        if (c.steps == 0) {
            EXPECT_EQ(store->project, before) << c.what;
        }
        if (c.steps == 1) {
            EXPECT_NE(store->project, before) << c.what;
            store->undo();
            EXPECT_EQ(store->project, before) << c.what;
        }
    }
}

} // namespace scoreboard_editing_test
} // namespace zb
