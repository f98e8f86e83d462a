/*
 * Checks the small text and enabling rules behind the workspace rows: badges, mottos, display
 * entries, timecode, scrub range, cutting, trimming and footnotes. Most rules are plain functions
 * tried with tables of input and expected output. Where a text is translated, the test checks
 * Japanese first and then opens an English scope that lasts to its end.
 */
#include "editor/WorkspaceRules.h"

#include "support/LanguageScope.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zb {
namespace workspace_rules_test {

TEST(WorkspaceRules, RateBadgeShowsDirectionAndSize) {
    // The sign picks the arrow and the size is printed without trailing zeros, so -0.5 gives ◀
    // 0.5× and 2 gives ▶ 2×. Zero and NaN have no direction to show and give no badge.
    const std::vector<std::pair<double, std::optional<std::string>>> cases{
        {0, std::nullopt}, {1, "▶ 1×"},       {-0.5, "◀ 0.5×"}, {2, "▶ 2×"},
        {-8, "◀ 8×"},      {0.25, "▶ 0.25×"}, {1.5, "▶ 1.5×"},  {std::nan(""), std::nullopt},
    };
    for (const auto& [rate, text] : cases)
        EXPECT_EQ(rateBadgeText(rate), text) << rate;
}

TEST(WorkspaceRules, ModeBadgeAndMottoByClip) {
    struct Case {
        ClipFacts clip;
        std::string word;
        bool accented;
        std::string motto;
    };
    // With no clip the video wording is used. A title card is also a freeze: its word becomes
    // TITLE, but the motto stays that of a freeze.
    const std::vector<Case> cases{
        {{}, "VIDEO", false, "プレーを見つける。"},
        {{.hasClip = true, .video = true}, "VIDEO", false, "プレーを見つける。"},
        {{.hasClip = true, .freeze = true}, "FREEZE", true, "止めて、伝える。"},
        {{.hasClip = true, .freeze = true, .titleCard = true}, "TITLE", true, "止めて、伝える。"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(modeBadgeWord(c.clip), c.word);
        EXPECT_EQ(modeBadgeAccented(c.clip), c.accented);
        EXPECT_EQ(modeMotto(c.clip), c.motto);
    }
    test::LanguageScope english(DisplayLanguage::en);
    EXPECT_EQ(modeMotto({.hasClip = true, .freeze = true}), "Freeze. Explain.");
    // The badge word stays the same in both languages, unlike the motto.
    EXPECT_EQ(modeBadgeWord({.hasClip = true, .freeze = true}), "FREEZE");
}

TEST(WorkspaceRules, DisplayEntriesNumberTheScreensAndOnlyNineHaveKeys) {
    // Eleven equal names show that the number in the title comes from the position, and they reach
    // past the ninth shortcut.
    const std::vector<std::string> names(11, "HDMI");
    const auto japanese = displayMenuEntries(names);
    ASSERT_EQ(japanese.size(), 11u);
    EXPECT_EQ(japanese[0].title, "モニター 1：HDMI");
    EXPECT_EQ(japanese[8].shortcutDigit, 9);
    // Index 9 is the tenth screen, which no single digit from 1 to 9 can stand for.
    EXPECT_EQ(japanese[9].shortcutDigit, std::nullopt);
    EXPECT_EQ(japanese[10].shortcutDigit, std::nullopt);
    test::LanguageScope english(DisplayLanguage::en);
    EXPECT_EQ(displayMenuEntries(names)[10].title, "Display 11: HDMI");
}

TEST(WorkspaceRules, TransportTimecodeAndScrubRange) {
    Project project;
    EXPECT_EQ(transportTimecode(1.5, project), "00:01:15"); // no frame rate: 30 fps
    project.frameRateSettings = FrameRateSettings{.automatic = true};
    EXPECT_EQ(transportTimecode(1.5, project), "00:01:15"); // automatic without video: 30 fps
    project.frameRateSettings->resolved = FrameRate{25, 1};
    // The fields are minutes, seconds and frames. 61.5 s is 1 minute, 1 second and half a second;
    // half of 25 frames is 12.5, shown as 12.
    EXPECT_EQ(transportTimecode(61.5, project), "01:01:12");
    // The upper bound never reaches zero here, so the slider keeps a range even without a
    // duration. NaN gets the same floor.
    EXPECT_EQ(scrubUpperBound(0), 0.001);
    EXPECT_EQ(scrubUpperBound(12.5), 12.5);
    EXPECT_EQ(scrubUpperBound(std::nan("")), 0.001);
}

TEST(WorkspaceRules, EnablingOfCutFreezeAndTrim) {
    const ClipFacts none{}, video{.hasClip = true, .video = true}, freeze{.hasClip = true, .freeze = true};
    EXPECT_FALSE(canCut(none));
    EXPECT_FALSE(canCut(freeze));
    EXPECT_TRUE(canCut(video));
    EXPECT_FALSE(canFreeze(none));
    // A clip that is already a freeze can be frozen again, while cutting is for video only.
    EXPECT_TRUE(canFreeze(freeze));
    EXPECT_TRUE(canFreeze(video));
    using F = std::optional<std::int64_t>;
    // Trimming needs both marks, with IN strictly before OUT. Equal marks enclose nothing, and
    // reversed marks are refused rather than swapped.
    const std::vector<std::tuple<F, F, bool>> trims{{40, 40, false},
                                                    {30, 90, true},
                                                    {30, std::nullopt, false},
                                                    {std::nullopt, 90, false},
                                                    {90, 30, false}};
    for (const auto& [in, out, enabled] : trims)
        EXPECT_EQ(canTrimRange(in, out), enabled);
}

TEST(WorkspaceRules, PendingPointsAndFootnoteTexts) {
    EXPECT_FALSE(showsPendingPoints(0, false));
    EXPECT_TRUE(showsPendingPoints(3, false));
    // The flag hides the row even though three points are waiting.
    EXPECT_FALSE(showsPendingPoints(3, true));
    EXPECT_EQ(pendingPointsText(3), "3 点");
    EXPECT_EQ(pendingPointsText(1), "1 点");
    EXPECT_EQ(emptyProjectFootnote(MediaStorage::copy), "映像をコピーして管理");
    // Without a stored choice the footnote uses the link wording.
    EXPECT_EQ(emptyProjectFootnote(std::nullopt), "元の映像にリンク");
    EXPECT_EQ(shortcutHints().back(), "Ctrl+D  複製");
    test::LanguageScope english(DisplayLanguage::en);
    EXPECT_EQ(pendingPointsText(3), "3 points");
    // Only English has a separate singular; the Japanese text keeps one form for 1 and 3.
    EXPECT_EQ(pendingPointsText(1), "1 point");
    EXPECT_EQ(emptyProjectFootnote(MediaStorage::link), "Link to original media");
    EXPECT_EQ(trackingCancelledStatus(), "Tracking cancelled");
    EXPECT_EQ(focusButtonText(true), "Back to editing");
}

} // namespace workspace_rules_test
} // namespace zb
