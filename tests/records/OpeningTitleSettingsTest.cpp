/*
 * Tests the opening title: the table of styles with their names and defaults, and the settings
 * record built on it. A missing or null key decodes to a default, but a wrong type or an unknown
 * style throws. The defaults for subtitle and accent come from the decoded style, so the style has
 * to be known before them. Ranges are left to valid(), which runs on the finished value. The
 * display name test changes the shared language setting and has to remove it again.
 */
#include "titles/OpeningTitleStyle.h"

#include "model/JsonCodec.h"

#include "model/Localization.h"
#include "platform/settings/Settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zb {
namespace opening_title_settings_test {

// Decodes into a default-constructed value. Failures in fromJson are passed on as exceptions,
// which the tests for bad values rely on.
OpeningTitleSettings decode(std::string_view text) {
    OpeningTitleSettings v;
    fromJson(json::parse(text), v);
    return v;
}

Json encode(const OpeningTitleSettings& v) {
    Json j;
    toJson(j, v);
    return j;
}

TEST(OpeningTitleStyle, RawStringsAreTheCaseNamesInOrder) {
    const char* expected[] = {"bottomCaption",
                              "impact",
                              "split",
                              "cinema",
                              "broadcast",
                              "neon",
                              "tactical",
                              "glitch",
                              "outline",
                              "scoreline",
                              "minimal",
                              "cornerSlash",
                              "cornerMinimalLine",
                              "cornerChapter",
                              "cornerGlass",
                              "cornerTactical",
                              "cornerFrame",
                              "cornerTeamRibbon",
                              "cornerScan",
                              "cornerCompactPill",
                              "cornerEditorial"};
    const auto cases = allCases<OpeningTitleStyle>();
    // The assertion comes before the loop because expected is read by index.
    ASSERT_EQ(cases.size(), std::size(expected));
    int corners = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(rawValue(cases[i]), expected[i]);
        EXPECT_EQ(enumFromRaw<OpeningTitleStyle>(expected[i]), cases[i]);
        // The ten corner styles follow the eleven others, so the index alone tells them apart: 11
        // is cornerSlash and 20 is cornerEditorial. A style inserted among the first eleven would
        // break this line.
        EXPECT_EQ(isCornerTitle(cases[i]), i >= 11) << expected[i];
        corners += isCornerTitle(cases[i]);
    }
    EXPECT_EQ(corners, 10);
    // Lookup is case-sensitive, and an unknown string gives an empty result instead of an
    // exception.
    EXPECT_FALSE(enumFromRaw<OpeningTitleStyle>("Impact"));
}

TEST(OpeningTitleStyle, StyleTable) {
    // Two styles may share a symbol, so it can't be used to identify the style.
    EXPECT_EQ(symbol(OpeningTitleStyle::tactical), "viewfinder");
    EXPECT_EQ(symbol(OpeningTitleStyle::cornerFrame), "viewfinder");
    EXPECT_EQ(symbol(OpeningTitleStyle::cornerTactical), "point.topleft.down.curvedto.point.bottomright.up");
    EXPECT_EQ(defaultSubtitle(OpeningTitleStyle::cornerCompactPill), "");
    EXPECT_EQ(defaultSubtitle(OpeningTitleStyle::cornerEditorial), "THE MATCH STORY");
    EXPECT_EQ(defaultAccent(OpeningTitleStyle::glitch), (RGB{1.0, 0.18, 0.47}));
    // The corner styles share one accent; changing it for one of them alone fails here.
    for (const auto style : allCases<OpeningTitleStyle>()) {
        if (isCornerTitle(style)) {
            EXPECT_EQ(defaultAccent(style), (RGB{1.0, 0.443, 0.231})) << rawValue(style);
        }
    }
}

TEST(OpeningTitleStyle, DisplayNames) {
    // The names follow the setting at the time of the call, so storing another language is enough
    // to switch them.
    settings::setValue(L10n::languageSettingKey, "ja");
    EXPECT_EQ(displayName(OpeningTitleStyle::scoreline), "MATCHDAY");
    EXPECT_EQ(displayName(OpeningTitleStyle::cornerGlass),
              "\xE3\x83\x95\xE3\x83\xAD\xE3\x82\xB9\xE3\x83\x88\xE3\x82\xB0\xE3\x83\xA9\xE3\x82\xB9");
    EXPECT_EQ(displayName(OpeningTitleStyle::bottomCaption),
              "\xE4\xB8\xAD\xE5\xA4\xAE\xE4\xB8\x8B\xE3\x83\x86\xE3\x83\xAD\xE3\x83\x83\xE3\x83\x97");
    settings::setValue(L10n::languageSettingKey, "en");
    EXPECT_EQ(displayName(OpeningTitleStyle::scoreline), "MATCHDAY");
    EXPECT_EQ(displayName(OpeningTitleStyle::cornerGlass), "FROST GLASS");
    EXPECT_EQ(summary(OpeningTitleStyle::cornerGlass), "A soft translucent glass panel");
    // Without this the English setting would stay in place for later tests in the same process.
    // The checks above are EXPECT and not ASSERT, so a failed one still reaches this line.
    settings::remove(L10n::languageSettingKey);
}

