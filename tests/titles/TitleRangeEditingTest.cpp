// Retiming titles from the store: a band moved or stretched across clips, the inspector's
// duration, copies of one title on other clips, and black title clips dropped onto footage.

#include "titles/TitleRangeEditing.h"

#include "../store/StoreTestSupport.h"
#include "model/Localization.h"
#include "platform/settings/Settings.h"
#include "store/TimelineSelection.h"
#include "support/TimelineFixtures.h"
#include "titles/OpeningTitleEditing.h"

#include <gtest/gtest.h>

namespace zb {
namespace title_range_editing_test {

using test::freezeClip;
using test::medium;
using test::timeline;
using test::videoClip;

// Base of the tests below: a store from the fixture plus a 30 fps medium, so that 300 source
// frames make 10 s. Tests put titles straight into the opened project, which leaves no undo step,
// and then call one editing function and check project, selection, undo stack and status together.
struct TitleRangeEditingTest : ::testing::Test {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    Media m = medium(30, 100'000);

    // The tests compare status messages with their English wording, so the language is pinned;
    // TearDown removes the key again so the choice doesn't outlast the test.
    void SetUp() override { settings::setValue(L10n::languageSettingKey, "en"); }
    void TearDown() override { settings::remove(L10n::languageSettingKey); }

    // Replaces the project and then wipes the dirty flag, undo stack and status, after normalize()
    // has run. A later count of one undo step therefore belongs to the call under test. Loops
    // reopen for each case for the same reason.
    void open(Project p) {
        store->project = test::withHolds(std::move(p));
        store->setShowingProjectStart(false);
        store->normalize();
        store->dirty = false;
        store->undoStack.clear();
        store->status.clear();
    }
    // Goes by position, so after an edit that removes a clip the same index can mean another clip;
    // at() throws when the index is past the end.
    Segment& clip(std::size_t i) { return store->project.segments.at(i); }
    // The one graphic with `id` anywhere on the timeline, with its clip index.
    std::pair<std::size_t, const Graphic*> find(const Uuid& id) const {
        // The pointer leads into the store's own project, so it must be fetched again after an
        // edit. For an unknown id the index is 0 as well, which is why callers look at the pointer
        // first.
        for (std::size_t i = 0; i < store->project.segments.size(); ++i)
            for (const Graphic& g : store->project.segments[i].graphics)
                if (g.id == id) return {i, &g};
        return {0, nullptr};
    }
    // A black title clip of `hold` seconds whose own title has no start of its own.
    Segment card(const Media& background, double hold) {
        Segment c = freezeClip(background, 0, hold);
        c.titleCard = true;
        c.graphics = {newOpeningTitle(OpeningTitleStyle::impact)};
        return c;
    }
};

// Clips of 10 s and 20 s (the second starts at 10 s; 30 s in all), a title on the second.
TEST_F(TitleRangeEditingTest, RangeIsOwnedByTheClipItsStartLandsIn) {
    // `start` counts from the second clip's start at 10 s. So -3 means 7 s on the timeline, frame
    // 7 × 30 = 210 of the first clip, and 1 means 11 s, frame 330. A start of 25 would be 35 s and
    // is held 0.25 s before the end: 300 + 19.75 × 30 = 892.5, frame 892. The duration is then cut
    // to what remains from that frame, about 0.267 s.
    struct Case {
        double start, duration;
        std::size_t owner;
        std::int64_t startFrame;
        double storedDuration;
    };
    const Case cases[] = {
        {-3.0, 5.0, 0, 210, 5.0},              // 7 s lies 7 s into the first clip
        {25.0, 10.0, 1, 892, 30 - 892 / 30.0}, // 29.75 s, snapped to the frame shown there
        {-40.0, 2.0, 0, 0, 2.0},               // before the timeline: its start
        {1.0, 0.1, 1, 330, 0.25},              // the shortest title
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        Graphic title = test::openingTitle(450, false);
        open(timeline({m}, {videoClip(m, 0, 300), videoClip(m, 300, 900)}));
        clip(1).graphics.push_back(title);
        // A selection entry names the clip as well as the title. When the title changes owner the
        // old entry would point to a clip that no longer holds it, so the edit has to rewrite it.
        const auto band = TimelineSelectionID::graphic(clip(1).id, title.id);
        store->timelineSelection = {band};
        ASSERT_TRUE(setOpeningTitleRange(*store, clip(1).id, title.id, c.start, c.duration));
        const auto [owner, g] = find(title.id);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(owner, c.owner);
        EXPECT_EQ(g->openingTitle->startFrame, c.startFrame);
        // On running footage the source frame alone fixes the start; a local time is needed just
        // where one frame lasts, as in a freeze.
        EXPECT_FALSE(g->openingTitle->localStartTime);
        EXPECT_EQ(g->openingTitle->spansClips, true);
        EXPECT_NEAR(g->openingTitle->duration, c.storedDuration, 1e-9);
        EXPECT_EQ(store->timelineSelection,
                  (std::set<TimelineSelectionID>{TimelineSelectionID::graphic(clip(c.owner).id, title.id)}));
        // Moving the title, changing its length and rewriting the selection count as a single
        // step.
        EXPECT_EQ(store->undoStack.size(), 1u);
        EXPECT_EQ(store->status, "Title timing changed • Undo with ⌘Z");
    }
}

TEST_F(TitleRangeEditingTest, SpanningTitlesOutlastSixtySecondsAndFreezesKeepLocalTime) {
    // 30,000 frames are 1,000 s, so the timeline's end doesn't cut the 100 s asked for. A title
    // card, by contrast, stops at 60 s.
    open(timeline({m}, {videoClip(m, 0, 30'000)}));
    Graphic title = test::openingTitle(150);
    clip(0).graphics.push_back(title);
    ASSERT_TRUE(setOpeningTitleRange(*store, clip(0).id, title.id, 5, 100));
    EXPECT_DOUBLE_EQ(find(title.id).second->openingTitle->duration, 100);

    // Dragged into a freeze the title keeps the seconds into it and takes the freeze's frame.
    open(timeline({m}, {videoClip(m, 0, 90), freezeClip(m, 40, 3.0), videoClip(m, 100, 220)}));
    // The third clip starts at 3 + 3 = 6 s, so a start of -1.5 is 4.5 s on the timeline, 1.5 s
    // into the freeze. Frame 40 is shown throughout the freeze and can't tell where in it the
    // title begins, hence the stored local time.
    clip(2).graphics.push_back(title);
    ASSERT_TRUE(setOpeningTitleRange(*store, clip(2).id, title.id, -1.5, 2));
    const auto [owner, g] = find(title.id);
    EXPECT_EQ(owner, 1u);
    EXPECT_EQ(g->openingTitle->localStartTime, 1.5);
    EXPECT_EQ(g->openingTitle->startFrame, 40);
}

TEST_F(TitleRangeEditingTest, AnUnchangedRangeIsTakenWithoutAStep) {
    open(timeline({m}, {videoClip(m, 0, 300)}));
    Graphic title = test::openingTitle(30);
    title.openingTitle->duration = 2;
    clip(0).graphics.push_back(title);
    // Frame 30 is already 1 s and the length is already 2 s. The call still reports success, and
    // the title stays equal in every field, so not even the spanning flag is touched.
    EXPECT_TRUE(setOpeningTitleRange(*store, clip(0).id, title.id, 1.0, 2));
    EXPECT_TRUE(store->undoStack.empty());
    EXPECT_EQ(store->status, "");
    EXPECT_EQ(clip(0).graphics.back(), title);
}

TEST_F(TitleRangeEditingTest, RefusalsChangeNothing) {
    const Media background = titleBackgroundMedium();
    open(timeline({m, background}, {videoClip(m, 0, 300), card(background, 5)}));
    Graphic title = test::openingTitle(30);
    clip(0).graphics.push_back(title);
    // Taken after the title was added, so the comparison at the end covers the whole project as
    // the refused calls found it.
    const Project before = store->project;
    const Uuid cardTitle = clip(1).graphics.front().id;
    EXPECT_FALSE(setOpeningTitleRange(*store, clip(1).id, cardTitle, 0, 3)); // the card's own length
    EXPECT_FALSE(setOpeningTitleRange(*store, clip(0).id, title.id, std::nan(""), 3));
    // A zero length is refused, whereas a small positive one such as 0.1 is raised to 0.25 s.
    EXPECT_FALSE(setOpeningTitleRange(*store, clip(0).id, title.id, 0, 0));
    EXPECT_FALSE(setOpeningTitleRange(*store, clip(0).id, Uuid::random(), 0, 3));
    EXPECT_EQ(store->project, before);
    EXPECT_TRUE(store->undoStack.empty());
}

TEST_F(TitleRangeEditingTest, ACardsOwnTitleAndTheCardShareTheirLength) {
    const Media background = titleBackgroundMedium();
    struct Case {
        // Lengths are held between 0.25 and 60 s. A playhead still inside the card stays where it
        // is; one past the new end goes to the last frame at 30 fps, so 4.5 s becomes 3 - 1/30 s
        // when the card shrinks to 3 s.
        double requested, stored, playheadBefore, playheadAfter;
    };
    const Case cases[] = {
        {8, 8, 1, 1}, {90, 60, 1, 1}, {3, 3, 4.5, 3 - 1.0 / 30}, {0.1, 0.25, 4.5, 0.25 - 1.0 / 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        open(timeline({m, background}, {card(background, 5), videoClip(m, 0, 300)}));
        // setOpeningTitleDuration takes no ids and works on the selection, so the card and its
        // title are both selected first.
        store->choose(0);
        store->setSelectedGraphic(clip(0).graphics.front().id);
        store->localTime = c.playheadBefore;
        setOpeningTitleDuration(*store, c.requested);
        EXPECT_DOUBLE_EQ(clip(0).hold, c.stored);
        EXPECT_DOUBLE_EQ(clip(0).graphics.front().openingTitle->duration, c.stored);
        EXPECT_DOUBLE_EQ(store->localTime, c.playheadAfter);
        EXPECT_EQ(store->undoStack.size(), 1u);
        EXPECT_EQ(store->status, "");
    }
    // The last case left the card at 0.25 s, and 0.1 is raised to that same value, so the step
    // count stays at that case's one.
    setOpeningTitleDuration(*store, 0.1); // already 0.25
    EXPECT_EQ(store->undoStack.size(), 1u);
}

TEST_F(TitleRangeEditingTest, DurationOfAnOverlayGoesThroughItsRange) {
    open(timeline({m}, {videoClip(m, 0, 300), videoClip(m, 300, 600)}));
    Graphic title = test::openingTitle(60); // 2 s into the first clip
    clip(0).graphics.push_back(title);
    store->setSelectedGraphic(title.id);
    // From 2 s the title now runs to 14 s, past the first clip's end at 10 s. Its owner depends on
    // the start alone, so it stays on the first clip.
    setOpeningTitleDuration(*store, 12);
    const auto [owner, g] = find(title.id);
    EXPECT_EQ(owner, 0u);
    EXPECT_EQ(g->openingTitle->startFrame, 60);
    EXPECT_DOUBLE_EQ(g->openingTitle->duration, 12);
    EXPECT_EQ(store->undoStack.size(), 1u);
}

// The title lies on the second clip (10 s of frames 300…600) from 1 s; an identical,
// non-spanning copy lies on the first clip (frames 0…300) from 8 s, 5 s long.
TEST_F(TitleRangeEditingTest, SameIdCopiesAreAbsorbedOrKeptAsTitlesOfTheirOwn) {
    const Media other = medium(30, 100'000);
    struct Case {
        const char* name;
        // A copy is absorbed when it shares the medium, doesn't span clips, equals the title
        // otherwise and overlaps the new range. Each later case breaks one of these. With -1 the
        // title covers 9 to 12 s and meets the copy that starts at 8 s; with 6 it covers 16 to 19
        // s and misses it.
        bool sameMedium;
        bool spans;
        bool differs;
        double newStart; // relative to the second clip
        bool absorbed;
    };
    const Case cases[] = {
        {"overlapping", true, false, false, -1.0, true}, {"another medium", false, false, false, -1.0, false},
        {"spanning", true, true, false, -1.0, false},    {"differs", true, false, true, -1.0, false},
        {"apart", true, false, false, 6.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Graphic title = test::openingTitle(330, false);
        open(timeline({m, other}, {videoClip(m, 0, 300), videoClip(c.sameMedium ? m : other, 300, 600)}));
        Graphic copy = title;
        copy.openingTitle->startFrame = 240;
        // Equal in every field means the copy holds the same settings, start frame included.
        title.openingTitle->startFrame = 240;
        copy.openingTitle->spansClips = c.spans ? std::optional<bool>(true) : std::optional<bool>(false);
        if (c.differs) copy.text = "OTHER";
        clip(0).graphics.push_back(copy);
        clip(1).graphics.push_back(title);
        // The copy is selected, not the title being moved, so the test sees where the selection
        // goes when the copy vanishes or gets a new id.
        store->timelineSelection = {TimelineSelectionID::graphic(clip(0).id, copy.id)};
        ASSERT_TRUE(setOpeningTitleRange(*store, clip(1).id, title.id, c.newStart, 3));
        // Counted by hand because find() stops at the first match and would hide a second title
        // with the same id.
        std::size_t withTitleID = 0;
        for (const Segment& s : store->project.segments)
            for (const Graphic& g : s.graphics)
                if (g.id == title.id) ++withTitleID;
        EXPECT_EQ(withTitleID, 1u);
        const std::size_t onFirst = clip(0).graphics.size();
        const std::size_t titleOwner = find(title.id).first;
        // At -1 the title itself lands on the first clip: one graphic there if the copy was
        // absorbed, two if it was kept. In the "apart" case the title stays on the second clip and
        // the copy is alone on the first.
        EXPECT_EQ(onFirst, (c.absorbed ? 0u : 1u) + (titleOwner == 0 ? 1u : 0u));
        const Uuid selected = store->timelineSelection.begin()->graphicID.value();
        if (c.absorbed) {
            EXPECT_EQ(selected, title.id);
        } else {
            // A kept copy gets an id of its own, so that ids stay unique, and the selection
            // follows it to that id.
            EXPECT_NE(selected, title.id);
            EXPECT_NE(find(selected).second, nullptr);
        }
        EXPECT_EQ(store->undoStack.size(), 1u);
    }
}

// Uses 20 fps footage, so 40 frames are 2 s and frames 100 to 180 are 4 s.
struct CardMoveTest : TitleRangeEditingTest {
    Media footage20 = test::footage(20, 100'000);
    Media background = titleBackgroundMedium();
    // A 2-s clip, the 6-s black title clip, a 4-s clip.
    void openWithCard() {
        open(timeline({footage20, background},
                      {videoClip(footage20, 0, 40), card(background, 6), videoClip(footage20, 100, 180)}));
    }
};

TEST_F(CardMoveTest, ACardsTitleBecomesAnOverlayOnFootage) {
    openWithCard();
    // Ids are taken before the move, because removing the card shifts the target from index 2 to
    // 1.
    const Uuid cardID = clip(1).id, target = clip(2).id;
    const Uuid titleID = clip(1).graphics.front().id;
    // The drop at 3.9 s is held to 4 - 0.25 = 3.75 s, which is frame 100 + 3.75 × 20 = 175. The
    // title keeps the card's 6 s although the target ends 0.25 s later.
    ASSERT_TRUE(moveTitleCardToOverlay(*store, cardID, target, 3.9));
    ASSERT_EQ(store->project.segments.size(), 2u);
    const auto [owner, g] = find(titleID);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(owner, 1u);
    EXPECT_EQ(g->openingTitle->startFrame, 175); // 3.75 s, 0.25 s before the clip ends
    EXPECT_DOUBLE_EQ(g->openingTitle->duration, 6);
    EXPECT_EQ(g->openingTitle->spansClips, true);
    EXPECT_EQ(store->selected(), 1);
    EXPECT_DOUBLE_EQ(store->localTime, 3.75);
    EXPECT_EQ(store->selectedGraphic(), titleID);
    EXPECT_EQ(store->timelineSelection,
              (std::set<TimelineSelectionID>{TimelineSelectionID::graphic(target, titleID)}));
    EXPECT_EQ(store->undoStack.size(), 1u);
    EXPECT_EQ(store->status, "Title moved over footage • ⌘Z to undo");
}

TEST_F(CardMoveTest, RefusedTargetsChangeNothing) {
    // Four frames at 20 fps are 0.2 s, less than the 0.25 s that a title's start keeps from the
    // clip's end.
    open(timeline({footage20, background}, {videoClip(footage20, 0, 4), card(background, 6),
                                            card(background, 2), videoClip(footage20, 100, 180)}));
    const Project before = store->project;
    EXPECT_FALSE(moveTitleCardToOverlay(*store, clip(1).id, clip(0).id, 0)); // 0.2 s long
    EXPECT_FALSE(moveTitleCardToOverlay(*store, clip(1).id, clip(2).id, 0)); // another card
    EXPECT_FALSE(moveTitleCardToOverlay(*store, clip(1).id, clip(1).id, 0)); // itself
    EXPECT_FALSE(moveTitleCardToOverlay(*store, clip(3).id, clip(1).id, 0)); // footage is no card
    EXPECT_FALSE(moveTitleCardToOverlay(*store, clip(1).id, clip(3).id, std::nan("")));
    EXPECT_EQ(store->project, before);
    EXPECT_TRUE(store->undoStack.empty());
}

TEST_F(CardMoveTest, TheCardsMarkersMoveWithItsTitle) {
    struct Case {
        // The marker keeps its distance from the title's start: 2 + 1 + 1.5 = 4.5 s. Dropped at 3
        // s it would fall at 6.5 s, beyond the 6 s timeline, so it is held just inside the end.
        double dropAt, markerIn, expectedProjectTime;
    };
    // After the move the timeline is 2 s + 4 s long and the target starts at 2 s.
    const Case cases[] = {{1.0, 1.5, 4.5}, {3.0, 1.5, 6 - 0.0001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dropAt);
        openWithCard();
        Marker marker = test::markerOn(clip(1), 0);
        marker.localTime = c.markerIn;
        store->project.markers = {marker};
        ASSERT_TRUE(moveTitleCardToOverlay(*store, clip(1).id, clip(2).id, c.dropAt));
        const Marker& moved = store->project.markers.front();
        // Index 1 is the target by now, as the card is gone. The marker is tied to a source frame
        // there instead of a time within the card, and subtracting 2 turns project time into time
        // within the target.
        EXPECT_EQ(moved.segmentID, clip(1).id);
        EXPECT_FALSE(moved.localTime);
        EXPECT_EQ(moved.frame, clip(1).sourceFrame(c.expectedProjectTime - 2, 20));
    }
}

} // namespace title_range_editing_test
} // namespace zb
