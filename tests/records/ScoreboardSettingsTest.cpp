#include "scoreboard/Scoreboard.h"

#include "support/RecordTestSupport.h"

#include <functional>
#include <limits>

namespace zb {
namespace {

using test::decoded;
using test::encoded;

std::string repeated(const std::string& piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

const std::string kFlag = "\U0001F1EF\U0001F1F5"; // one character, 8 bytes
// Four people joined by U+200D: one character of 25 bytes.
const std::string kFamily = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";

bool passes(const ScoreboardSettings& s) {
    try {
        s.validate();
        return true;
    } catch (const ModelError&) {
        return false;
    }
}

TEST(ScoreboardSettings, DefaultsWriteExactlyTheElevenRequiredKeys) {
    const auto j = encoded(ScoreboardSettings{});
    EXPECT_EQ(j.size(), 11u);
    for (const char* key : {"scoreChanges", "clockTextRGB", "period", "style"})
        EXPECT_FALSE(j.contains(key)) << key;
    EXPECT_EQ(j["homeName"], "HOME");
    EXPECT_EQ(j["running"], true);
    test::expectRequired<ScoreboardSettings>(j, {"homeName", "awayName", "homeScore", "awayScore",
                                                 "startSeconds", "anchorFrame", "running", "homeRGB",
                                                 "awayRGB", "clockRGB", "textRGB"});
    EXPECT_EQ(test::roundTrip(ScoreboardSettings{}), ScoreboardSettings{});
}

TEST(ScoreboardSettings, OptionalFieldsRoundTrip) {
    ScoreboardSettings s;
    s.homeName = "東京";
    s.scoreChanges = std::vector<ScoreboardScoreChange>{{100, 1, std::nullopt}, {200, std::nullopt, 2}};
    s.clockTextRGB = RGB{0, 0, 0};
    s.period = "前半";
    s.style = ScoreboardStyle::twoTier;
    const auto j = encoded(s);
    EXPECT_EQ(j["style"], "twoTier");
    EXPECT_EQ(j["scoreChanges"], Json::parse(R"([{"frame": 100, "home": 1}, {"frame": 200, "away": 2}])"));
    EXPECT_EQ(test::roundTrip(s), s);
    test::expectRequired<ScoreboardScoreChange>(j["scoreChanges"][0], {"frame"});
}

TEST(ScoreboardSettings, StyleDecoding) {
    const auto j = encoded(ScoreboardSettings{});
    EXPECT_EQ(decoded<ScoreboardSettings>(j).style, std::nullopt);
    for (const char* raw : {"modern", "Classic", "two-tier"}) {
        auto bad = j;
        bad["style"] = raw;
        EXPECT_THROW(decoded<ScoreboardSettings>(bad), json::DecodeError) << raw;
    }
    EXPECT_EQ(rawValue(ScoreboardStyle::classic), "classic");
    EXPECT_EQ(rawValue(ScoreboardStyle::twoTier), "twoTier");
}

TEST(ScoreboardSettings, StyleTables) {
    const ScoreboardSettings defaults;
    EXPECT_EQ(homeRGB(ScoreboardStyle::classic), defaults.homeRGB);
    EXPECT_EQ(awayRGB(ScoreboardStyle::classic), defaults.awayRGB);
    EXPECT_EQ(clockRGB(ScoreboardStyle::classic), defaults.clockRGB);
    EXPECT_EQ(homeRGB(ScoreboardStyle::twoTier), (RGB{0.81, 0.045, 0.12}));
    EXPECT_EQ(awayRGB(ScoreboardStyle::twoTier), (RGB{0.3, 0.72, 0.88}));
    EXPECT_EQ(clockRGB(ScoreboardStyle::twoTier), (RGB{0.07, 0.045, 0.13}));
    test::inBothLanguages([](bool english) {
        EXPECT_EQ(displayName(ScoreboardStyle::classic), english ? "Classic" : "クラシック");
        EXPECT_EQ(displayName(ScoreboardStyle::twoTier), english ? "Two-tier" : "ダブルライン");
    });
}

TEST(ScoreboardSettings, LabelRule) {
    const struct {
        std::string label;
        bool valid;
    } cases[] = {
        {"", true},
        {repeated("A", 16), true},
        {repeated("A", 17), false},
        {repeated(kFlag, 16), true}, // 16 characters, 128 bytes
        {repeated(kFlag, 17), false},
        {repeated(kFamily, 10), true},  // joined sequences count as one character each
        {repeated(kFamily, 16), false}, // 400 bytes
        {"\U0001F600\u200D\U0001F600", true},
        {"A\u200CB", true},
        {"A\tB", false},
        {std::string("A\0B", 3), false},
        {"A\u200BB", false}, // format character
        {"A\u202EB", false}, // right-to-left override
        {"\xFF\xFE", false}, // not UTF-8
    };
    for (const auto& c : cases) {
        ScoreboardSettings home;
        home.homeName = c.label;
        ScoreboardSettings period;
        period.period = c.label;
        EXPECT_EQ(passes(home), c.valid) << c.label;
        EXPECT_EQ(passes(period), c.valid) << c.label;
    }
}

TEST(ScoreboardSettings, SanitizedLabel) {
    const struct {
        std::string text;
        std::int64_t limit;
        std::string expected;
    } cases[] = {
        {"Team\aA", 12, "TeamA"},
        {"Team\aA", -3, ""},
        {repeated("B", 40), 40, repeated("B", 16)},
        {repeated("B", 40), 12, repeated("B", 12)},
        {"A\u200B\u200DB\tC", 12, "A\u200DBC"},
        {repeated(kFlag, 20), 16, repeated(kFlag, 16)},
        {repeated(kFamily, 16), 16, repeated(kFamily, 10)}, // stops before the 256-byte limit
    };
    for (const auto& c : cases) {
        const auto label = ScoreboardSettings::sanitizedLabel(c.text, c.limit);
        EXPECT_EQ(label, c.expected) << c.text << " / " << c.limit;
        ScoreboardSettings s;
        s.awayName = label;
        EXPECT_TRUE(passes(s)) << label;
    }
}

TEST(ScoreboardSettings, ValidateLimits) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    using Edit = std::function<void(ScoreboardSettings&)>;
    using Changes = std::vector<ScoreboardScoreChange>;
    const struct {
        const char* what;
        Edit edit;
        bool valid;
    } cases[] = {
        {"defaults", [](auto&) {}, true},
        {"score 99", [](auto& s) { s.homeScore = 99; }, true},
        {"score 100", [](auto& s) { s.homeScore = 100; }, false},
        {"score -1", [](auto& s) { s.awayScore = -1; }, false},
        {"start -0", [](auto& s) { s.startSeconds = -0.0; }, true},
        {"start 59999", [](auto& s) { s.startSeconds = 59999; }, true},
        {"start 59999.5", [](auto& s) { s.startSeconds = 59999.5; }, false},
        {"start NaN", [nan](auto& s) { s.startSeconds = nan; }, false},
        {"anchor 2^61-1", [](auto& s) { s.anchorFrame = ScoreboardSettings::maxFrame; }, true},
        {"anchor 2^61", [](auto& s) { s.anchorFrame = ScoreboardSettings::maxFrame + 1; }, false},
        {"anchor -1", [](auto& s) { s.anchorFrame = -1; }, false},
        {"two components",
         [](auto& s) {
             s.homeRGB = {1.0, 0.5};
         },
         false},
        {"component -0.1",
         [](auto& s) {
             s.textRGB = {-0.1, 0, 0};
         },
         false},
        {"component NaN",
         [nan](auto& s) {
             s.clockRGB = {nan, 0, 0};
         },
         false},
        {"clock text ok",
         [](auto& s) {
             s.clockTextRGB = RGB{0, 1, 0};
         },
         true},
        {"clock text 4",
         [](auto& s) {
             s.clockTextRGB = RGB{0, 1, 0, 1};
         },
         false},
        {"changes ok",
         [](auto& s) {
             s.scoreChanges = Changes{{0, 1, {}}, {5, {}, 99}};
         },
         true},
        {"changes empty", [](auto& s) { s.scoreChanges = Changes{}; }, true},
        {"same frame",
         [](auto& s) {
             s.scoreChanges = Changes{{5, 1, {}}, {5, {}, 1}};
         },
         false},
        {"decreasing",
         [](auto& s) {
             s.scoreChanges = Changes{{6, 1, {}}, {5, {}, 1}};
         },
         false},
        {"negative frame",
         [](auto& s) {
             s.scoreChanges = Changes{{-1, 1, {}}};
         },
         false},
        {"no side",
         [](auto& s) {
             s.scoreChanges = Changes{{5, {}, {}}};
         },
         false},
        {"change 100",
         [](auto& s) {
             s.scoreChanges = Changes{{5, 100, {}}};
         },
         false},
        {"4096 changes",
         [](auto& s) {
             Changes c;
             for (int i = 0; i < 4096; ++i)
                 c.push_back({i, 1, {}});
             s.scoreChanges = c;
         },
         true},
        {"4097 changes",
         [](auto& s) {
             Changes c;
             for (int i = 0; i < 4097; ++i)
                 c.push_back({i, 1, {}});
             s.scoreChanges = c;
         },
         false},
    };
    for (const auto& c : cases) {
        ScoreboardSettings s;
        c.edit(s);
        EXPECT_EQ(passes(s), c.valid) << c.what;
    }
}

} // namespace
} // namespace zb
