/*
 * Checks how a frame rate, kept as numerator and denominator, is turned into frame counts, taken
 * from a measured fps, validated, stored as JSON and shown as a label. Tables of cases go through
 * one call each and print the failing case. The rates that FrameRate::source gives are also fed to
 * the validity rule of FrameRateSettings, so the two must agree on the range. The label tests
 * change a shared language setting, which each sets first and removes last.
 */
#include "model/FrameRate.h"
#include "model/JsonCodec.h"
#include "platform/settings/Settings.h"

#include <gtest/gtest.h>

#include <limits>

namespace zb {
namespace frame_rate_test {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A frame that has begun counts whole, so rate times duration is rounded up: 2.01 s at 30/1 is
// 60.3 frames and gives 61. A negative, NaN or infinite duration and a zero denominator give 0;
// NaN and infinity must be caught before the conversion to an integer, which C++ leaves undefined
// for them.
TEST(FrameRate, FrameCount) {
    struct Case {
        FrameRate rate;
        double duration;
        std::int64_t frames;
    };
    const Case cases[] = {
        {{30000, 1001}, 10, 300}, // exact frame count must not gain a frame through rounding
        {{30, 1}, 2, 60},         {{30, 1}, 2.01, 61},    {{30, 1}, 1.0 / 30, 1},       {{30, 1}, 0, 0},
        {{30, 1}, -3, 0},         {{60000, 1001}, 1, 60}, {{24000, 1001}, 3600, 86314}, {{30, 1}, nan, 0},
        {{30, 1}, inf, 0},        {{30, 0}, 5, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.rate.frameCount(c.duration), c.frames)
            << c.rate.numerator << "/" << c.rate.denominator << " for " << c.duration << " s";
}

// Clips of 23.976, 29.97 and 59.94 fps media are timed at the rate the medium keeps, in single
// precision: their frames last a hair longer than at the exact rate, and need no frame more, from
// a few seconds to a whole match. A frame begun by more than that hair still counts.
TEST(FrameRate, FrameCountOfClipsTimedAtAStoredRate) {
    // The longest count is 648000 frames. Single precision is off by at most about 6e-8 of the
    // value, so the drift stays below 0.04 frame there, while the second check goes 0.1 frame past
    // the end. Any tolerance in frameCount has to lie between the two.
    for (const FrameRate rate : {FrameRate{24000, 1001}, FrameRate{30000, 1001}, FrameRate{60000, 1001}})
        for (const std::int64_t frames :
             {std::int64_t(180), std::int64_t(4796), std::int64_t(3 * 3600 * 60)}) {
            const double stored = double(float(rate.fps()));
            EXPECT_EQ(rate.frameCount(double(frames) / stored), frames)
                << rate.numerator << "/" << rate.denominator << ", " << frames << " frames";
            EXPECT_EQ(rate.frameCount((double(frames) + 0.1) / rate.fps()), frames + 1)
                << rate.numerator << "/" << rate.denominator << ", " << frames << " frames";
        }
}

// A rate near a standard one becomes its exact fraction, another from 1 to 240 is kept over 1000,
// and one that is outside the range or not finite becomes 30/1. 240.001 is only 0.001 from 240 and
// still becomes 30/1, so the range limit wins over the snapping.
TEST(FrameRate, SourceSnapsToStandardRates) {
    struct Case {
        double fps;
        FrameRate expected;
    };
    // 12.0625 is exact in binary, so a thousand times it is exactly 12062.5, a true half; rounding
    // to even would give 12062.
    const Case cases[] = {
        {29.97, {30000, 1001}},
        {29.974, {30000, 1001}}, // 0.004 away: still snaps
        {29.976, {29976, 1000}}, // 0.006 away: kept in thousandths
        {29.99, {29990, 1000}},
        {23.976, {24000, 1001}},
        {24.001, {24, 1}},
        {25, {25, 1}},
        {50, {50, 1}},
        {59.94, {60000, 1001}},
        {119.88, {120000, 1001}},
        {240, {240, 1}},
        {47.952, {47952, 1000}},
        {23.5, {23500, 1000}},
        {29.9, {29900, 1000}},
        {12.0625, {12063, 1000}}, // halves round away from zero
        {1, {1000, 1000}},
        {0.5, {30, 1}},
        {0.999, {30, 1}},
        {-25, {30, 1}},
        {240.001, {30, 1}},
        {nan, {30, 1}},
        {inf, {30, 1}},
        {-inf, {30, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrameRate::source(c.fps), c.expected) << c.fps;
}

TEST(FrameRate, SourceResultsAreAlwaysValidSettings) {
    // The odd step lands at many distances from the standard rates, and the sweep passes both ends
    // of the range to take in the fallback.
    for (double fps = 0; fps <= 250; fps += 0.0137) {
        const FrameRateSettings settings{false, FrameRate::source(fps)};
        EXPECT_TRUE(settings.valid()) << fps;
    }
}

TEST(FrameRate, PresetsInMenuOrder) {
    const std::vector<FrameRate> expected{{30000, 1001}, {30, 1}, {60000, 1001}, {60, 1}};
    EXPECT_EQ(FrameRate::presets(), expected);
}

TEST(FrameRateSettings, Validity) {
    struct Case {
        FrameRateSettings settings;
        bool valid;
    };
    // The limits hold for each part as well as for the quotient: 240001/1001 is about 239.76 fps
    // and fails by its numerator alone, and -30/-1 equals 30 but fails by its signs. 1/1 and
    // 240000/1000 sit exactly on the limits and pass.
    const Case cases[] = {
        {{true, std::nullopt}, true},
        {{false, std::nullopt}, false},
        {{false, FrameRate{240000, 999}}, false}, // above 240 fps
        {{false, FrameRate{25, 1002}}, false},    // denominator above 1001
        {{false, FrameRate{1, 1}}, true},
        {{true, FrameRate{1, 1}}, true},
        {{false, FrameRate{240000, 1000}}, true},
        {{false, FrameRate{240001, 1001}}, false}, // numerator above 240000
        {{false, FrameRate{0, 1}}, false},
        {{false, FrameRate{-30, -1}}, false},
        {{false, FrameRate{30, 0}}, false},
        {{false, FrameRate{999, 1000}}, false}, // below 1 fps
        {{false, FrameRate{30000, 1001}}, true},
    };
    for (const auto& c : cases) {
        const auto& r = c.settings.resolved;
        EXPECT_EQ(c.settings.valid(), c.valid)
            << "automatic " << c.settings.automatic << " resolved "
            << (r ? std::to_string(r->numerator) + "/" + std::to_string(r->denominator) : "none");
    }
}

TEST(FrameRateSettings, EffectiveRate) {
    EXPECT_EQ(effectiveFrameRate(std::nullopt), (FrameRate{30, 1}));
    EXPECT_EQ(effectiveFrameRate(FrameRateSettings{true, std::nullopt}), (FrameRate{30, 1}));
    EXPECT_EQ(effectiveFrameRate(FrameRateSettings{true, FrameRate{25, 1}}), (FrameRate{25, 1}));
    EXPECT_EQ(effectiveFrameRate(FrameRateSettings{false, FrameRate{60000, 1001}}), (FrameRate{60000, 1001}));
}

TEST(FrameRateSettings, JsonRoundTripAndRequiredKeys) {
    const FrameRateSettings settings[] = {{true, std::nullopt}, {false, FrameRate{30000, 1001}}};
    for (const auto& s : settings) {
        Json j;
        toJson(j, s);
        EXPECT_EQ(j.contains("resolved"), s.resolved.has_value());
        // Starts with the opposite flag and a rate neither setting has, so fromJson must overwrite
        // both and clear the rate when its key is absent.
        FrameRateSettings back{!s.automatic, FrameRate{1, 1}};
        fromJson(j, back);
        EXPECT_EQ(back, s);
    }

    // A rate that is present needs both parts as whole numbers; "30" and 1.5 are refused, not
    // converted.
    const char* bad[] = {
        R"({})",
        R"({"automatic": "yes"})",
        R"({"automatic": false, "resolved": {"numerator": 30}})",
        R"({"automatic": false, "resolved": {"numerator": 30, "denominator": 1.5}})",
        R"({"automatic": false, "resolved": {"numerator": "30", "denominator": 1}})",
    };
    for (const char* text : bad) {
        FrameRateSettings s;
        EXPECT_THROW(fromJson(json::parse(text), s), json::DecodeError) << text;
    }

    FrameRateSettings extra;
    fromJson(json::parse(R"({"automatic": false, "resolved": {"numerator": 25, "denominator": 1},
                             "future": 1})"),
             extra);
    EXPECT_EQ(extra, (FrameRateSettings{false, FrameRate{25, 1}}));
}

TEST(FrameRateLabel, Japanese) {
    settings::setValue("zembrolite.displayLanguage", std::string_view("ja"));
    struct Case {
        std::optional<FrameRateSettings> settings;
        std::string label;
    };
    // The number has at most two decimals and no trailing zeros: 47952/1000 gives 47.95 and 25/1
    // gives 25. Without settings the label reads like a fixed 30/1.
    const Case cases[] = {
        {std::nullopt, "30 fps"},
        {FrameRateSettings{true, std::nullopt}, "AUTO · 映像待ち"},
        {FrameRateSettings{true, FrameRate{30000, 1001}}, "AUTO · 29.97 fps"},
        {FrameRateSettings{true, FrameRate{25, 1}}, "AUTO · 25 fps"},
        {FrameRateSettings{false, FrameRate{30, 1}}, "30 fps"},
        {FrameRateSettings{false, FrameRate{60000, 1001}}, "59.94 fps"},
        {FrameRateSettings{false, FrameRate{47952, 1000}}, "47.95 fps"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frameRateLabel(c.settings), c.label);
    // The setting would outlive this test. A failed EXPECT_EQ does not leave the function, so this
    // line is still reached.
    settings::remove("zembrolite.displayLanguage");
}

TEST(FrameRateLabel, EnglishChangesOnlyTheAwaitingText) {
    settings::setValue("zembrolite.displayLanguage", std::string_view("en"));
    EXPECT_EQ(frameRateLabel(FrameRateSettings{true, std::nullopt}), "AUTO · Awaiting video");
    EXPECT_EQ(frameRateLabel(FrameRateSettings{true, FrameRate{60, 1}}), "AUTO · 60 fps");
    EXPECT_EQ(frameRateLabel(std::nullopt), "30 fps");
    settings::remove("zembrolite.displayLanguage");
}

} // namespace frame_rate_test
} // namespace zb
