/*
 * Answers questions about material kinds, mostly from one constant table with a row per kind. The
 * small query functions go through traits, which uses the enum value as the row index, so the row
 * order is checked at compile time. Names take one of three routes to the display language, chosen
 * by each row's naming field. The list of trackable kinds is kept apart from the table and needs
 * its own upkeep. The rest turns line patterns into dash lengths and entrance styles into display
 * texts.
 */
#include "model/GraphicKind.h"

#include "model/GraphicKindNames.h"
#include "model/Localization.h"

#include <algorithm>

namespace zb {

namespace {

// How a kind's display name follows the display language.
enum class Naming {
    bilingual,  // chosen between two literals kept here
    fixedLatin, // the same literal in both languages
    translated, // the Japanese literal through the translation table
};

// Rows are filled by position, so the field order here must match the table columns. Swapping two
// of the bool fields would still compile and silently exchange their meaning for all kinds. The
// Japanese text is both a name to show and, for translated rows, the key into the translation
// table.
struct KindTraits {
    GraphicKind kind;
    std::string_view japanese;
    std::string_view english; // used only with Naming::bilingual
    Naming naming;
    int minimumPoints;
    bool twoPoint;
    bool teamRing;
    bool entrance;
    bool cutout;
    bool offscreen;
    bool qvr;
    bool repair;
};

using enum Naming;

// One row per kind, in declaration order. pt: minimumPoints; then isTwoPointTracking,
// isTeamRingMaterial, hasEntrance, hasPlayerCutout, allowsOffscreenPlacement, isQVR,
// supportsGroundRepair.
constexpr bool Y = true;
constexpr bool N = false;
// clang-format off
constexpr std::array<KindTraits, 26> kindTraits{{
    // kind                     japanese                 english             naming      pt 2pt   team  entr  cut   off   qvr  rep
    {GraphicKind::colorSpot,    "カラースポット",        "Color spot",       bilingual,  1, N,    N,    N,    N,    Y,    N,   N},
    {GraphicKind::ghostReplay,  "ゴーストリプレイ",      "Ghost Replay",     bilingual,  1, N,    N,    N,    N,    N,    N,   N},
    {GraphicKind::openingTitle, "オープニングタイトル",  "Opening title",    bilingual,  1, N,    N,    N,    N,    Y,    N,   N},
    {GraphicKind::scoreboard,   "スコア・タイムコード",  "SCORE & CLOCK",    bilingual,  1, N,    N,    N,    N,    Y,    N,   N},
    {GraphicKind::lineAndSpace, "ラインアンドスペース",  "",                 translated, 2, N,    N,    Y,    N,    Y,    N,   N},
    {GraphicKind::playerGlow,   "輪郭発光",              "",                 translated, 3, N,    N,    Y,    Y,    N,    N,   N},
    {GraphicKind::laserWall,    "レーザーウォール",      "",                 translated, 2, N,    N,    Y,    N,    Y,    N,   N},
    {GraphicKind::trail,        "軌跡",                  "",                 translated, 1, N,    N,    N,    N,    N,    N,   N},
    {GraphicKind::name,         "NAME",                  "",                 fixedLatin, 1, N,    N,    Y,    N,    Y,    N,   N},
    {GraphicKind::zoom,         "ZOOM",                  "",                 fixedLatin, 1, N,    N,    Y,    N,    Y,    N,   N},
    {GraphicKind::playerMove,   "選手を動かす",          "",                 translated, 3, N,    N,    N,    Y,    N,    N,   Y},
    {GraphicKind::playerErase,  "選手を消す",            "Erase player",     bilingual,  3, N,    N,    N,    Y,    N,    N,   Y},
    {GraphicKind::teamRing,     "チームリング",          "",                 translated, 1, N,    Y,    Y,    N,    Y,    N,   N},
    {GraphicKind::manToMan,     "マンツーマンリング",    "Man-to-man rings", bilingual,  2, Y,    Y,    Y,    N,    Y,    N,   N},
    {GraphicKind::simpleArrow,  "矢印",                  "",                 translated, 2, Y,    N,    Y,    N,    Y,    N,   N},
    {GraphicKind::qvrSpotlight, "スポットライト",        "",                 translated, 1, N,    N,    Y,    N,    Y,    Y,   N},
    {GraphicKind::teamFill,     "選手で囲むエリア",      "",                 translated, 3, N,    N,    Y,    N,    Y,    Y,   N},
    {GraphicKind::teamRings,    "複数選手のリング",      "",                 translated, 2, N,    N,    Y,    N,    Y,    Y,   N},
    {GraphicKind::visionCone,   "視野・方向の扇形",      "",                 translated, 2, N,    N,    Y,    N,    Y,    Y,   N},
    {GraphicKind::loftedArc,    "立体矢印",              "",                 translated, 2, Y,    N,    Y,    N,    Y,    Y,   N},
    {GraphicKind::ring,         "回転リング",            "",                 translated, 1, N,    N,    Y,    N,    Y,    N,   N},
    {GraphicKind::arrow,        "矢印（ムービング）",    "",                 translated, 2, Y,    N,    Y,    N,    Y,    N,   N},
    {GraphicKind::space,        "スペース",              "",                 translated, 2, N,    N,    Y,    N,    Y,    N,   N},
    {GraphicKind::line,         "LINE",                  "",                 fixedLatin, 2, N,    N,    Y,    N,    Y,    N,   N},
    {GraphicKind::spotlight,    "ライト",                "",                 translated, 1, N,    N,    Y,    N,    Y,    N,   N},
    {GraphicKind::text,         "テキスト",              "",                 translated, 1, N,    N,    Y,    N,    Y,    N,   N},
}};
// clang-format on

constexpr bool rowsInDeclarationOrder() {
    // Compares each row with the enum case at the same position, so a swapped or misplaced row is
    // caught.
    for (std::size_t i = 0; i < kindTraits.size(); ++i)
        if (kindTraits[i].kind != allCases<GraphicKind>()[i]) return false;
    // The loop only covers the rows that exist. If a new kind is added at the end of the enum
    // without a row, every comparison passes and this size check is what fails.
    return kindTraits.size() == allCases<GraphicKind>().size();
}
// Stops the build when table and enum drift apart; otherwise traits would quietly return the row
// of another kind.
static_assert(rowsInDeclarationOrder());

// The enum value is the index: GraphicKind::name, the ninth kind, reads row 8. A value outside the
// table, for instance from a cast integer, makes at() throw std::out_of_range. The reference
// points into a constant table and stays valid.
const KindTraits& traits(GraphicKind kind) {
    return kindTraits.at(static_cast<std::size_t>(kind));
}

} // namespace

std::string displayName(GraphicKind kind) {
    const auto& t = traits(kind);
    switch (t.naming) {
    case bilingual:
        return L10n::choose(t.japanese, t.english);
    case fixedLatin:
        return std::string(t.japanese);
    case translated:
        break;
    }
    // Translated rows leave the switch and end here, which also gives the function a return on
    // every path.
    return L10n::text(t.japanese);
}

// The argument picks the language, whatever the display language is. playerErase gives "Erase
// player" or its Japanese name, while a fixedLatin kind such as zoom gives "ZOOM" both times.
std::string displayName(GraphicKind kind, bool english) {
    const auto& t = traits(kind);
    if (t.naming == bilingual) return std::string(english ? t.english : t.japanese);
    if (t.naming == fixedLatin || !english) return std::string(t.japanese);
    // Reads the table directly because L10n::text takes no language argument, and the one asked
    // for here may differ from the display language.
    const auto& table = L10n::translations();
    const auto it = table.find(std::string(t.japanese));
    // A missing translation falls back to the Japanese name instead of an empty label. Platform
    // key substitution is applied only to a translation that was found.
    return it == table.end() ? std::string(t.japanese) : L10n::withPlatformKeys(it->second);
}

int minimumPoints(GraphicKind kind) {
    return traits(kind).minimumPoints;
}
const std::vector<GraphicKind>& trackingMaterials() {
    using K = GraphicKind;
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The compile-time row check does not cover this list: a new trackable kind must
    // be entered here by hand.
    static const std::vector<GraphicKind> list{K::colorSpot,   K::ring,  K::teamRing,  K::manToMan,
                                               K::simpleArrow, K::arrow, K::loftedArc, K::qvrSpotlight,
                                               K::spotlight,   K::name,  K::trail,     K::ghostReplay};
    return list;
}
// A linear search, which is cheap for twelve entries. teamRing is in the list, but the similarly
// named teamRings is not.
bool isTrackingMaterial(GraphicKind kind) {
    return std::ranges::find(trackingMaterials(), kind) != trackingMaterials().end();
}
// True for manToMan, simpleArrow, loftedArc and arrow. A minimum of two points is not enough: line
// and space also need two and are false here.
bool isTwoPointTracking(GraphicKind kind) {
    return traits(kind).twoPoint;
}
// True for teamRing and manToMan only; teamRings is a different kind and gives false. manToMan
// also counts as two-point tracking, so the order of tests matters where code branches on both.
bool isTeamRingMaterial(GraphicKind kind) {
    return traits(kind).teamRing;
}
bool supportsRingStyle(GraphicKind kind) {
    return kind == GraphicKind::ring || isTeamRingMaterial(kind);
}
// Depends on the kind alone, not on a material's entranceEnabled or entranceStyle.
bool hasEntrance(GraphicKind kind) {
    return traits(kind).entrance;
}
bool hasPlayerCutout(GraphicKind kind) {
    return traits(kind).cutout;
}
// False for ghostReplay, playerGlow, trail, playerMove and playerErase.
bool allowsOffscreenPlacement(GraphicKind kind) {
    return traits(kind).offscreen;
}
bool isQVR(GraphicKind kind) {
    return traits(kind).qvr;
}
// Narrower than hasPlayerCutout: playerGlow has a cut-out but no ground repair.
bool supportsGroundRepair(GraphicKind kind) {
    return traits(kind).repair;
}

// Lengths alternate between drawn and skipped, so each pattern has an even count. They grow with
// the line width, except the 0.1 marks, which stay fixed. At width 5, longDash gives 30 and 12.5,
// dotted gives 0.1 and 14, and dashDot gives 25, 10, 0.1 and 10. An empty list stands for an
// unbroken line.
std::vector<double> lengths(LinePattern pattern, double width) {
    const double w = width;
    switch (pattern) {
    case LinePattern::solid:
        return {};
    case LinePattern::dotted:
        return {0.1, 2.8 * w};
    case LinePattern::shortDash:
        return {2.5 * w, 2 * w};
    case LinePattern::longDash:
        return {6 * w, 2.5 * w};
    case LinePattern::dashDot:
        return {5 * w, 2 * w, 0.1, 2 * w};
    }
    // Reached only by a value outside the enum, which is then treated like solid.
    return {};
}

// Both languages are kept here side by side, so these names do not need an entry in the
// translation table. The switch has no default, which lets compilers warn when a new style is left
// out; an unknown value gives an empty string.
std::string displayName(MaterialEntranceStyle style) {
    switch (style) {
    case MaterialEntranceStyle::flash:
        return L10n::choose("フラッシュ（従来）", "Flash (original)");
    case MaterialEntranceStyle::broadcast:
        return L10n::choose("スムーズ・ポップ", "Smooth pop");
    case MaterialEntranceStyle::trace:
        return L10n::choose("ライン・リビール", "Line reveal");
    }
    return {};
}

// Follows the same pattern as the style names above, so a new style needs a case in both
// functions.
std::string explanation(MaterialEntranceStyle style) {
    switch (style) {
    case MaterialEntranceStyle::flash:
        return L10n::choose("光が走りながら素材が現れます。", "A bright flash introduces the material.");
    case MaterialEntranceStyle::broadcast:
        return L10n::choose("なめらかな動きとフェードで自然に登場します。",
                            "A smooth movement and fade bring the material into place.");
    case MaterialEntranceStyle::trace:
        return L10n::choose("線や輪郭を順に描き、面や文字が現れます。",
                            "Lines and outlines draw on before fills and labels appear.");
    }
    return {};
}

} // namespace zb
