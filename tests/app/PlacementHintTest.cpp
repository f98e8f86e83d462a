#include "model/PlacementHint.h"

#include "model/Localization.h"
#include "support/LanguageScope.h"

#include <gtest/gtest.h>

#include <map>

namespace zb {
namespace {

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

// The kinds whose Japanese sentence is a key of the translation table.
const std::map<K, std::string> tableHints = {
    {K::playerGlow, "選手の胸をクリックして輪郭を発光。色・光の太さを調整し、輪郭はブラシで手直しできます。"},
    {K::laserWall,
     "地面上の両端をクリックして光の壁を配置。4つの点で形を調整し、上端はワンクリックで画面外へ伸ばせます。"},
    {K::zoom, "クリックした部分を丸く拡大。倍率・範囲は右側で調整。"},
    {K::playerMove, "選手の胸をクリック → 白い点を移動先へ。切り抜きは右側で手直しできます。"},
    {K::space, "四角・丸・自由形から選び、範囲を指定。"},
    {K::line, "選手を順番にクリックして接続。Enterで確定し、四角いハンドルで位置調整。"},
    {K::text, "クリックで配置。ダブルクリックで文字を直接編集。"},
};

const std::string placeAndDrag = "映像上をクリックして配置。ドラッグで移動できます。";

// Japanese and English of one kind, as the hint table defines them.
std::pair<std::string, std::string> expected(K kind) {
    if (kind == K::arrow || kind == K::loftedArc) kind = K::simpleArrow;
    if (const auto it = inlineHints.find(kind); it != inlineHints.end()) return it->second;
    const auto it = tableHints.find(kind);
    const std::string japanese = it != tableHints.end() ? it->second : placeAndDrag;
    const auto english = L10n::translations().find(japanese);
    return {japanese, english == L10n::translations().end() ? std::string() : english->second};
}

TEST(PlacementHint, EveryKindInBothLanguages) {
    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        test::LanguageScope scope(language);
        for (const K kind : allCases<GraphicKind>()) {
            const auto [japanese, english] = expected(kind);
            ASSERT_FALSE(english.empty()) << rawValue(kind) << ": no English";
            EXPECT_EQ(pointerPlacementHint(kind), language == DisplayLanguage::en ? english : japanese)
                << rawValue(kind);
            EXPECT_EQ(placementHint(kind), pointerPlacementHint(kind)) << rawValue(kind);
        }
    }
}

TEST(PlacementHint, KeepsBothApostropheForms) {
    test::LanguageScope scope(DisplayLanguage::en);
    // The kinds' own sentences use the typographic apostrophe; the table's the plain one.
    EXPECT_NE(pointerPlacementHint(K::ghostReplay).find("player’s"), std::string::npos);
    EXPECT_NE(pointerPlacementHint(K::playerErase).find("player’s"), std::string::npos);
    EXPECT_EQ(pointerPlacementHint(K::playerGlow).find("’"), std::string::npos);
    EXPECT_EQ(pointerPlacementHint(K::playerMove).find("’"), std::string::npos);
}

TEST(PlacementHint, FollowsTheSystemLanguage) {
    const auto previous = L10n::overridePreferredLanguages(std::vector<std::string>{"en-GB"});
    EXPECT_EQ(pointerPlacementHint(K::ring), inlineHints.at(K::ring).second);
    L10n::overridePreferredLanguages(std::vector<std::string>{"ja-JP"});
    EXPECT_EQ(pointerPlacementHint(K::ring), inlineHints.at(K::ring).first);
    L10n::overridePreferredLanguages(previous);
}

} // namespace
} // namespace zb
