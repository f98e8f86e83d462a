/*
 * Checks the graphic kinds and the smaller look enumerations: the raw strings they are stored
 * under, the rules attached to each kind and the texts shown in Japanese and English. Raw strings
 * go through rawValue and back through enumFromRaw or the JSON codec, and must match byte for
 * byte. Loops over allCases extend the hand-written tables to every kind, so a newly added kind is
 * checked as well. Display texts depend on a language that a scope object selects for the block
 * around it.
 */
#include "model/GraphicKind.h"
#include "model/JsonCodec.h"
#include "support/RecordTestSupport.h"
#include "model/TextAlignment.h"
#include "platform/settings/Settings.h"
#include "render/NameStyle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

namespace zb {
namespace graphic_kind_test {

using ScopedLanguage = test::DisplayLanguageScope;

// Japanese text in UTF-8 consists of bytes from 0x80 up. The cast is needed because char may be
// signed: the byte 0xE3 would then be negative and pass as smaller than 0x80.
bool isAscii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

TEST(GraphicKind, EveryRawStringRoundTripsAndIsUnique) {
    const auto kinds = allCases<GraphicKind>();
    // An assertion, not an expectation, so that front() and back() below are not called on an
    // empty list.
    ASSERT_EQ(kinds.size(), 26u);
    EXPECT_EQ(kinds.front(), GraphicKind::colorSpot);
    EXPECT_EQ(kinds.back(), GraphicKind::text);
    // Holds views, not copies, so the text behind each raw value has to outlive its turn of the
    // loop.
    std::set<std::string_view> seen;
    for (const auto kind : kinds) {
        const auto raw = rawValue(kind);
        EXPECT_FALSE(raw.empty());
        EXPECT_TRUE(seen.insert(raw).second) << raw;
        EXPECT_EQ(enumFromRaw<GraphicKind>(raw), kind) << raw;
        GraphicKind decoded{};
        json::decodeValue(json::encodeValue(kind), decoded);
        EXPECT_EQ(decoded, kind) << raw;
    }
    EXPECT_EQ(enumFromRaw<GraphicKind>("COLOR_SPOT"), GraphicKind::colorSpot);
    EXPECT_EQ(enumFromRaw<GraphicKind>("QVR Lofted Arc"), GraphicKind::loftedArc);
    EXPECT_EQ(enumFromRaw<GraphicKind>("QVR Team Fill"), GraphicKind::teamFill);
}

TEST(GraphicKind, RawStringsMatchExactlyWithoutFoldingOrTrimming) {
    for (const std::string_view bad : {"", "color_spot", "Color_Spot", "COLOR_SPOT ", " COLOR_SPOT",
                                       "QVR_SPOTLIGHT", "qvr spotlight", "COLORSPOT", "colorSpot"})
        EXPECT_FALSE(enumFromRaw<GraphicKind>(bad)) << '"' << bad << '"';

    // Flipping the case of any one letter of any raw string names no kind.
    for (const auto kind : allCases<GraphicKind>()) {
        const std::string raw(rawValue(kind));
        for (std::size_t i = 0; i < raw.size(); ++i) {
            // A character without case would stay the same, and the unchanged string would decode
            // and fail the check. In COLOR_SPOT the underscore is skipped, while the first letter
            // gives cOLOR_SPOT, which must be refused.
            if (!std::isalpha(static_cast<unsigned char>(raw[i]))) continue;
            std::string changed = raw;
            changed[i] = std::isupper(static_cast<unsigned char>(raw[i])) ? std::tolower(raw[i])
                                                                          : std::toupper(raw[i]);
            EXPECT_FALSE(enumFromRaw<GraphicKind>(changed)) << changed;
        }
    }

    GraphicKind kind{};
    // An unknown string and a value of the wrong type end in the same error type, so a caller
    // needs one handler for both.
    EXPECT_THROW(json::decodeValue(Json("color_spot"), kind), json::DecodeError);
    EXPECT_THROW(json::decodeValue(Json(3), kind), json::DecodeError);
}

TEST(GraphicKind, MinimumPoints) {
    using K = GraphicKind;
    // The name, trail and zoom kinds are not in this table; only the loop below covers them, with
    // its range of 1 to 3.
    const std::vector<std::pair<K, int>> cases{
        {K::colorSpot, 1},    {K::ghostReplay, 1}, {K::openingTitle, 1}, {K::scoreboard, 1},
        {K::spotlight, 1},    {K::text, 1},        {K::ring, 1},         {K::teamRing, 1},
        {K::qvrSpotlight, 1}, {K::playerGlow, 3},  {K::playerMove, 3},   {K::playerErase, 3},
        {K::teamFill, 3},     {K::simpleArrow, 2}, {K::arrow, 2},        {K::loftedArc, 2},
        {K::manToMan, 2},     {K::line, 2},        {K::space, 2},        {K::lineAndSpace, 2},
        {K::laserWall, 2},    {K::teamRings, 2},   {K::visionCone, 2},
    };
    for (const auto& [kind, points] : cases)
        EXPECT_EQ(minimumPoints(kind), points) << rawValue(kind);
    for (const auto kind : allCases<GraphicKind>()) {
        EXPECT_GE(minimumPoints(kind), 1) << rawValue(kind);
        EXPECT_LE(minimumPoints(kind), 3) << rawValue(kind);
    }
}

// Each flag is true for exactly the kinds listed; every other kind gives false.
TEST(GraphicKind, FlagsHoldForExactlyTheirKinds) {
    using K = GraphicKind;
    // Filled from the declaration order of the enumeration. A kind declared after teamRing is
    // therefore expected to have an entrance and to allow offscreen placement, and moving a kind
    // across teamRing changes what this test expects.
    std::set<K> fromTeamRingOn;
    for (const auto kind : allCases<GraphicKind>())
        if (kind >= K::teamRing) fromTeamRingOn.insert(kind);
    // Takes the set by value and adds the shared kinds to that copy. It reads fromTeamRingOn by
    // reference, so the loop above must have run before the table calls it.
    const auto with = [&](std::set<K> kinds) {
        kinds.insert(fromTeamRingOn.begin(), fromTeamRingOn.end());
        return kinds;
    };

    struct Case {
        const char* property;
        bool (*test)(GraphicKind);
        std::set<K> kinds;
    };
    const std::vector<Case> cases{
        {"isTwoPointTracking", isTwoPointTracking, {K::simpleArrow, K::arrow, K::loftedArc, K::manToMan}},
        {"isTeamRingMaterial", isTeamRingMaterial, {K::teamRing, K::manToMan}},
        {"supportsRingStyle", supportsRingStyle, {K::ring, K::teamRing, K::manToMan}},
        {"hasEntrance", hasEntrance, with({K::lineAndSpace, K::playerGlow, K::laserWall, K::name, K::zoom})},
        {"hasPlayerCutout", hasPlayerCutout, {K::playerGlow, K::playerMove, K::playerErase}},
        {"allowsOffscreenPlacement", allowsOffscreenPlacement,
         with({K::colorSpot, K::openingTitle, K::scoreboard, K::lineAndSpace, K::laserWall, K::name,
               K::zoom})},
        {"isQVR", isQVR, {K::qvrSpotlight, K::teamFill, K::teamRings, K::visionCone, K::loftedArc}},
        {"supportsGroundRepair", supportsGroundRepair, {K::playerMove, K::playerErase}},
    };
    for (const auto& c : cases)
        for (const auto kind : allCases<GraphicKind>())
            EXPECT_EQ(c.test(kind), c.kinds.contains(kind)) << c.property << " of " << rawValue(kind);

    // These kinds are spelled out because the expected set above follows the declaration order. If
    // trail moved behind teamRing, that set would include it and a rule based on the same order
    // would still pass there, but it would fail here.
    for (const auto kind : {K::colorSpot, K::ghostReplay, K::openingTitle, K::scoreboard, K::trail,
                            K::playerMove, K::playerErase})
        EXPECT_FALSE(hasEntrance(kind)) << rawValue(kind);
}

TEST(GraphicKind, DisplayNamesFollowTheLanguage) {
    using K = GraphicKind;
    struct Case {
        K kind;
        const char* japanese;
        const char* english;
    };
    const std::vector<Case> cases{
        {K::ring, "回転リング", "Rotating ring"},
        {K::scoreboard, "スコア・タイムコード", "SCORE & CLOCK"},
        {K::line, "LINE", "LINE"},
        {K::name, "NAME", "NAME"},
        {K::playerErase, "選手を消す", "Erase player"},
        {K::manToMan, "マンツーマンリング", "Man-to-man rings"},
        {K::ghostReplay, "ゴーストリプレイ", "Ghost Replay"},
        {K::simpleArrow, "矢印", "Arrow"},
        {K::arrow, "矢印（ムービング）", "Moving arrow"},
        {K::teamFill, "選手で囲むエリア", "Player area"},
        {K::spotlight, "ライト", "Light"},
    };
    {
        // The block ends this object before the English one is created, so the two language
        // choices do not overlap.
        ScopedLanguage ja("ja");
        for (const auto& c : cases)
            EXPECT_EQ(displayName(c.kind), c.japanese) << rawValue(c.kind);
    }
    {
        ScopedLanguage en("en");
        for (const auto& c : cases)
            EXPECT_EQ(displayName(c.kind), c.english) << rawValue(c.kind);
        // Every kind has an English name: none falls back to its Japanese text.
        for (const auto kind : allCases<GraphicKind>())
            EXPECT_TRUE(isAscii(displayName(kind))) << rawValue(kind) << ": " << displayName(kind);
    }
}

TEST(LinePattern, Lengths) {
    struct Case {
        LinePattern pattern;
        double width;
        std::vector<double> lengths;
    };
    // Lengths alternate between dash and gap and grow with the line width, except the dot, which
    // stays 0.1 at width 4 and at width 10. For dashDot at width 4 the dash of 20 is five widths
    // and each gap of 8 is two. A solid line gives an empty list, even at width 0.
    const std::vector<Case> cases{
        {LinePattern::dashDot, 4, {20, 8, 0.1, 8}},
        {LinePattern::dotted, 10, {0.1, 28}},
        {LinePattern::shortDash, 2, {5, 4}},
        {LinePattern::longDash, 2, {12, 5}},
        {LinePattern::solid, 0, {}},
        {LinePattern::solid, 1, {}},
        {LinePattern::solid, 40, {}},
    };
    for (const auto& c : cases) {
        const auto got = lengths(c.pattern, c.width);
        // Stops the test on a different size, since the loop below reads both lists with the same
        // index.
        ASSERT_EQ(got.size(), c.lengths.size()) << rawValue(c.pattern);
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_DOUBLE_EQ(got[i], c.lengths[i]) << rawValue(c.pattern) << " [" << i << "]";
    }
}

// The look enumerations store Japanese words; only the exact words decode.
TEST(LookEnumerations, RawStrings) {
    EXPECT_EQ(rawValue(ArrowEnd::open), "開いた矢印");
    EXPECT_EQ(enumFromRaw<ArrowEnd>("なし"), ArrowEnd::none);
    EXPECT_EQ(enumFromRaw<SpaceShape>("丸"), SpaceShape::ellipse);
    // The same word is an ellipse as a space shape and a circle as an arrow end, so the template
    // argument decides what a stored word means.
    EXPECT_EQ(enumFromRaw<ArrowEnd>("丸"), ArrowEnd::circle);
    EXPECT_EQ(enumFromRaw<ArrowStyle>("QVR Passing Lane"), ArrowStyle::passing);
    EXPECT_EQ(enumFromRaw<ArrowStyle>("ドローパス"), ArrowStyle::drawPass);
    EXPECT_EQ(enumFromRaw<LinePattern>("一点鎖線"), LinePattern::dashDot);
    // Entrance styles and name styles are stored as lower-case English words, unlike the arrow
    // ends and alignments.
    EXPECT_EQ(enumFromRaw<MaterialEntranceStyle>("broadcast"), MaterialEntranceStyle::broadcast);
    EXPECT_EQ(enumFromRaw<TextAlignment>("中央"), TextAlignment::center);
    EXPECT_EQ(enumFromRaw<NameStyle>("portrait"), NameStyle::portrait);

    // The C++ names of the values are no substitute for the stored words, and neither a change of
    // case nor a trailing space is forgiven. An empty string is refused too and does not select a
    // default.
    EXPECT_FALSE(enumFromRaw<ArrowEnd>("none"));
    EXPECT_FALSE(enumFromRaw<SpaceShape>("ellipse"));
    EXPECT_FALSE(enumFromRaw<ArrowStyle>("qvr passing lane"));
    EXPECT_FALSE(enumFromRaw<LinePattern>("solid"));
    EXPECT_FALSE(enumFromRaw<MaterialEntranceStyle>("Flash"));
    EXPECT_FALSE(enumFromRaw<TextAlignment>("left"));
    EXPECT_FALSE(enumFromRaw<TextAlignment>("左 "));
    EXPECT_FALSE(enumFromRaw<NameStyle>("Tag"));
    EXPECT_FALSE(enumFromRaw<NameStyle>(""));

    // A value added to one of these enumerations fails here until its count is raised, a reminder
    // to give it a raw string and texts.
    EXPECT_EQ(allCases<ArrowEnd>().size(), 5u);
    EXPECT_EQ(allCases<SpaceShape>().size(), 3u);
    EXPECT_EQ(allCases<ArrowStyle>().size(), 5u);
    EXPECT_EQ(allCases<LinePattern>().size(), 5u);
    EXPECT_EQ(allCases<MaterialEntranceStyle>().size(), 3u);
    EXPECT_EQ(allCases<TextAlignment>().size(), 3u);
    EXPECT_EQ(allCases<NameStyle>().size(), 4u);
}

TEST(LookEnumerations, EntranceStyleTextsFollowTheLanguage) {
    {
        ScopedLanguage ja("ja");
        EXPECT_EQ(displayName(MaterialEntranceStyle::flash), "フラッシュ（従来）");
        EXPECT_EQ(displayName(MaterialEntranceStyle::trace), "ライン・リビール");
        EXPECT_EQ(explanation(MaterialEntranceStyle::broadcast),
                  "なめらかな動きとフェードで自然に登場します。");
        EXPECT_EQ(detail(NameStyle::card), "写真＋選手カード");
    }
    {
        ScopedLanguage en("en");
        EXPECT_EQ(displayName(MaterialEntranceStyle::broadcast), "Smooth pop");
        EXPECT_EQ(explanation(MaterialEntranceStyle::trace),
                  "Lines and outlines draw on before fills and labels appear.");
        EXPECT_EQ(detail(NameStyle::tag), "Name above player");
        EXPECT_EQ(detail(NameStyle::callout), "Leader + text");
    }
}

} // namespace graphic_kind_test
} // namespace zb