TEST(OpeningTitleSettings, EmptyObjectAndNullsReadAsTheDefault) {
    const OpeningTitleSettings d;
    EXPECT_EQ(d.style, OpeningTitleStyle::impact);
    EXPECT_EQ(d.subtitle, "MATCH HIGHLIGHTS");
    EXPECT_EQ(d.accentRGB, (RGB{1.0, 0.36, 0.08}));
    EXPECT_EQ(d.duration, 5.0);
    EXPECT_EQ(decode("{}"), d);
    EXPECT_EQ(decode(R"({"localStartTime": null})"), d);
    // An explicit null counts as an absent key, for plain members as well as optional ones.
    EXPECT_EQ(decode(R"({"style": null, "subtitle": null, "spansClips": null, "subtitleRGB": null})"), d);
}

TEST(OpeningTitleSettings, AbsentSubtitleAndAccentFollowTheDecodedStyle) {
    // An empty subtitle in the JSON is a choice and is kept, where an absent one under cornerScan
    // becomes ANALYSIS. An accent of two numbers decodes as it stands, since checking its length
    // is left to valid().
    struct Case {
        const char* json;
        const char* subtitle;
        RGB accent;
    } cases[] = {
        {R"({"style": "cornerScan"})", "ANALYSIS", {1.0, 0.443, 0.231}},
        {R"({"style": "bottomCaption"})", "", {1.0, 1.0, 1.0}},
        {R"({"style": "cornerScan", "subtitle": ""})", "", {1.0, 0.443, 0.231}},
        {R"({"style": "split", "accentRGB": [0, 0]})", "MATCH HIGHLIGHTS", {0, 0}},
    };
    for (const auto& c : cases) {
        const auto v = decode(c.json);
        EXPECT_EQ(v.subtitle, c.subtitle) << c.json;
        EXPECT_EQ(v.accentRGB, c.accent) << c.json;
    }
}

TEST(OpeningTitleSettings, BadValuesFailToDecode) {
    // Nothing is converted: a number in quotes, 1 for a boolean, a fractional frame and an array
    // in place of the object are refused.
    for (const char* text :
         {R"({"style": "Impact"})", R"({"style": 3})", R"({"duration": "5"})", R"({"startFrame": 1.5})",
          R"({"spansClips": 1})", R"({"subtitleRGB": "red"})", R"([])"})
        EXPECT_THROW(decode(text), json::DecodeError) << text;
}

TEST(OpeningTitleSettings, DefaultWritesEightKeysAndOptionalsOnlyWhenSet) {
    const auto j = encode(OpeningTitleSettings{});
    // Json iterates object members sorted by name, so the expected list is alphabetical and not in
    // order of declaration.
    std::vector<std::string> keys;
    for (const auto& [key, value] : j.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"accentRGB", "animationEnabled", "duration", "fontName",
                                              "startFrame", "style", "subtitle", "textScale"}));
    EXPECT_EQ(j["style"], "impact");

    OpeningTitleSettings full;
    full.style = OpeningTitleStyle::cornerEditorial;
    full.subtitle = "\xE8\x87\xAA\xE3\x83\x81\xE3\x83\xBC\xE3\x83\xA0";
    full.accentRGB = {0.1, 0.2, 0.3};
    full.duration = 12.5;
    full.startFrame = 1234;
    full.localStartTime = 0.5;
    full.animationEnabled = false;
    full.spansClips = false;
    full.mainTextScale = 1.5;
    full.subtitleTextScale = 0.75;
    full.subtitleRGB = RGB{1, 1, 0};
    full.textScale = 2;
    full.fontName = "Hiragino Mincho";
    // The eight fixed keys plus the five optionals set above: localStartTime, spansClips,
    // mainTextScale, subtitleTextScale and subtitleRGB.
    EXPECT_EQ(encode(full).size(), 13u);
    EXPECT_EQ(decode(json::dump(encode(full))), full);
}

TEST(OpeningTitleSettings, SpansClipsAbsentDiffersFromFalse) {
    OpeningTitleSettings a;
    OpeningTitleSettings b;
    // Absent means that no choice was stored, so equality must tell it from false even though both
    // keep the 60 second limit tested below.
    b.spansClips = false;
    EXPECT_NE(a, b);
}

