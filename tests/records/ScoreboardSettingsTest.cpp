/*
 * Checks the rules a ScoreboardSettings keeps: its JSON form, which labels, scores, frames and
 * colours validate() accepts, and what the board shows at a given frame. Scores start from
 * homeScore and awayScore and are overridden by the scoreChanges list, which setScore() edits and
 * scores() reads. The clock is worked out from a start time tied to an anchor frame, then turned
 * into text by format(). The remaining tests cover colours: the choice of a readable clock text
 * and what a style switch replaces or keeps. Where a method edits or cleans input, its result is
 * usually passed through validate() again.
 */
#include "scoreboard/Scoreboard.h"

#include "support/RecordTestSupport.h"

#include <functional>
#include <limits>

namespace zb {
namespace scoreboard_settings_test {

using test::decoded;
using test::encoded;

// Repeats whole pieces, so a character made of several code points is not split; a count of zero
// gives an empty string.
std::string repeated(const std::string& piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

const std::string kFlag = "\U0001F1EF\U0001F1F5"; // one character, 8 bytes
// Four people joined by U+200D: one character of 25 bytes.
const std::string kFamily = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";

// Turns the exception from validate() into a yes or no for the tables. Only ModelError counts as a
// refusal; another exception type would escape and fail the test.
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
    // The count catches an extra key that the list of names below would not mention.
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
    // Each change may carry one side only. The side left out gets no key in the JSON, which keeps
    // "no change" apart from a score of 0.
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
    // A missing style stays unset and is not filled in as classic.
    EXPECT_EQ(decoded<ScoreboardSettings>(j).style, std::nullopt);
    // Unknown, wrongly capitalised and hyphenated names all raise an error; there is no fallback
    // to a default style.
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
    // Classic's colours are the defaults of a fresh settings object. The style switching test
    // below depends on this when it starts from untouched settings.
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
    // Two limits apply together: 16 characters as a reader sees them, and 256 bytes. Ten families
    // take 250 bytes and pass; sixteen are within the character limit but take 400 bytes. The
    // joiners U+200C and U+200D are allowed inside a label, while control characters and other
    // format characters are not. The row with a NUL passes its length, because a plain literal
    // would end at the NUL and test only "A".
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
        // The same label goes into a team name and into the period, in separate objects, so both
        // fields are held to one rule and a failure points to one of them.
        ScoreboardSettings home;
        home.homeName = c.label;
        ScoreboardSettings period;
        period.period = c.label;
        EXPECT_EQ(passes(home), c.valid) << c.label;
        EXPECT_EQ(passes(period), c.valid) << c.label;
    }
}

TEST(ScoreboardSettings, SanitizedLabel) {
    // Cleaning drops forbidden characters but keeps the joiner. The limit is itself held within 0
    // to 16: -3 gives an empty label and 40 gives 16 characters. An eleventh family would bring
    // the label to 275 bytes, so it is left out whole instead of being cut in the middle.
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
        // Whatever comes out must be accepted as a label, so the cleaning and the validation rules
        // have to be changed together.
        EXPECT_TRUE(passes(s)) << label;
    }
}

TEST(ScoreboardSettings, ValidateLimits) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    using Edit = std::function<void(ScoreboardSettings&)>;
    using Changes = std::vector<ScoreboardScoreChange>;
    const struct {
        const char* what;
        // A std::function and not a plain function pointer, because some edits capture the NaN
        // value.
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
             // A colour can hold any number of components, so the count has to be checked as well
             // as the range; exactly three are accepted.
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
             // Frame 0 and score 99 are both the outer allowed values, and each entry sets a
             // different side.
             s.scoreChanges = Changes{{0, 1, {}}, {5, {}, 99}};
         },
         true},
        {"changes empty", [](auto& s) { s.scoreChanges = Changes{}; }, true},
        {"same frame",
         [](auto& s) {
             // Frames must strictly increase. Two changes on one frame are refused even if they
             // set different sides; they belong in a single entry.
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
             // An entry that sets neither side would change nothing and is refused.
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
             // Frames count up from 0, so the list is in order and its length alone decides this
             // row and the next.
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
        // Fresh settings for each row, so one edit cannot hide or cause the failure of another.
        ScoreboardSettings s;
        c.edit(s);
        EXPECT_EQ(passes(s), c.valid) << c.what;
    }
}

