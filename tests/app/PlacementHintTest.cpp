/*
 * Checks the placement sentence of every graphic kind against texts written out here, in Japanese
 * and English. The expected side is a lookup: a kind is first folded onto the kind whose sentence
 * it shares, then searched for in two maps, and falls back to one general sentence. The two maps
 * hold pairs in the same order, Japanese first. Other tests pin down the apostrophe forms and the
 * choice of language from the preferred list.
 */
#include "model/PlacementHint.h"

#include "model/Localization.h"
#include "support/LanguageScope.h"

#include <gtest/gtest.h>

#include <map>

namespace zb {
namespace placement_hint_test {

using K = GraphicKind;

// The sentences each kind carries itself, in both languages.
const std::map<K, std::pair<std::string, std::string>> inlineHints = {
    {K::ghostReplay,
     {"選手の胸をクリックして追跡し、過去の姿を残像で表示。間隔・数・濃さ・輪郭の色を右側で調整できます。",
      "Click the player’s chest to track and reveal their past poses. Adjust spacing, count, opacity and "
      "outline "
      "color in the inspector."}},
    {K::scoreboard,
     {"スコアと試合時間を左上に追加。チーム名・得点・色を右側で設定できます。",
      "Add scores and match time at the top left. Edit team names, scores and colors in the inspector."}},
    {K::lineAndSpace,
     {"最初の2点でオフサイドライン、次の2点で暗くする範囲を囲みます。",
      "First two clicks: offside line. Next two: bound the shaded area."}},
    {K::playerErase,
     {"消したい選手の胸をクリック。近くの地面で自動補完し、地面の選択や手動ピッチカバーで調整できます。",
      "Click the player’s chest to erase them with nearby ground. Refine the result by choosing ground or "
      "cutting "
      "out a pitch cover."}},
    {K::teamRing,
     {"選手を順にクリック。Returnで追加完了。右側でリングの種類や色を変更できます。",
      "Click players in order, then press Return to finish. Change the ring style and color in the "
      "inspector."}},
    {K::manToMan,
     {"2人を順にクリックして、線でつながるリングを配置。右側でリングの種類とA・Bそれぞれの色を変更できます。",
      "Click two players to place connected rings. Change the ring style and the colors of A and B "
      "independently "
      "in the inspector."}},
    {K::simpleArrow,
     {"始点 A と終点 B をクリック。動画では2人を別々に追跡し、矢印の長さと向きが変わります。",
      "Click start A and end B. In video, each player is tracked independently so the arrow changes length "
      "and "
      "direction."}},
    {K::ring,
     {"映像上をクリックして配置。右側でリングの種類や色を変更できます。",
      "Click the video to place a ring. Change its style and color in the inspector."}},
};

// The kinds whose Japanese sentence is a key of the translation table, with the table's English.
const std::map<K, std::pair<std::string, std::string>> tableHints = {
    {K::playerGlow,
     {"選手の胸をクリックして輪郭を発光。色・光の太さを調整し、輪郭はブラシで手直しできます。",
      "Click a player's chest to glow their outline. Adjust the color and glow width; refine the outline "
      "with a "
      "brush."}},
    {K::laserWall,
     {"地面上の両端をクリックして光の壁を配置。4つの点で形を調整し、上端はワンクリックで画面外へ伸ばせます。",
      "Click both endpoints on the ground to place a wall of light. Reshape it with four points, or extend "
      "its top "
      "above the frame in one click."}},
    {K::zoom,
     {"クリックした部分を丸く拡大。倍率・範囲は右側で調整。",
      "Click to magnify an area. Adjust zoom and size in the inspector."}},
    {K::playerMove,
     {"選手の胸をクリック → 白い点を移動先へ。切り抜きは右側で手直しできます。",
      "Click a player's chest, then drag the white point to the destination. Refine the cutout in the "
      "inspector."}},
    {K::space,
     {"四角・丸・自由形から選び、範囲を指定。",
      "Choose a rectangle, circle or freeform shape, then define the area."}},
    {K::line,
     {"選手を順番にクリックして接続。Enterで確定し、四角いハンドルで位置調整。",
      "Click players in order to connect them. Press Enter to finish, then adjust the square handles."}},
    {K::text,
     {"クリックで配置。ダブルクリックで文字を直接編集。",
      "Click to place. Double-click to edit text in place."}},
};

// The fallback for a kind that neither map holds, such as spotlight.
const std::pair<std::string, std::string> placeAndDrag = {
    "映像上をクリックして配置。ドラッグで移動できます。",
    "Click the video to place a graphic. Drag to move it."};

// Japanese and English of one kind.
std::pair<std::string, std::string> expected(K kind) {
    // Has to come before the lookups: neither map has an entry for arrow or loftedArc, so without
    // this step both would be expected to show the place-and-drag sentence. The parameter is a
    // copy, so the caller's kind is unchanged.
    if (kind == K::arrow || kind == K::loftedArc) kind = K::simpleArrow;
    if (const auto it = inlineHints.find(kind); it != inlineHints.end()) return it->second;
    if (const auto it = tableHints.find(kind); it != tableHints.end()) return it->second;
    // A new kind without a map entry ends up here, so the test demands the general sentence of it
    // until an entry is added.
    return placeAndDrag;
}

// Walks allCases, so a newly added kind is covered without touching the test. Each kind is
// compared once per language, and the failure message names the kind but not the language; the
// sentence printed with it shows which one was active.
TEST(PlacementHint, EveryKindInBothLanguages) {
    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        test::LanguageScope scope(language);
        for (const K kind : allCases<GraphicKind>()) {
            const auto [japanese, english] = expected(kind);
            EXPECT_EQ(pointerPlacementHint(kind), language == DisplayLanguage::en ? english : japanese)
                << rawValue(kind);
            // Both functions must agree for every kind, so a sentence given to just one of them
            // fails here.
            EXPECT_EQ(placementHint(kind), pointerPlacementHint(kind)) << rawValue(kind);
        }
    }
}

// Guards against the two forms being unified. If the quotes were normalised both in the program
// and in the maps above, the full comparison would still pass, while these searches would fail.
// The typographic mark is U+2019, a different byte sequence from the plain one, so neither search
// can match the other form.
TEST(PlacementHint, KeepsBothApostropheForms) {
    test::LanguageScope scope(DisplayLanguage::en);
    // The kinds' own sentences use the typographic apostrophe; the table's the plain one.
    EXPECT_NE(pointerPlacementHint(K::ghostReplay).find("player’s"), std::string::npos);
    EXPECT_NE(pointerPlacementHint(K::playerErase).find("player’s"), std::string::npos);
    EXPECT_NE(pointerPlacementHint(K::playerGlow).find("player's"), std::string::npos);
    EXPECT_NE(pointerPlacementHint(K::playerMove).find("player's"), std::string::npos);
}

// Drives the language through the preferred list instead of a LanguageScope. A tag with a region
// is enough: "en-GB" must give the English sentence and "ja-JP" the Japanese one.
TEST(PlacementHint, FollowsTheSystemLanguage) {
    const auto previous = L10n::overridePreferredLanguages(std::vector<std::string>{"en-GB"});
    EXPECT_EQ(pointerPlacementHint(K::ring), inlineHints.at(K::ring).second);
    L10n::overridePreferredLanguages(std::vector<std::string>{"ja-JP"});
    EXPECT_EQ(pointerPlacementHint(K::ring), inlineHints.at(K::ring).first);
    // Puts back what the first override returned, so later tests don't run under "ja-JP". The
    // checks above are EXPECTs, which carry on after a failure; an ASSERT there could return early
    // and skip this line.
    L10n::overridePreferredLanguages(previous);
}

} // namespace placement_hint_test
} // namespace zb
