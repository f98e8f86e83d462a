/*
 * Pins the raw strings of the path styles, their order, and their labels in Japanese and English.
 */
#include "ghost/PlayerMovementPath.h"

#include "model/Localization.h"
#include "platform/settings/Settings.h"

#include <gtest/gtest.h>

namespace zb {
namespace player_move_path_style_test {

TEST(PlayerMovePathStyle, RawStringsInChoiceOrder) {
    const auto cases = allCases<PlayerMovePathStyle>();
    ASSERT_EQ(cases.size(), 3u);
    const char* expected[] = {"straight", "curve", "polyline"};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(rawValue(cases[i]), expected[i]);
        EXPECT_EQ(enumFromRaw<PlayerMovePathStyle>(expected[i]), cases[i]);
    }
    // Matching is exact: a different case, an unknown word and an empty string all give no value.
    for (const char* unknown : {"Straight", "corners", ""})
        EXPECT_FALSE(enumFromRaw<PlayerMovePathStyle>(unknown));
}

TEST(PlayerMovePathStyle, Labels) {
    // label() follows the language setting at the time of the call, so changing it between calls
    // is enough.
    settings::setValue(L10n::languageSettingKey, "ja");
    EXPECT_EQ(label(PlayerMovePathStyle::curve), "\xE6\x9B\xB2\xE7\xB7\x9A");
    EXPECT_EQ(label(PlayerMovePathStyle::polyline), "\xE6\x8A\x98\xE3\x82\x8C\xE7\xB7\x9A");
    settings::setValue(L10n::languageSettingKey, "en");
    EXPECT_EQ(label(PlayerMovePathStyle::straight), "Straight");
    EXPECT_EQ(label(PlayerMovePathStyle::polyline), "Corners");
    // The setting outlives the test, so it is removed to keep later tests from running in English.
    settings::remove(L10n::languageSettingKey);
}

} // namespace player_move_path_style_test
} // namespace zb
