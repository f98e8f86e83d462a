/*
 * Gives the sentence that tells the user how to place a graphic of a given kind, in the display
 * language. A switch picks the wording, and the public function then takes one of two routes: a
 * hint that carries its own English is chosen between directly, while one without is looked up in
 * the shared translation table by its Japanese text. The language is settled on each call, so a
 * string kept from before a language change stays in the old language.
 */
#include "model/PlacementHint.h"

#include "model/Localization.h"

namespace zb {

namespace {

// A hint held with its kind in both languages (keep the typographic apostrophes of these
// sentences), or one whose English comes from the shared translation table (`english` empty).
struct Hint {
    // Both views point at string literals, which live as long as the program, so a Hint can be
    // returned by value without dangling.
    std::string_view japanese;
    std::string_view english;
};

// The switch has no default label, which lets compilers that check enum switches point out a kind
// that is not listed.
Hint hintOf(GraphicKind kind) {
    switch (kind) {
    case GraphicKind::ghostReplay:
        // Adjacent literals are joined with nothing between them, so the English pieces must carry
        // their own space at a break, as in "opacity and " before "outline color".
        return {"選手の胸をクリックして追跡し、過去の姿を残像で表示。間隔・数・濃さ・輪郭の色を右側で調整でき"
                "ます。",
                "Click the player’s chest to track and reveal their past poses. Adjust spacing, count, "
                "opacity and "
                "outline color in the inspector."};
    case GraphicKind::scoreboard:
        return {"スコアと試合時間を左上に追加。チーム名・得点・色を右側で設定できます。",
                "Add scores and match time at the top left. Edit team names, scores and colors in the "
                "inspector."};
    case GraphicKind::lineAndSpace:
        return {"最初の2点でオフサイドライン、次の2点で暗くする範囲を囲みます。",
                "First two clicks: offside line. Next two: bound the shaded area."};
    case GraphicKind::playerGlow:
        // With no English here, the Japanese sentence is itself the table key, so any edit to it
        // must be made in the translation table as well.
        return {"選手の胸をクリックして輪郭を発光。色・光の太さを調整し、輪郭はブラシで手直しできます。", {}};
    case GraphicKind::laserWall:
        return {"地面上の両端をクリックして光の壁を配置。4つの点で形を調整し、上端はワンクリックで画面外へ伸"
                "ばせます。",
                {}};
    case GraphicKind::zoom:
        return {"クリックした部分を丸く拡大。倍率・範囲は右側で調整。", {}};
    case GraphicKind::playerMove:
        return {"選手の胸をクリック → 白い点を移動先へ。切り抜きは右側で手直しできます。", {}};
    case GraphicKind::playerErase:
        return {"消したい選手の胸をクリック。近くの地面で自動補完し、地面の選択や手動ピッチカバーで調整できま"
                "す。",
                "Click the player’s chest to erase them with nearby ground. Refine the result by choosing "
                "ground or "
                "cutting out a pitch cover."};
    case GraphicKind::teamRing:
        return {"選手を順にクリック。Returnで追加完了。右側でリングの種類や色を変更できます。",
                "Click players in order, then press Return to finish. Change the ring style and color in the "
                "inspector."};
    case GraphicKind::manToMan:
        return {"2人を順にクリックして、線でつながるリングを配置。右側でリングの種類とA・Bそれぞれの色を変更"
                "できます。",
                "Click two players to place connected rings. Change the ring style and the colors of A and B "
                "independently in the inspector."};
    // The three arrow kinds share one hint, since each is placed by a start and an end click.
    case GraphicKind::simpleArrow:
    case GraphicKind::loftedArc:
    case GraphicKind::arrow:
        return {
            "始点 A と終点 B をクリック。動画では2人を別々に追跡し、矢印の長さと向きが変わります。",
            "Click start A and end B. In video, each player is tracked independently so the arrow changes "
            "length and direction."};
    case GraphicKind::ring:
        return {"映像上をクリックして配置。右側でリングの種類や色を変更できます。",
                "Click the video to place a ring. Change its style and color in the inspector."};
    case GraphicKind::space:
        return {"四角・丸・自由形から選び、範囲を指定。", {}};
    case GraphicKind::line:
        return {"選手を順番にクリックして接続。Enterで確定し、四角いハンドルで位置調整。", {}};
    case GraphicKind::text:
        return {"クリックで配置。ダブルクリックで文字を直接編集。", {}};
    // These kinds get the general hint after the switch. `teamRings` is among them, although
    // `teamRing` has a hint of its own.
    case GraphicKind::colorSpot:
    case GraphicKind::openingTitle:
    case GraphicKind::trail:
    case GraphicKind::name:
    case GraphicKind::qvrSpotlight:
    case GraphicKind::teamFill:
    case GraphicKind::teamRings:
    case GraphicKind::visionCone:
    case GraphicKind::spotlight:
        break;
    }
    return {"映像上をクリックして配置。ドラッグで移動できます。", {}};
}

} // namespace

std::string pointerPlacementHint(GraphicKind kind) {
    const Hint hint = hintOf(kind);
    // For example, `zoom` has no English of its own and goes through the table, while `ring` has
    // both sentences and goes on to choose().
    if (hint.english.empty()) return L10n::text(hint.japanese);
    return L10n::choose(hint.japanese, hint.english);
}

std::string placementHint(GraphicKind kind) {
    return pointerPlacementHint(kind);
}

} // namespace zb
