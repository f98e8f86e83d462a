// Adding titles from the store: overlays and black title clips, the menu's rule, refusals,
// undo, and the text lines of a title for editing in place.

#include "titles/OpeningTitleEditing.h"

#include "../store/StoreTestSupport.h"
#include "model/Localization.h"
#include "platform/settings/Settings.h"
#include "store/TimelineSelection.h"
#include "support/TimelineFixtures.h"
#include "titles/TitleDropTarget.h"
#include "titles/TitleTiming.h"

#include <gtest/gtest.h>

namespace zb {
namespace opening_title_editing_test {

using test::freezeClip;
using test::medium;
using test::timeline;
using test::videoClip;
using Target = OpeningTitleDropTarget;

struct OpeningTitleEditingTest : ::testing::Test {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    Media m = medium(30, 10'000);

    void SetUp() override { settings::setValue(L10n::languageSettingKey, "en"); }
    void TearDown() override { settings::remove(L10n::languageSettingKey); }

    void open(Project p) {
        store->project = test::withHolds(std::move(p));
        store->setShowingProjectStart(false);
        store->normalize();
        store->dirty = false;
        store->undoStack.clear();
    }
    // Clips of 3 s, 3 s and 4 s (a 10-s project whose last clip starts at 6 s); the second is a
    // freeze held 3 s.
    void openThreeClips() {
        open(timeline({m}, {videoClip(m, 0, 90), freezeClip(m, 40, 3.0), videoClip(m, 100, 220)}));
    }
    const Graphic& lastGraphic(std::size_t clip) const { return store->project.segments.at(clip).graphics.back(); }
};

TEST_F(OpeningTitleEditingTest, OverlaysTakeTheTimeLeftAndSnapToTheSourceFrame) {
    openThreeClips();
    const Uuid last = store->project.segments[2].id;
    addOpeningTitle(*store, OpeningTitleStyle::cornerGlass, Target::overlay(last, 1.0));
    const Graphic& g = lastGraphic(2);
    EXPECT_DOUBLE_EQ(g.openingTitle->duration, 3.0);
    EXPECT_EQ(g.openingTitle->spansClips, true);
    EXPECT_EQ(g.openingTitle->startFrame, 130);
    EXPECT_EQ(g.text, "BEAT THE PRESS");
    EXPECT_EQ(g.openingTitle->subtitle, "FOCUS");
    ASSERT_EQ(g.points.size(), 1u);
    EXPECT_EQ(g.points[0], (Point{0.8, 0.09}));
    EXPECT_EQ(store->status, "Title overlaid • Edit text, colors and duration in the inspector");
    EXPECT_EQ(store->selectedGraphic(), g.id);
    EXPECT_EQ(store->selected(), 2);
    EXPECT_EQ(store->lastOpeningTitleStyle, OpeningTitleStyle::cornerGlass);
    EXPECT_EQ(store->undoStack.size(), 1u);

    // A video clip starting at source frame 100, 30 fps: 0.51 s shows frame 115, and the
    // playhead snaps to 0.5 s.
    open(timeline({m}, {videoClip(m, 100, 400)}));
    addOpeningTitle(*store, OpeningTitleStyle::impact, Target::overlay(store->project.segments[0].id, 0.51));
    EXPECT_EQ(lastGraphic(0).openingTitle->startFrame, 115);
    EXPECT_DOUBLE_EQ(store->localTime, 0.5);
    EXPECT_EQ(lastGraphic(0).text, "MATCH DAY");
    EXPECT_EQ(lastGraphic(0).openingTitle->subtitle, "MATCH HIGHLIGHTS");

    // On a freeze the title starts at the local time, within the hold.
    openThreeClips();
    const Uuid freeze = store->project.segments[1].id;
    addOpeningTitle(*store, OpeningTitleStyle::bottomCaption, Target::overlay(freeze, 1.2));
    EXPECT_EQ(lastGraphic(1).openingTitle->localStartTime, 1.2);
    EXPECT_EQ(lastGraphic(1).openingTitle->startFrame, 40);
    EXPECT_EQ(lastGraphic(1).openingTitle->subtitle, "");
    EXPECT_EQ(lastGraphic(1).text, "DEFENCE → ATTACK");
}

TEST_F(OpeningTitleEditingTest, RefusalsChangeNothingButTheStatus) {
    struct Case {
        std::size_t clip;
        double time;
        std::string status;
    } cases[] = {
        {2, 3.8, "Place the title a little before the timeline ends"}, // 0.2 s left
        {1, 3.0, ""},                                                   // at the freeze's end
        {2, -1, ""},
        {2, std::numeric_limits<double>::quiet_NaN(), ""},
        {0, 3.0, ""}, // at the video clip's end
    };
    for (const Case& c : cases) {
        openThreeClips();
        store->status.clear();
        const Project before = store->project;
        const int selected = store->selected();
        addOpeningTitle(*store, OpeningTitleStyle::impact, Target::overlay(store->project.segments[c.clip].id, c.time));
        EXPECT_EQ(store->project, before) << c.time;
        EXPECT_EQ(store->status, c.status) << c.time;
        EXPECT_TRUE(store->undoStack.empty()) << c.time;
        EXPECT_EQ(store->selected(), selected);
    }
    openThreeClips();
    const Project before = store->project;
    addOpeningTitle(*store, OpeningTitleStyle::impact, Target::overlay(Uuid::random(), 1));
    addOpeningTitle(*store, OpeningTitleStyle::impact, Target::insert(4));
    EXPECT_EQ(store->project, before);
    // While the timeline may not be edited, every command is silent.
    store->processingAsset = true;
    EXPECT_FALSE(canAddOpeningTitle(*store));
    addOpeningTitleShortcut(*store);
    addOpeningTitle(*store, OpeningTitleStyle::impact, Target::insert(0));
    EXPECT_EQ(store->project, before);
    EXPECT_TRUE(store->undoStack.empty());
}

TEST_F(OpeningTitleEditingTest, ABlackTitleClipAndItsMediumGoInOneStepAndOutWithOneUndo) {
    openThreeClips();
    const Project before = store->project;
    addOpeningTitle(*store, OpeningTitleStyle::neon, Target::insert(3));
    ASSERT_EQ(store->project.segments.size(), 4u);
    const Segment& clip = store->project.segments[3];
    EXPECT_EQ(clip.kind, Segment::Kind::freeze);
    EXPECT_EQ(clip.titleCard, true);
    EXPECT_DOUBLE_EQ(clip.hold, 5.0);
    ASSERT_EQ(clip.graphics.size(), 1u);
    EXPECT_FALSE(clip.graphics[0].openingTitle->localStartTime);
    EXPECT_DOUBLE_EQ(clip.graphics[0].openingTitle->duration, 5.0);
    const Media* background = store->project.mediaFor(clip);
    ASSERT_TRUE(background);
    EXPECT_TRUE(background->titleBackground);
    EXPECT_FALSE(background->path);
    EXPECT_DOUBLE_EQ(background->fps, 30);
    EXPECT_EQ(background->frameCount, 1);
    EXPECT_EQ(background->name, "Title / Black");
    EXPECT_EQ(store->selected(), 3);
    EXPECT_EQ(store->status, "Black title clip added • Drag its edge to change duration");
    // The title shows for the whole hold of its clip.
    EXPECT_TRUE(isOpeningTitleVisible(clip.graphics[0], clip, 4.9, 30));

    store->undo();
    EXPECT_EQ(store->project.segments, before.segments);
    EXPECT_EQ(store->project.media, before.media);

    // In an empty project the menu puts a black clip at 0.
    open(Project{});
    addOpeningTitleShortcut(*store);
    ASSERT_EQ(store->project.segments.size(), 1u);
    EXPECT_EQ(store->project.segments[0].titleCard, true);
    EXPECT_EQ(store->project.media.size(), 1u);
}

TEST_F(OpeningTitleEditingTest, TheMenuOverlaysASelectedClipElseInsertsByThePlayheadsHalf) {
    struct Case {
        bool selected;
        double playhead;
        std::size_t clips;     // after the command
        std::size_t blackAt;   // where the black clip went (when inserted)
        double overlayAt;      // where the overlay went (when overlaid)
    } cases[] = {
        {true, 3.9, 3, 0, 3.75}, // clamped to the clip's length − 0.25
        {true, 1.0, 3, 0, 1.0},
        {false, 2.1, 4, 3, 0},   // in the second half of the 4-s clip: after it
        {false, 1.9, 4, 2, 0},   // in its first half: before it
    };
    for (const Case& c : cases) {
        openThreeClips();
        store->lastOpeningTitleStyle = OpeningTitleStyle::split;
        store->choose(2);
        store->localTime = c.playhead;
        store->timelineSelection.clear();
        if (c.selected) store->timelineSelection.insert(TimelineSelectionID::segment(store->project.segments[2].id));
        addOpeningTitleShortcut(*store);
        ASSERT_EQ(store->project.segments.size(), c.clips) << c.playhead;
        if (c.selected) {
            EXPECT_EQ(lastGraphic(2).openingTitle->style, OpeningTitleStyle::split);
            EXPECT_NEAR(store->localTime, c.overlayAt, 1.0 / 30) << c.playhead;
        } else {
            EXPECT_EQ(store->project.segments[c.blackAt].titleCard, true) << c.playhead;
        }
    }
    // A selected clip shorter than 0.25 s is refused with a message.
    open(timeline({m}, {videoClip(m, 0, 6)}));
    store->timelineSelection = {TimelineSelectionID::segment(store->project.segments[0].id)};
    const Project before = store->project;
    addOpeningTitleShortcut(*store);
    EXPECT_EQ(store->project, before);
    EXPECT_EQ(store->status, "Choose a clip at least 0.25 seconds long for a title");
}

TEST_F(OpeningTitleEditingTest, JapaneseTextsAreChosenByTheDisplayLanguage) {
    settings::setValue(L10n::languageSettingKey, "ja");
    openThreeClips();
    addOpeningTitle(*store, OpeningTitleStyle::cornerSlash, Target::overlay(store->project.segments[0].id, 0.5));
    EXPECT_EQ(lastGraphic(0).text, "ハイプレス攻略");
    EXPECT_EQ(store->status, "タイトルを重ねました • 右側で文字・色・表示時間を編集");
    addOpeningTitle(*store, OpeningTitleStyle::impact, Target::insert(0));
    EXPECT_EQ(store->project.mediaFor(store->project.segments[0])->name, "タイトル / 黒背景");
    EXPECT_EQ(store->status, "黒背景のタイトルを追加しました • 端をドラッグして長さを変更");
}

TEST_F(OpeningTitleEditingTest, TextRegionsOfATitleSelectedAtItsStartAreMeasuredFullyIn) {
    openThreeClips();
    const Uuid clip = store->project.segments[0].id;
    addOpeningTitle(*store, OpeningTitleStyle::impact, Target::overlay(clip, 0));
    Graphic g = lastGraphic(0);
    ASSERT_EQ(store->selectedGraphic(), g.id);
    ASSERT_EQ(store->rate(), 0);
    // At the title's start nothing is drawn yet; measured at 0.9 s its lines are there.
    EXPECT_TRUE(OpeningTitleRenderer::textRegions(g, 0).empty());
    const auto regions = titleTextRegions(*store, g);
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].rect, OpeningTitleRenderer::textRegions(g, 0.9)[0].rect);
    // A 1-s title is measured at half its length.
    store->project.segments[0].graphics.back().openingTitle->duration = 1.0;
    g = lastGraphic(0);
    EXPECT_EQ(titleTextRegions(*store, g)[0].rect, OpeningTitleRenderer::textRegions(g, 0.5)[0].rect);
    // The viewer asks through its services.
    ASSERT_TRUE(store->canvasServices.titleTextRegions);
    EXPECT_EQ(store->canvasServices.titleTextRegions(*store, g).size(), 2u);
}

TEST_F(OpeningTitleEditingTest, PreviewPlaysTheSelectedTitleFromItsStartKeepingTheSelections) {
    openThreeClips();
    // A title 2 s into the third clip (source frame 100 + 60).
    addOpeningTitle(*store, OpeningTitleStyle::minimal, Target::overlay(store->project.segments[2].id, 2.0));
    const Uuid title = lastGraphic(2).id;
    const std::set<TimelineSelectionID> selection = {TimelineSelectionID::segment(store->project.segments[0].id)};
    store->timelineSelection = selection;
    store->seekGlobal(0.5);
    store->setSelectedGraphic(title);
    store->timelineSelection = selection;
    previewOpeningTitle(*store);
    EXPECT_NEAR(store->timelineTime(), store->project.offset(2) + 2.0, 1e-6);
    EXPECT_NE(store->rate(), 0);
    EXPECT_EQ(store->selectedGraphic(), title);
    EXPECT_EQ(store->timelineSelection, selection);
}

// "Play animation ▶" plays the title and stops on its last frame instead of playing on into
// the clips after it; a rate change or a seek past that frame leaves playback to the user.
TEST_F(OpeningTitleEditingTest, PreviewStopsOnTheTitlesLastFrame) {
    // A 5-s title 1 s into the first clip ends at 6 s; the project runs to 10 s. The clips'
    // medium is drawn, not a file the playback clock would find missing.
    m.path.reset();
    const auto playPreview = [&] {
        openThreeClips();
        addOpeningTitle(*store, OpeningTitleStyle::impact,
                        Target::overlay(store->project.segments[0].id, 1.0));
        const Graphic& title = lastGraphic(0);
        ASSERT_DOUBLE_EQ(title.openingTitle->duration, 5.0);
        previewOpeningTitle(*store);
        ASSERT_NE(store->rate(), 0);
        ASSERT_NEAR(store->timelineTime(), 1.0, 1e-6);
    };
    const auto tick = [&](double seconds) {
        fixture.clock->time += seconds;
        ASSERT_TRUE(fixture.clock->tick);
        fixture.clock->tick();
    };

    playPreview();
    for (int i = 0; i < 20 && store->rate() != 0; ++i)
        tick(0.4);
    EXPECT_EQ(store->rate(), 0);
    EXPECT_NEAR(store->timelineTime(), 6.0 - 1.0 / 30, 1e-9);
    EXPECT_FALSE(store->playbackStopTime);

    // Sped up by the user, the playback is the user's own.
    playPreview();
    store->shuttle(1); // twice as fast: 6 s in 3 s
    for (int i = 0; i < 4; ++i)
        tick(0.75);
    EXPECT_NE(store->rate(), 0);
    EXPECT_GT(store->timelineTime(), 6.0);

    // Moved past the title's end while playing, it plays on.
    playPreview();
    store->seekGlobal(7.0);
    tick(0.5);
    EXPECT_NE(store->rate(), 0);
    EXPECT_NEAR(store->timelineTime(), 7.5, 1e-6);
}

} // namespace opening_title_editing_test
} // namespace zb
