/*
 * Exercises the commands that choose, recolour, resize, remove and add members of a team ring,
 * working on an EditorStore without widgets. A test puts one Graphic on a clip with show, picks a
 * member, runs a command and compares the stored graphic, the status text and the number of undo
 * steps. An accepted edit costs one step, while a refused or unchanged one leaves all three alone.
 * The chosen member lives in selectedTeamRingIndex and is dropped when another material is
 * selected, so the tests set it after show.
 */
#include "rings/TeamRingEditing.h"

#include "canvas/CanvasTestSupport.h"
#include "model/Localization.h"
#include "rings/RingPalette.h"
#include "store/AnalysisJob.h"
#include "support/LanguageScope.h"
#include "support/ProjectFixtures.h"

#include <gtest/gtest.h>

#include <limits>

namespace zb {
namespace team_ring_editing_test {

constexpr std::size_t kFreeze = 0; // a freeze clip of frame 40
constexpr std::size_t kVideo = 1;  // a video clip of frames 0…300 at 30 fps

// A store showing one clip of the canvas fixture with a team-ring material selected on it.
struct TeamRingEditingTest : ::testing::Test {
    test::CanvasFixture f;
    // Declared after f because it is bound to the store that f holds.
    EditorStore& s = *f.store;

    // The language is a stored setting, so it is cleared to keep one test's choice from reaching
    // the next.
    ~TeamRingEditingTest() override { settings::remove(L10n::languageSettingKey); }

