/*
 * Checks the rules that decide what the editor's library offers: which graphic kinds a clip lists
 * and can use, the wording of tracking prompts, which media the video tab shows, and when material
 * layers may be edited. The first two tests feed plain ClipFacts and TrackingPickState values to
 * the rule functions. The media test builds a small project, and the last one changes a real store
 * step by step.
 */
#include "editor/LibraryRules.h"

#include "model/Model.h"
#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"
#include "support/TimelineFixtures.h"

#include <gtest/gtest.h>

namespace zb {
namespace library_rules_test {

using K = GraphicKind;

// Filters kinds(section) without reordering it, so the comparisons below fix the order of the rows
// as well as their presence.
std::vector<K> listed(std::string_view section, const ClipFacts& clip) {
    std::vector<K> out;
    for (const K kind : kinds(section))
        if (isListedInLibrary(kind, clip)) out.push_back(kind);
    return out;
}

// The three facts differ only in their flags, so a rule can be tried without building a project or
// a store.
const ClipFacts noClip{};
const ClipFacts videoClip{.hasClip = true, .video = true};
const ClipFacts freezeClip{.hasClip = true, .freeze = true};

TEST(LibraryRules, SectionsListWhatTheClipCanTake) {
    // With no clip and on video only spaces, text and the kinds that follow a tracked player.
    for (const ClipFacts& clip : {noClip, videoClip}) {
        EXPECT_EQ(listed("リング", clip), (std::vector<K>{K::ring, K::teamRing, K::manToMan}));
        EXPECT_EQ(listed("矢印・線", clip), (std::vector<K>{K::simpleArrow, K::arrow, K::loftedArc}));
        EXPECT_EQ(listed("エリア", clip), (std::vector<K>{K::space}));
        EXPECT_EQ(listed("光・文字", clip), (std::vector<K>{K::colorSpot, K::ghostReplay, K::trail,
                                                            K::qvrSpotlight, K::spotlight, K::text}));
    }
    // A freeze lists every kind but names, trails and ghost replays.
    for (const std::string_view title : librarySectionTitles)
        for (const K kind : kinds(title))
            EXPECT_EQ(isListedInLibrary(kind, freezeClip),
                      kind != K::name && kind != K::trail && kind != K::ghostReplay)
                << rawValue(kind);
    // Every listed row is usable; unlisted kinds on video are not.
    for (const ClipFacts& clip : {noClip, videoClip, freezeClip})
        for (const std::string_view title : librarySectionTitles)
            for (const K kind : kinds(title))
                if (isListedInLibrary(kind, clip)) {
                    EXPECT_TRUE(isUsableInLibrary(kind, clip)) << rawValue(kind);
                }
    // laserWall is listed on a freeze but not on video, so it shows the unusable side of the rule.
    EXPECT_FALSE(isUsableInLibrary(K::laserWall, videoClip));
    // A title that matches no section yields the same kinds as the 光・文字 section instead of an
    // empty list.
    EXPECT_EQ(kinds("anything else"), kinds("光・文字"));
}

TEST(LibraryRules, TrackingPickPromptsInBothLanguages) {
    struct Case {
        TrackingPickState state;
        std::string japanese, english;
    };
    // The third row has both repairing and firstPointPicked set and expects the repair prompt, so
    // repairing wins over the A and B steps.
    const std::vector<Case> cases{
        {{.kind = K::manToMan}, "A地点の選手をクリック", "Click player A"},
        {{.kind = K::manToMan, .firstPointPicked = true}, "B地点の選手をクリック", "Click player B"},
        {{.kind = K::manToMan, .repairing = true, .firstPointPicked = true},
         "修正する選手の胸をクリック",
         "Click the player to repair"},
        {{.kind = K::trail, .target = TrackingTarget::ball},
         "ボールの中心をクリック",
         "Click the center of the ball"},
        {{.kind = K::trail}, "選手の胸をクリック", "Click the player's chest"},
        {{.kind = K::teamRing},
         "選手を順にクリック · Enterで確定",
         "Click players in order · Enter to finish"},
        {{.kind = K::ring}, "選手の胸をクリック", "Click the player's chest"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trackingPickPrompt(c.state), c.japanese);
        // The scope ends with the loop body, so the next case starts in Japanese again.
        test::LanguageScope english(DisplayLanguage::en);
        EXPECT_EQ(trackingPickPrompt(c.state), c.english);
    }
    EXPECT_EQ(trackingHint(true, K::ghostReplay), "選手をクリックして残像を自動で作成");
    EXPECT_EQ(trackingHint(false, K::ghostReplay), "Ctrlを押しながら配置すると手動追跡");
}

TEST(LibraryRules, VideoTabLeavesOutTitleBackgrounds) {
    Media match = test::footage();
    Media flagged = test::footage(30, 10, "/footage/black.mp4");
    flagged.titleBackground = true;
    // This media is not flagged itself; it is left out only because the title card segment below
    // uses it.
    Media usedByTitle = test::footage(30, 10, "/footage/card.mp4");
    Segment card = test::freezeClip(usedByTitle, 0, 3);
    card.titleCard = true;
    const Project p = test::timeline({match, flagged, usedByTitle}, {test::videoClip(match, 0, 100), card});
    const auto media = libraryMedia(p);
    // Stops the test here on a wrong count, because the next line indexes the first element.
    ASSERT_EQ(media.size(), 1u);
    EXPECT_EQ(media[0]->id, match.id);
    EXPECT_TRUE(libraryMedia(test::timeline({flagged}, {})).empty());
}

TEST(LibraryRules, MaterialsCannotBeAddedWhileAnAnalysisRuns) {
    test::StoreFixture fixture;
    auto store = fixture.make();
    EXPECT_FALSE(canEditMaterialLayers(*store)); // no clip
    Media match = test::footage();
    store->project = test::timeline({match}, {test::videoClip(match, 0, 300)});
    store->setSelected(0);
    EXPECT_TRUE(canEditMaterialLayers(*store));
    store->trackingJob = std::make_shared<RingTrackingJob>();
    EXPECT_FALSE(canEditMaterialLayers(*store));
    // The job is removed before exporting is set, so the second refusal can come only from the
    // export.
    store->trackingJob.reset();
    store->exporting = true;
    EXPECT_FALSE(canEditMaterialLayers(*store));
}

} // namespace library_rules_test
} // namespace zb