TEST(OpeningTitleSettings, Validity) {
    using Edit = void (*)(OpeningTitleSettings&);
    // The longest duration depends on spansClips: 60 seconds while it is absent or false, and
    // 31,536,000 seconds, which is 365 days of 86,400, when it is true. Each edit starts from the
    // default record, so the other fields stay valid.
    struct Case {
        const char* name;
        Edit edit;
        bool valid;
    } cases[] = {
        {"default", [](OpeningTitleSettings&) {}, true},
        {"duration 60", [](OpeningTitleSettings& s) { s.duration = 60; }, true},
        {"duration 60.01", [](OpeningTitleSettings& s) { s.duration = 60.01; }, false},
        {"duration 60.01 spans false",
         [](OpeningTitleSettings& s) { s.duration = 60.01, s.spansClips = false; }, false},
        {"duration a year spanning",
         [](OpeningTitleSettings& s) { s.duration = 31'536'000, s.spansClips = true; }, true},
        {"duration past a year spanning",
         [](OpeningTitleSettings& s) { s.duration = 31'536'000.5, s.spansClips = true; }, false},
        {"duration 0.25", [](OpeningTitleSettings& s) { s.duration = 0.25; }, true},
        {"duration 0.2", [](OpeningTitleSettings& s) { s.duration = 0.2; }, false},
        {"duration NaN", [](OpeningTitleSettings& s) { s.duration = std::nan(""); }, false},
        {"textScale 3", [](OpeningTitleSettings& s) { s.textScale = 3; }, true},
        {"textScale 3.01", [](OpeningTitleSettings& s) { s.textScale = 3.01; }, false},
        {"mainTextScale 0.25", [](OpeningTitleSettings& s) { s.mainTextScale = 0.25; }, true},
        {"mainTextScale 0.24", [](OpeningTitleSettings& s) { s.mainTextScale = 0.24; }, false},
        {"subtitleTextScale 3.5", [](OpeningTitleSettings& s) { s.subtitleTextScale = 3.5; }, false},
        {"accent two components",
         [](OpeningTitleSettings& s) {
             s.accentRGB = {1, 1};
         },
         false},
        {"accent four components",
         [](OpeningTitleSettings& s) {
             s.accentRGB = {1, 1, 1, 1};
         },
         false},
        {"accent 1.2",
         [](OpeningTitleSettings& s) {
             s.accentRGB = {1.2, 0, 0};
         },
         false},
        {"accent -0.1",
         [](OpeningTitleSettings& s) {
             s.accentRGB = {0, -0.1, 0};
         },
         false},
        {"accent -0",
         [](OpeningTitleSettings& s) {
             // Negative zero compares equal to 0, so it is inside the range although its sign bit
             // is set.
             s.accentRGB = {-0.0, 0, 1};
         },
         true},
        {"subtitleRGB ok",
         [](OpeningTitleSettings& s) {
             s.subtitleRGB = RGB{0, 0.5, 1};
         },
         true},
        {"subtitleRGB two",
         [](OpeningTitleSettings& s) {
             // subtitleRGB may be absent, but once set it is held to three components from 0 to 1,
             // like the accent.
             s.subtitleRGB = RGB{0, 0.5};
         },
         false},
        {"subtitleRGB 1.2",
         [](OpeningTitleSettings& s) {
             s.subtitleRGB = RGB{0, 1.2, 0};
         },
         false},
        {"subtitle 500", [](OpeningTitleSettings& s) { s.subtitle = std::string(500, 'a'); }, true},
        {"subtitle 501", [](OpeningTitleSettings& s) { s.subtitle = std::string(501, 'a'); }, false},
        // 500 kana each written with a combining mark: 1,000 code points, 500 characters.
        {"subtitle 500 combined kana",
         [](OpeningTitleSettings& s) {
             // The default subtitle has to go first, because its 16 characters would push the
             // total past 500.
             s.subtitle.clear();
             for (int i = 0; i < 500; ++i)
                 s.subtitle += "\xE3\x81\x8B\xE3\x82\x99";
         },
         true},
        {"fontName 200 family emoji",
         [](OpeningTitleSettings& s) {
             s.fontName.clear();
             // Each emoji is three people linked by two joiners: five code points and 18 bytes,
             // but one character. The name is thus 3,600 bytes long and still just at the limit of
             // 200.
             for (int i = 0; i < 200; ++i)
                 s.fontName += "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
         },
         true},
        {"fontName 201", [](OpeningTitleSettings& s) { s.fontName = std::string(201, 'f'); }, false},
        {"localStartTime -0.5", [](OpeningTitleSettings& s) { s.localStartTime = -0.5; }, false},
        {"localStartTime inf",
         [](OpeningTitleSettings& s) { s.localStartTime = std::numeric_limits<double>::infinity(); }, false},
        {"localStartTime a year", [](OpeningTitleSettings& s) { s.localStartTime = 31'536'000; }, true},
        {"startFrame -1", [](OpeningTitleSettings& s) { s.startFrame = -1; }, false},
    };
    for (const auto& c : cases) {
        OpeningTitleSettings s;
        c.edit(s);
        EXPECT_EQ(s.valid(), c.valid) << c.name;
    }
}

} // namespace opening_title_settings_test
} // namespace zb