    // An untracked material with one member per point.
    static Graphic untracked(GraphicKind kind, std::size_t members) {
        // Members stand 0.01 apart so that even 64 of them stay on the canvas: the last lies at
        // 0.1 + 0.63 = 0.73.
        Graphic g = test::graphic(kind);
        g.points.clear();
        for (std::size_t i = 0; i < members; ++i)
            g.points.push_back({0.1 + 0.01 * static_cast<double>(i), 0.5});
        return g;
    }
    // A manually keyed team ring: member i is keyed from frame starts[i] to 200.
    static Graphic manual(const std::vector<std::int64_t>& starts) {
        Graphic g = test::graphic(GraphicKind::teamRing);
        g.points.clear();
        std::vector<RingTrack> tracks;
        for (std::size_t i = 0; i < starts.size(); ++i) {
            const Point p{0.2 + 0.1 * static_cast<double>(i), 0.6};
            g.points.push_back(p);
            tracks.push_back(RingTrack::manual(starts[i], 200, p));
        }
        // Member 0 goes into ringTrack and the rest into teamTracks, so member i is teamTracks[i −
        // 1]. This needs at least one entry in starts.
        g.ringTrack = tracks.front();
        g.teamTracks = std::vector<RingTrack>(tracks.begin() + 1, tracks.end());
        return g;
    }
    // Undo stack and status are cleared last, so that what a test counts and reads comes from its
    // own commands.
    void show(std::size_t clip, const Graphic& g, double localTime = 0) {
        f.clip(clip).graphics = {g};
        s.setSelected(static_cast<int>(clip));
        s.localTime = localTime;
        s.setSelectedGraphic(g.id);
        s.undoStack.clear();
        s.status.clear();
    }
    // value() throws without a selected material, so call this after show.
    Graphic stored() const { return s.graphic().value(); }
    std::size_t steps() const { return f.undoSteps(); }
};

TEST_F(TeamRingEditingTest, ChosenMemberIsClampedToTheMembers) {
    show(kFreeze, untracked(GraphicKind::teamRing, 3));
    // Stored index and resulting member, for three members: unset gives 0, 7 falls to the last one
    // and −4 rises to 0.
    const std::vector<std::pair<std::optional<std::int64_t>, std::int64_t>> cases{
        {std::nullopt, 0}, {7, 2}, {-4, 0}, {1, 1}};
    for (const auto& [stored, chosen] : cases) {
        s.selectedTeamRingIndex = stored;
        EXPECT_EQ(selectedTeamRing(s), chosen) << stored.value_or(-99);
    }
    // Choosing another material forgets the member; a material of another kind has none.
    s.selectedTeamRingIndex = 2;
    Graphic ring = test::graphic(GraphicKind::ring);
    f.clip(kFreeze).graphics.push_back(ring);
    s.setSelectedGraphic(ring.id);
    EXPECT_FALSE(s.selectedTeamRingIndex);
    EXPECT_FALSE(selectedTeamRing(s));
    s.setSelectedGraphic(std::nullopt);
    // With no material selected the label is the index plus one and the size falls back to 1.
    EXPECT_EQ(teamRingMemberLabel(s, 4), "5");
    EXPECT_DOUBLE_EQ(selectedTeamRingSize(s), 1.0);
}

TEST_F(TeamRingEditingTest, ColourChangesAreCheckedAndTakeOneStep) {
    show(kFreeze, untracked(GraphicKind::teamRing, 3));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A component above 1, too few components, NaN, a negative component and too many components.
    for (const RGB& bad :
         std::vector<RGB>{{1, 0.5, 1.2}, {1, 0.5}, {1, nan, 0}, {-0.1, 0, 0}, {0, 0, 0, 1}}) {
        setTeamRingColor(s, bad, 1);
        EXPECT_EQ(steps(), 0u);
    }
    setTeamRingColor(s, {0, 0, 1}, 3); // no fourth member
    // Giving a member the colour it already has is no edit.
    setTeamRingColor(s, stored().memberRingColor(1), 1);
    EXPECT_EQ(steps(), 0u);
    EXPECT_EQ(s.status, "");

    setTeamRingColor(s, {0, 0, 1}, 1);
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(stored().memberRingColor(1), (RGB{0, 0, 1}));
    EXPECT_EQ(stored().memberRingColor(0), RingPalette::sourceRGB(stored())); // others keep theirs
    EXPECT_EQ(s.status, "リング 2 の色を変更しました");

    test::LanguageScope english(DisplayLanguage::en);
    // Members of a man-to-man pair carry letters, and the status text uses the same label.
    Graphic pair = untracked(GraphicKind::manToMan, 2);
    show(kFreeze, pair);
    EXPECT_EQ(teamRingMemberLabel(s, 0), "A");
    EXPECT_EQ(teamRingMemberLabel(s, 1), "B");
    setTeamRingColor(s, {0.2, 0.4, 0.6}, 0);
    EXPECT_EQ(s.status, "Ring A color changed");
    EXPECT_EQ(steps(), 1u);
}

TEST_F(TeamRingEditingTest, SizesOutsideTheRangeOrUnchangedAreRefused) {
    show(kFreeze, untracked(GraphicKind::teamRing, 2));
    s.selectedTeamRingIndex = 1;
    // Values just outside the range at both ends, then NaN and infinity, and last a size so close
    // to the current 1.0, 5e-7 away, that it counts as unchanged.
    for (double bad : {0.19, 4.01, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity(), 1.0000005})
        setSelectedTeamRingSize(s, bad);
    EXPECT_EQ(steps(), 0u);
    EXPECT_EQ(s.status, "");

    // Both limits, 0.2 and 4, belong to the range.
    setSelectedTeamRingSize(s, 0.2);
    EXPECT_DOUBLE_EQ(selectedTeamRingSize(s), 0.2);
    setSelectedTeamRingSize(s, 4.0);
    EXPECT_DOUBLE_EQ(selectedTeamRingSize(s), 4.0);
    EXPECT_EQ(steps(), 2u);
    // The list has one entry per member, with 1.0 filled in for member 0, which was not resized.
    EXPECT_EQ(stored().teamRingSizes, (std::vector<double>{1.0, 4.0}));
    EXPECT_EQ(s.status, "リング 2 のサイズを変更しました");
}

TEST_F(TeamRingEditingTest, ManualTeamRingOnAVideoClipKeysTheSizeAtThePlayhead) {
    test::LanguageScope english(DisplayLanguage::en);
    show(kVideo, manual({0, 30}), 60 / 30.0); // the playhead at source frame 60
    s.selectedTeamRingIndex = 1;
    // For a manual track on a video clip the size goes into the track instead of teamRingSizes, so
    // it can differ from frame to frame.
    setSelectedTeamRingSize(s, 1.5);
    EXPECT_EQ(s.status, "Recorded ring 2 size at this frame");
    EXPECT_EQ(steps(), 1u);
    const Graphic g = stored();
    EXPECT_FALSE(g.teamRingSizes); // the fixed sizes stay
    EXPECT_DOUBLE_EQ(g.teamRingScale(1, 60.0), 1.5);
    EXPECT_DOUBLE_EQ(g.teamRingScale(1, 30.0), 1.0); // keyed from the member's first sample

    // The same command on a freeze clip changes the fixed size.
    show(kFreeze, untracked(GraphicKind::teamRing, 2));
    // show selected another material, which cleared the chosen member.
    s.selectedTeamRingIndex = 1;
    setSelectedTeamRingSize(s, 1.5);
    EXPECT_EQ(s.status, "Ring 2 resized");
}

TEST_F(TeamRingEditingTest, RemovingChoosesTheMemberThatTookItsPlace) {
    test::LanguageScope english(DisplayLanguage::en);
    struct Case {
        std::int64_t removed;
        std::int64_t chosenAfter;
        const char* status;
    };
    // Removing the last of four leaves no member 3, so the choice steps back to 2. Removing member
    // 1 lets the old member 2 slide to index 1, and the choice stays there.
    for (const Case& c :
         {Case{3, 2, "Ring 4 removed · Undo with Ctrl+Z"}, Case{1, 1, "Ring 2 removed · Undo with Ctrl+Z"}}) {
        Graphic g = untracked(GraphicKind::teamRing, 4);
        // Explicit colours make it checkable that per-member data shrinks along with the members.
        g.memberRingColors = std::vector<RGB>{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
        show(kFreeze, g);
        s.selectedTeamRingIndex = c.removed;
        removeSelectedTeamRing(s);
        EXPECT_EQ(stored().teamRingCount(), 3);
        EXPECT_EQ(s.selectedTeamRingIndex, c.chosenAfter);
        EXPECT_EQ(s.status, c.status);
        EXPECT_EQ(steps(), 1u);
        EXPECT_EQ(stored().memberRingColors->size(), 3u);
        // One undo must bring back the whole graphic, colours included, not just the member count.
        s.undo();
        EXPECT_EQ(f.clip(kFreeze).graphics.at(0), g);
    }

    // The last member of a team ring and the members of a man-to-man pair stay.
    for (const Graphic& g : {untracked(GraphicKind::teamRing, 1), untracked(GraphicKind::manToMan, 2)}) {
        show(kFreeze, g);
        removeSelectedTeamRing(s);
        EXPECT_EQ(stored(), g);
        EXPECT_EQ(steps(), 0u);
        EXPECT_EQ(s.status, "");
    }
}

TEST_F(TeamRingEditingTest, ChoosingAMemberOffScreenMovesThePlayheadToItsTrack) {
    show(kVideo, manual({0, 90}), 1.0); // frame 30: member 0 visible, member 1 starts at 90
    // Playback runs first so that choosing a member can be seen to stop it.
    s.setRate(1);
    selectTeamRing(s, 0);
    EXPECT_EQ(s.rate(), 0);
    EXPECT_DOUBLE_EQ(s.localTime, 1.0);
    EXPECT_EQ(selectedTeamRing(s), 0);

    // Member 1 has no position at frame 30, so the playhead goes to its first frame: 90 / 30 fps =
    // 3 s.
    selectTeamRing(s, 1);
    EXPECT_EQ(selectedTeamRing(s), 1);
    EXPECT_DOUBLE_EQ(s.localTime, 3.0);
    EXPECT_EQ(s.frame(), 90);

    // A stored index is clamped by selectedTeamRing, but an index passed here is ignored when out
    // of range.
    selectTeamRing(s, 2); // out of range
    selectTeamRing(s, -1);
    EXPECT_EQ(selectedTeamRing(s), 1);
    EXPECT_EQ(steps(), 0u);
}

TEST_F(TeamRingEditingTest, EditsWaitForARunningJobButChoosingAMemberDoesNot) {
    show(kFreeze, untracked(GraphicKind::teamRing, 3));
    const Graphic before = stored();
    s.trackingJob = std::make_shared<RingTrackingJob>();
    EXPECT_FALSE(canEditTeamRings(s));
    // These commands would be accepted without the job, so it is the job that holds them back.
    setTeamRingColor(s, {0, 0, 1}, 0);
    s.selectedTeamRingIndex = 0;
    setSelectedTeamRingSize(s, 2);
    removeSelectedTeamRing(s);
    beginAddingTeamRings(s);
    EXPECT_EQ(stored(), before);
    EXPECT_FALSE(s.tool());
    selectTeamRing(s, 2);
    EXPECT_EQ(selectedTeamRing(s), 2);
    s.trackingJob.reset();

    // The unary plus turns the lambdas into plain function pointers, which gives the list one
    // common type.
    for (auto busy :
         {+[](EditorStore& st) { st.exporting = true; }, +[](EditorStore& st) { st.setProjectBusy(true); },
          +[](EditorStore& st) { st.ringPreparations = 1; }}) {
        // One flag is set at a time and all are reset afterwards, which shows that each of them
        // blocks editing by itself.
        busy(s);
        EXPECT_FALSE(canEditTeamRings(s));
        s.exporting = false;
        s.setProjectBusy(false);
        s.ringPreparations = 0;
        EXPECT_TRUE(canEditTeamRings(s));
    }
}

TEST_F(TeamRingEditingTest, AddingMembersArmsThePlacementToolOrThePickMode) {
    // 64 members is the limit, so the tool stays off; with 63 there is room for one more.
    show(kFreeze, untracked(GraphicKind::teamRing, 64));
    beginAddingTeamRings(s);
    EXPECT_FALSE(s.tool());

    Graphic g = untracked(GraphicKind::teamRing, 63);
    show(kFreeze, g);
    // Arming the tool has to end both of these states, so they are switched on first.
    s.hiddenGraphics = true;
    s.setCalibration(true);
    beginAddingTeamRings(s);
    EXPECT_EQ(s.tool(), GraphicKind::teamRing);
    EXPECT_FALSE(s.hiddenGraphics);
    EXPECT_FALSE(s.calibration());
    EXPECT_EQ(s.status, "追加する選手をクリック · Enterで完了");
    EXPECT_EQ(steps(), 0u);

    show(kFreeze, untracked(GraphicKind::manToMan, 2));
    // The tool is still armed from the step before and must be cleared, or the check below would
    // see the old one.
    s.setTool(std::nullopt);
    beginAddingTeamRings(s);
    EXPECT_FALSE(s.tool());

    // On a video clip players are picked for tracking, when the pick mode is there.
    show(kVideo, manual({0, 0}), 1.0);
    // Without this hook picking cannot be started, so adding is refused on a video clip.
    s.activateTracking = nullptr;
    EXPECT_FALSE(canBeginAddingTeamRings(s));
    std::vector<std::tuple<bool, GraphicKind, bool>> armed;
    s.activateTracking = [&](EditorStore&, bool repair, GraphicKind kind, bool addTeam) {
        armed.emplace_back(repair, kind, addTeam);
    };
    beginAddingTeamRings(s);
    ASSERT_EQ(armed.size(), 1u);
    EXPECT_EQ(armed[0], std::make_tuple(false, GraphicKind::teamRing, true));
    // Picking takes the place of the placement tool, so no tool is armed.
    EXPECT_FALSE(s.tool());
}

} // namespace team_ring_editing_test
} // namespace zb