using Changes = std::vector<ScoreboardScoreChange>;

// Starting scores of 4 and 5 differ from each other and from the default 0, so a result shows
// whether it came from the start values, and from which side.
ScoreboardSettings withChanges(Changes changes) {
    ScoreboardSettings s;
    s.homeScore = 4;
    s.awayScore = 5;
    s.scoreChanges = std::move(changes);
    return s;
}

TEST(ScoreboardSettings, ScoresInForceAtAFrame) {
    // Home and away are looked up apart: a later change carrying only away keeps the home score
    // of an earlier one.
    const ScoreboardSettings s = withChanges({{100, 1, {}}, {200, {}, 2}, {300, {}, 3}});
    // At 250 the home score is still the 1 set at 100, and the away score is the 2 set at 200. A
    // change counts from its own frame on: 99 reads the start values, 100 the new one. Frames
    // before 0 and far past the last change are answered too.
    const struct {
        std::int64_t frame;
        ScoreboardScore expected;
    } cases[] = {
        {-5, {4, 5}},  {99, {4, 5}},  {100, {1, 5}},     {199, {1, 5}},
        {250, {1, 2}}, {300, {1, 3}}, {1 << 30, {1, 3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s.scores(c.frame), c.expected) << c.frame;
    EXPECT_EQ(ScoreboardSettings{}.scores(10), (ScoreboardScore{0, 0}));
    // An empty list acts like a missing one, and the start values apply.
    EXPECT_EQ(withChanges({}).scores(10), (ScoreboardScore{4, 5}));
}

TEST(ScoreboardSettings, SetScoreFromAFrameOn) {
    const ScoreboardSettings base = withChanges({{100, 1, {}}, {200, {}, 2}});
    // Setting the score that already holds reports false and adds no entry. A change already at
    // the frame gains the new side and keeps its other one, as at 200, where home 3 joins away 2.
    // Other frames get an entry in sorted position. Scores outside 0 to 99 and frames outside the
    // allowed range leave the list as it was.
    const struct {
        const char* what;
        std::int64_t value;
        bool home;
        std::int64_t frame;
        bool changed;
        Changes expected;
    } cases[] = {
        {"already in force", 1, true, 150, false, {{100, 1, {}}, {200, {}, 2}}},
        {"edits the change at the frame", 3, true, 200, true, {{100, 1, {}}, {200, 3, 2}}},
        {"inserts between", 7, false, 150, true, {{100, 1, {}}, {150, {}, 7}, {200, {}, 2}}},
        {"inserts first", 0, true, 10, true, {{10, 0, {}}, {100, 1, {}}, {200, {}, 2}}},
        {"appends", 9, true, 900, true, {{100, 1, {}}, {200, {}, 2}, {900, 9, {}}}},
        {"score 100", 100, true, 150, false, {{100, 1, {}}, {200, {}, 2}}},
        {"score -1", -1, false, 150, false, {{100, 1, {}}, {200, {}, 2}}},
        {"frame -1", 3, true, -1, false, {{100, 1, {}}, {200, {}, 2}}},
        {"frame 2^61", 3, true, ScoreboardSettings::maxFrame + 1, false, {{100, 1, {}}, {200, {}, 2}}},
    };
    for (const auto& c : cases) {
        ScoreboardSettings s = base;
        EXPECT_EQ(s.setScore(c.value, c.home, c.frame), c.changed) << c.what;
        EXPECT_EQ(s.scoreChanges, c.expected) << c.what;
        // Refused or not, each call must leave settings that still pass, above all with the frames
        // in strict order.
        EXPECT_NO_THROW(s.validate()) << c.what;
    }

    // The list is made on the first change and earlier frames keep their scores.
    ScoreboardSettings fresh;
    // The call has to succeed before the scores around frame 400 mean anything, so a failure ends
    // the test here.
    ASSERT_TRUE(fresh.setScore(1, true, 400));
    EXPECT_EQ(fresh.scores(399), (ScoreboardScore{0, 0}));
    EXPECT_EQ(fresh.scores(400), (ScoreboardScore{1, 0}));
}

TEST(ScoreboardSettings, SetScoreStopsAt4096Changes) {
    Changes full;
    for (int i = 0; i < 4096; ++i)
        full.push_back({i * 2, i % 2 ? 1 : 2, {}});
    ScoreboardSettings s = withChanges(full);
    ASSERT_NO_THROW(s.validate());
    EXPECT_TRUE(s.setScore(50, false, 20));  // a frame that has a change
    EXPECT_FALSE(s.setScore(50, false, 21)); // a new frame
    EXPECT_EQ(s.scoreChanges->size(), 4096u);
    // The entry keeps its home score of 2 and gains the away score, which is why a full list can
    // still take this edit.
    EXPECT_EQ((*s.scoreChanges)[10], (ScoreboardScoreChange{20, 2, 50}));
}

TEST(ScoreboardSettings, ClockAroundItsAnchor) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    ScoreboardSettings match;
    // At 30 frames a second, frame 330 is one second past the anchor and frame 0 is ten seconds
    // before it, giving 601 and 590.
    match.startSeconds = 600;
    match.anchorFrame = 300;
    ScoreboardSettings stopped = match;
    stopped.running = false;
    ScoreboardSettings nearEnd = match;
    nearEnd.startSeconds = 59990;
    ScoreboardSettings broken = match;
    // An unusable start and a negative anchor both read as 0, so frame 60 at 30 frames a second
    // shows two seconds.
    broken.startSeconds = nan;
    broken.anchorFrame = -50;
    // The result is held between 0 and 59999. At 0.25 frames a second, frame 0 lies 1200 seconds
    // before the anchor, and 600 - 1200 stops at 0. Near the end, 59990 plus 29990 stops at
    // 999:59. A rate of zero, NaN or infinity cannot be divided by sensibly, and the clock then
    // stays at its start value.
    const struct {
        const char* what;
        const ScoreboardSettings& s;
        std::int64_t frame;
        double fps;
        double seconds;
        const char* shown;
    } cases[] = {
        {"at the anchor", match, 300, 30, 600, "10:00"},
        {"a second after", match, 330, 30, 601, "10:01"},
        {"before counts down", match, 0, 30, 590, "09:50"},
        {"negative frame reads as 0", match, -100000, 1, 300, "05:00"},
        {"far before", match, 0, 0.25, 0, "00:00"},
        {"stopped", stopped, 9000, 30, 600, "10:00"},
        {"fps 0", match, 330, 0, 600, "10:00"},
        {"fps NaN", match, 330, nan, 600, "10:00"},
        {"fps infinite", match, 330, inf, 600, "10:00"},
        {"stops at 999:59", nearEnd, 900000, 30, 59999, "999:59"},
        {"NaN start, negative anchor", broken, 60, 30, 2, "00:02"},
    };
    for (const auto& c : cases) {
        const double seconds = c.s.clockSeconds(c.frame, c.fps);
        EXPECT_DOUBLE_EQ(seconds, c.seconds) << c.what;
        // Formats the computed seconds and not the expected ones, so the two steps are checked as
        // a chain.
        EXPECT_EQ(ScoreboardSettings::format(seconds), c.shown) << c.what;
    }
}

TEST(ScoreboardSettings, FormatOfSeconds) {
    // Seconds are cut, not rounded, so 59.99 still shows 00:59; a value a hair below a whole
    // second counts as that second, so that rounding error does not hold the clock back. Minutes
    // run past 60 without hours, as 6000 seconds give 100:00. NaN and values below 0 show zero,
    // and too large ones stop at 999:59.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "00:00"},
        {59.9999999, "01:00"},
        {59.99, "00:59"},
        {-3, "00:00"},
        {std::numeric_limits<double>::quiet_NaN(), "00:00"},
        {-std::numeric_limits<double>::infinity(), "00:00"},
        {std::numeric_limits<double>::infinity(), "999:59"},
        {6000, "100:00"},
        {70000, "999:59"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScoreboardSettings::format(c.seconds), c.text) << c.seconds;
}

TEST(ScoreboardSettings, ClockTextColourContrastsWithThePanel) {
    const RGB dark{0.025, 0.07, 0.16};
    const RGB white{1, 1, 1};
    // A usable chosen colour is taken as it is, even if it contrasts poorly. Otherwise light
    // panels get the dark ink and dark panels get white. A chosen colour with a missing component
    // or NaN counts as not chosen, and a panel that is itself unusable falls back to the dark ink.
    const struct {
        const char* what;
        RGB clock;
        std::optional<RGB> chosen;
        RGB expected;
    } cases[] = {
        {"classic cyan", {0.12, 0.89, 0.98}, {}, dark},
        {"two-tier ink", {0.07, 0.045, 0.13}, {}, white},
        {"black", {0, 0, 0}, {}, white},
        {"yellow", {1, 0.9, 0}, {}, dark},
        {"mid grey", {0.5, 0.5, 0.5}, {}, dark},
        {"navy", {0.035, 0.18, 0.73}, {}, white},
        {"chosen colour wins", {0, 0, 0}, RGB{1, 0, 0}, {1, 0, 0}},
        {"unusable chosen colour", {0, 0, 0}, RGB{1, 0}, white},
        {"chosen NaN", {0, 0, 0}, RGB{std::numeric_limits<double>::quiet_NaN(), 0, 0}, white},
        {"unusable panel", {2, 0, 0}, {}, dark},
        {"two-component panel", {1, 1}, {}, dark},
    };
    for (const auto& c : cases) {
        ScoreboardSettings s;
        s.clockRGB = c.clock;
        s.clockTextRGB = c.chosen;
        EXPECT_EQ(s.effectiveClockTextRGB(), c.expected) << c.what;
    }
}

TEST(ScoreboardSettings, SwitchingStyleCarriesDefaultColours) {
    const auto classicDefaults = [](const ScoreboardSettings& s) {
        return s.homeRGB == homeRGB(ScoreboardStyle::classic) &&
               s.awayRGB == awayRGB(ScoreboardStyle::classic) &&
               s.clockRGB == clockRGB(ScoreboardStyle::classic);
    };
    // Untouched settings wear classic's colours, so the switch treats all three as defaults and
    // replaces them. The two text colours belong to no style and must come through both switches
    // unchanged.
    ScoreboardSettings s;
    s.textRGB = {0.5, 0.5, 0.5};
    s.clockTextRGB = RGB{0, 0, 0};
    s.setStyle(ScoreboardStyle::twoTier);
    EXPECT_EQ(s.style, ScoreboardStyle::twoTier);
    EXPECT_EQ(s.homeRGB, homeRGB(ScoreboardStyle::twoTier));
    EXPECT_EQ(s.awayRGB, awayRGB(ScoreboardStyle::twoTier));
    EXPECT_EQ(s.clockRGB, clockRGB(ScoreboardStyle::twoTier));
    EXPECT_EQ(s.textRGB, (RGB{0.5, 0.5, 0.5}));
    EXPECT_EQ(s.clockTextRGB, (RGB{0, 0, 0}));
    s.setStyle(ScoreboardStyle::classic);
    EXPECT_EQ(s.style, std::nullopt); // classic is never stored
    // The way back works because the colours still equal those of two-tier, the style being left.
    EXPECT_TRUE(classicDefaults(s));

    ScoreboardSettings chosen;
    // Each colour is judged by itself: this one no longer matches classic's default and is kept,
    // while the other two follow the new style.
    chosen.homeRGB = {0.2, 0.2, 0.2};
    chosen.setStyle(ScoreboardStyle::twoTier);
    EXPECT_EQ(chosen.homeRGB, (RGB{0.2, 0.2, 0.2}));
    EXPECT_EQ(chosen.awayRGB, awayRGB(ScoreboardStyle::twoTier));
    EXPECT_EQ(chosen.clockRGB, clockRGB(ScoreboardStyle::twoTier));
    // On the way back the comparison is with two-tier's defaults, so this colour is kept as well
    // and only the clock panel returns to classic.
    chosen.awayRGB = {0.3, 0.3, 0.3}; // chosen while two-tier
    chosen.setStyle(ScoreboardStyle::classic);
    EXPECT_EQ(chosen.homeRGB, (RGB{0.2, 0.2, 0.2}));
    EXPECT_EQ(chosen.awayRGB, (RGB{0.3, 0.3, 0.3}));
    EXPECT_EQ(chosen.clockRGB, clockRGB(ScoreboardStyle::classic));
}

} // namespace scoreboard_settings_test
} // namespace zb
