/*
 * Pins how ClipTransition is stored, which durations it accepts and how its styles are named in
 * two languages. The raw strings are the stored form, so they are fixed separately from the
 * display names, which change with the language.
 */
#include "clips/ClipTransition.h"

#include "support/RecordTestSupport.h"

#include <limits>

namespace zb {
namespace clip_transition_test {

using test::decoded;
using test::encoded;

TEST(ClipTransition, StyleRawStringsInLibraryOrder) {
    const std::string_view expected[] = {"dissolve",  "black",    "white",     "wipeLeft",
                                         "wipeRight", "pushLeft", "pushRight", "zoom"};
    const auto cases = allCases<TransitionStyle>();
    // The size check must stop the test on a mismatch, since the loop indexes expected by the
    // position of the case.
    ASSERT_EQ(cases.size(), std::size(expected));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(rawValue(cases[i]), expected[i]);
        EXPECT_EQ(test::roundTrip(ClipTransition{cases[i], 1.25}), (ClipTransition{cases[i], 1.25}));
    }
}

TEST(ClipTransition, JsonFormAndDecodingFailures) {
    const auto j = encoded(ClipTransition{TransitionStyle::wipeLeft, 1});
    EXPECT_EQ(j, Json::parse(R"({"style": "wipeLeft", "duration": 1})"));
    test::expectRequired<ClipTransition>(j, {"style", "duration"});
    // Raw strings match exactly: a capital, a lower-case l in wipeleft and an empty string are
    // refused instead of falling back to some default style.
    for (const char* style : {"Dissolve", "crossDissolve", "", "wipeleft"})
        EXPECT_THROW(decoded<ClipTransition>(Json{{"style", style}, {"duration", 1}}), json::DecodeError)
            << style;
}

TEST(ClipTransition, DurationLimits) {
    const double inf = std::numeric_limits<double>::infinity();
    // Durations from 0.1 to 3.0 pass, ends included; 0.09 and 3.01 fall just outside.
    const struct {
        double duration;
        bool valid;
    } cases[] = {{0.1, true},   {3.0, true}, {0.6, true},  {0.09, false},
                 {3.01, false}, {0, false},  {inf, false}, {std::numeric_limits<double>::quiet_NaN(), false}};
    for (const auto& c : cases)
        EXPECT_EQ((ClipTransition{TransitionStyle::dissolve, c.duration}).valid(), c.valid) << c.duration;
}

TEST(ClipTransition, StyleNames) {
    test::inBothLanguages([](bool english) {
        EXPECT_EQ(name(TransitionStyle::dissolve), english ? "Cross Dissolve" : "クロスディゾルブ");
        EXPECT_EQ(name(TransitionStyle::wipeLeft), english ? "Wipe Left" : "ワイプ（左へ）");
        EXPECT_EQ(name(TransitionStyle::zoom), english ? "Zoom Dissolve" : "ズームディゾルブ");
    });
}

} // namespace clip_transition_test
} // namespace zb
