/*
 * Pins the ring styles with their raw strings, movie use and names in two languages, and the
 * palette that gives a ring its colour. The source colour depends on the style and, for some
 * styles, on the name of the movie, which is looked up among the palette's entries. A tint set on
 * the graphic stays out of that result.
 */
#include "rings/RingStyle.h"
#include "rings/RingPalette.h"

#include "model/Graphic.h"

#include "support/RecordTestSupport.h"

namespace zb {
namespace ring_style_test {

TEST(RingStyle, RawStringsMoviesAndNames) {
    const struct {
        RingStyle style;
        std::string_view raw;
        bool movie;
        const char* japanese;
        const char* english;
    } cases[] = {
        {RingStyle::rotating, "rotating", true, "回転リング", "Rotating ring"},
        {RingStyle::fire, "fire", true, "ファイヤーリング", "Fire ring"},
        {RingStyle::color, "color", true, "カラーリング", "Color ring"},
        {RingStyle::plain, "plain", false, "シンプルリング", "Simple ring"},
        {RingStyle::broadcast, "broadcast", false, "ブロードキャストリング", "Broadcast ring"},
    };
    ASSERT_EQ(allCases<RingStyle>().size(), std::size(cases));
    // Walks the enum's own list beside the table, so a changed order fails as well as a changed
    // value.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(allCases<RingStyle>()[i], c.style);
        EXPECT_EQ(rawValue(c.style), c.raw);
        EXPECT_EQ(usesMovie(c.style), c.movie) << c.raw;
        test::inBothLanguages(
            [&](bool english) { EXPECT_EQ(displayName(c.style), english ? c.english : c.japanese); });
    }
    // Raw strings are matched by exact case, so "Fire" is refused where "fire" is the stored form.
    RingStyle style{};
    EXPECT_THROW(json::decodeValue(Json("Fire"), style), json::DecodeError);
}

TEST(RingPalette, TenColoursInSwatchOrder) {
    const auto& colors = RingPalette::colors();
    ASSERT_EQ(colors.size(), 10u);
    const char* names[] = {"オレンジ", "ピンク", "青", "黒", "白", "黄", "緑", "シアン", "紫", "赤"};
    for (std::size_t i = 0; i < colors.size(); ++i) {
        EXPECT_EQ(colors[i].name, names[i]);
        // Only the first four colours have an asset name, and there it equals the colour's name.
        EXPECT_EQ(colors[i].assetName.has_value(), i < 4) << names[i];
        if (colors[i].assetName) {
            EXPECT_EQ(*colors[i].assetName, colors[i].name);
        }
    }
    EXPECT_EQ(colors[0].rgb, (RGB{1, 0.55, 0.12}));
    EXPECT_EQ(colors[9].rgb, (RGB{1, 0.15, 0.1}));
}

TEST(RingPalette, SourceColour) {
    // Only the name and the random id vary, so differences in the results below come from the
    // name.
    const auto movie = [](std::string name) {
        return std::optional<MotionAsset>(
            MotionAsset{Uuid::random(), std::move(name), "/m.mov", 30, 30, {0, 0, 1, 1}, true});
    };
    const std::optional<MotionAsset> none;
    // ピ written decomposed: ヒ followed by the combining semi-voiced sound mark.
    const std::string decomposedPink = "\u30D2\u309A\u30F3\u30AF";
    // Guards the test itself: if both spellings had the same bytes, the decomposed case would
    // prove nothing.
    ASSERT_NE(decomposedPink, "ピンク");
    // With the rotating style or none, the movie's name picks the colour, and an unmatched name
    // gives white. The fire and plain cases carry movies named after other colours and still give
    // their own fixed colour.
    const struct {
        const char* what;
        std::optional<RingStyle> style;
        std::optional<MotionAsset> movie;
        RGB rgb;
    } cases[] = {
        {"no style, no movie", std::nullopt, none, {0.7, 1, 0.22}},
        {"rotating, no movie", RingStyle::rotating, none, {0.7, 1, 0.22}},
        {"decomposed pink movie", std::nullopt, movie(decomposedPink), {1, 0.2, 0.42}},
        {"black movie", RingStyle::rotating, movie("黒"), {0, 0, 0}},
        {"unmatched movie", RingStyle::rotating, movie("FireRing"), {1, 1, 1}},
        {"tint-only colour name", RingStyle::rotating, movie("白"), {1, 1, 1}},
        {"fire", RingStyle::fire, movie("オレンジ"), {1, 0.15, 0.1}},
        {"color", RingStyle::color, none, {1, 0.15, 0.1}},
        {"plain", RingStyle::plain, movie("青"), {0.7, 1, 0.22}},
        {"broadcast", RingStyle::broadcast, none, {0.025, 0.06, 0.45}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RingPalette::sourceRGB(c.style, c.movie), c.rgb) << c.what;
    // A material's tint is not part of its source colour.
    Graphic tinted;
    tinted.kind = GraphicKind::ring;
    tinted.ringStyle = RingStyle::fire;
    tinted.ringTintRGB = RGB{0, 0, 1};
    EXPECT_EQ(RingPalette::sourceRGB(tinted), (RGB{1, 0.15, 0.1}));
    // The result points into the palette's own list, so the lookup must not return a copy. A name
    // without a match gives null.
    EXPECT_EQ(RingPalette::choiceForMovie("\u30D2\u309A\u30F3\u30AF"), &RingPalette::colors()[1]);
    EXPECT_EQ(RingPalette::choiceForMovie("ColorRing"), nullptr);
}

} // namespace ring_style_test
} // namespace zb
