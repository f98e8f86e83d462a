/*
 * Keeps one constant table row per title style and answers the style lookups from it. The row is
 * found by the style's position in the enum, so table and enum must stay in step. The rest handles
 * the settings record: fromJson fills gaps from the decoded style's row, toJson writes the same
 * keys, and valid() checks ranges as a separate step that neither of them calls.
 */
#include "titles/OpeningTitleStyle.h"

#include "model/GraphicValidation.h"
#include "model/JsonCodec.h"
#include "model/Localization.h"
#include "model/TextCount.h"

#include <cmath>

namespace zb {

namespace {

// The views point at string literals, which live as long as the program, so symbol() and
// defaultSubtitle() can hand them out without copying. The accent is a plain array that
// defaultAccent() turns into an RGB.
struct StyleInfo {
    std::string_view symbol;
    std::string_view subtitle;
    double accent[3];
    std::string_view nameJa;
    std::string_view nameEn;
    std::string_view summaryJa;
    std::string_view summaryEn;
};

// In declaration order of OpeningTitleStyle.
constexpr StyleInfo kStyles[] = {
    {"captions.bubble",
     "",
     {1.0, 1.0, 1.0},
     "中央下テロップ",
     "BOTTOM CAPTION",
     "白い太字と黒い縁取り",
     "Bold white text with a black outline"},
    {"bolt.fill",
     "MATCH HIGHLIGHTS",
     {1.0, 0.36, 0.08},
     "IMPACT",
     "IMPACT",
     "斜めの帯と力強い文字",
     "Bold type and an angled ribbon"},
    {"rectangle.split.2x1",
     "MATCH HIGHLIGHTS",
     {0.23, 0.78, 1.0},
     "SPLIT",
     "SPLIT",
     "文字が上下から合流",
     "Two halves join in motion"},
    {"film",
     "MATCH HIGHLIGHTS",
     {0.85, 0.72, 0.46},
     "CINEMA",
     "CINEMA",
     "余白を生かした映画風",
     "A spacious cinematic reveal"},
    {"rectangle.leadinghalf.filled",
     "MATCH HIGHLIGHTS",
     {0.67, 1.0, 0.16},
     "BROADCAST",
     "BROADCAST",
     "スポーツ中継のタイトル帯",
     "A sports broadcast banner"},
    {"sparkles.rectangle.stack",
     "MATCH HIGHLIGHTS",
     {0.12, 0.93, 1.0},
     "NEON",
     "NEON",
     "光のフレームが出現",
     "A frame traced in light"},
    {"viewfinder",
     "MATCH HIGHLIGHTS",
     {0.66, 1.0, 0.22},
     "TACTICAL",
     "TACTICAL",
     "戦術ボード風のライン",
     "Lines inspired by a tactics board"},
    {"waveform.path",
     "MATCH HIGHLIGHTS",
     {1.0, 0.18, 0.47},
     "GLITCH",
     "GLITCH",
     "色と文字が一瞬ずれる",
     "A brief digital displacement"},
    {"textformat.size.larger",
     "MATCH HIGHLIGHTS",
     {0.73, 0.46, 1.0},
     "OUTLINE",
     "OUTLINE",
     "大きな輪郭文字",
     "Oversized outlined type"},
    {"sportscourt",
     "MATCH HIGHLIGHTS",
     {0.2, 0.55, 1.0},
     "MATCHDAY",
     "MATCHDAY",
     "試合紹介のダブルライン",
     "Twin lines for a match introduction"},
    {"minus",
     "MATCH HIGHLIGHTS",
     {1.0, 0.54, 0.19},
     "MINIMAL",
     "MINIMAL",
     "文字と細い一本線",
     "Clean type and a single fine line"},
    {"line.diagonal",
     "MATCH ANALYSIS",
     {1.0, 0.443, 0.231},
     "スラッシュ",
     "SLASH",
     "斜線と黒帯。解説や見どころに",
     "An angled stripe for key moments"},
    {"text.alignright",
     "MATCH ANALYSIS",
     {1.0, 0.443, 0.231},
     "ミニマルライン",
     "MINIMAL LINE",
     "上下の細線。プレーを広く見せる",
     "Fine lines leave room for the action"},
    {"list.number",
     "KEY POINT",
     {1.0, 0.443, 0.231},
     "チャプター",
     "CHAPTER",
     "章番号と二段組み。ポイント解説に",
     "A chapter badge for key points"},
    {"rectangle.on.rectangle",
     "FOCUS",
     {1.0, 0.443, 0.231},
     "フロストグラス",
     "FROST GLASS",
     "半透明の角丸パネル",
     "A soft translucent glass panel"},
    {"point.topleft.down.curvedto.point.bottomright.up",
     "TACTICAL VIEW",
     {1.0, 0.443, 0.231},
     "タクティカル",
     "TACTICAL",
     "作戦図の線と点。戦術の解説に",
     "A tactical route with lines and dots"},
    {"viewfinder",
     "PLAYER FOCUS",
     {1.0, 0.443, 0.231},
     "フォーカスフレーム",
     "FOCUS FRAME",
     "四隅の括弧。注目の場面に",
     "Corner brackets frame a key moment"},
    {"flag.fill",
     "TEAM REPORT",
     {1.0, 0.443, 0.231},
     "チームリボン",
     "TEAM RIBBON",
     "チームカラーの二段リボン",
     "Two ribbons in your team color"},
    {"barcode",
     "ANALYSIS",
     {1.0, 0.443, 0.231},
     "スキャン",
     "SCAN",
     "光のラインで出現。分析に",
     "A scanning light reveals the title"},
    {"capsule",
     "",
     {1.0, 0.443, 0.231},
     "コンパクトピル",
     "COMPACT PILL",
     "小さなラベル。常時表示に",
     "A compact label for longer display"},
    {"textformat",
     "THE MATCH STORY",
     {1.0, 0.443, 0.231},
     "シネマエディトリアル",
     "CINEMA EDITORIAL",
     "明朝体と縦線。試合の振り返りに",
     "Editorial type for the match story"},
};
// Only the counts are compared. Two swapped rows would still compile and give each style the
// other's texts and colour, so a new row goes at the same position as its enumerator.
static_assert(std::size(kStyles) == EnumStrings<OpeningTitleStyle>::table.size());

// The enum value is the row index: cinema is 3, counting from 0, and gives the "film" row. There
// is no range check, so the style must be a declared enumerator.
const StyleInfo& info(OpeningTitleStyle style) {
    return kStyles[static_cast<std::size_t>(style)];
}

// The size test comes first so that the components are indexed only when there are three.
bool isRGB(const RGB& c) {
    return c.size() == 3 && validation::within(c[0], 0, 1) && validation::within(c[1], 0, 1) &&
           validation::within(c[2], 0, 1);
}

// 365 days of 86,400 seconds each.
constexpr double kYear = 31'536'000;

// Keys of title settings may be absent or null; both leave the default in place.
bool present(const Json& in, const char* key) {
    const auto it = in.find(key);
    return it != in.end() && !it->is_null();
}

// For plain fields: out keeps the value it had when the key is absent or null, so the caller sets
// the default before the call.
template <class T> void readIfPresent(const Json& in, const json::Reader& r, const char* key, T& out) {
    if (present(in, key)) r.required(key, out);
}

// Chosen for std::optional fields, being more specialised than the template above. It empties out
// first, so an absent or null key gives no value whatever out held before.
template <class T>
void readIfPresent(const Json& in, const json::Reader& r, const char* key, std::optional<T>& out) {
    out.reset();
    if (!present(in, key)) return;
    T value{};
    r.required(key, value);
    out = std::move(value);
}

} // namespace

// Rests on the declaration order: a full-frame style added after cornerSlash would count as a
// corner title.
bool isCornerTitle(OpeningTitleStyle style) {
    return style >= OpeningTitleStyle::cornerSlash;
}

std::string_view symbol(OpeningTitleStyle style) {
    return info(style).symbol;
}

// The bottom caption and the corner styles have a text per language; the other ten use the same
// English line in both.
std::string sampleText(OpeningTitleStyle style) {
    if (style == OpeningTitleStyle::bottomCaption)
        return L10n::choose("守備→攻撃 素早いポジショニング", "DEFENCE → ATTACK");
    if (isCornerTitle(style)) return L10n::choose("ハイプレス攻略", "BEAT THE PRESS");
    return "MATCH DAY";
}

std::string_view defaultSubtitle(OpeningTitleStyle style) {
    return info(style).subtitle;
}

RGB defaultAccent(OpeningTitleStyle style) {
    const auto& a = info(style).accent;
    return {a[0], a[1], a[2]};
}

std::string displayName(OpeningTitleStyle style) {
    return L10n::choose(info(style).nameJa, info(style).nameEn);
}

std::string summary(OpeningTitleStyle style) {
    return L10n::choose(info(style).summaryJa, info(style).summaryEn);
}

std::string displayName(OpeningTitleStyle style, bool english) {
    return std::string(english ? info(style).nameEn : info(style).nameJa);
}

std::string summary(OpeningTitleStyle style, bool english) {
    return std::string(english ? info(style).summaryEn : info(style).summaryJa);
}

bool OpeningTitleSettings::valid() const {
    if (mainTextScale && !validation::within(*mainTextScale, 0.25, 3)) return false;
    if (subtitleTextScale && !validation::within(*subtitleTextScale, 0.25, 3)) return false;
    if (subtitleRGB && !isRGB(*subtitleRGB)) return false;
    if (!validation::within(textScale, 0.25, 3)) return false;
    // Counted in graphemes because size() counts bytes: at three bytes for a kana in UTF-8, a
    // limit of 200 would allow only 66 of them.
    if (graphemeCount(fontName) > 200) return false;
    // The upper limit depends on spansClips: 90 seconds fails when it is unset or false, as the
    // limit is then 60, and passes when it is true.
    if (!validation::within(duration, 0.25, spansClips.value_or(false) ? kYear : 60)) return false;
    if (startFrame < 0) return false;
    if (localStartTime && !validation::within(*localStartTime, 0, kYear)) return false;
    if (graphemeCount(subtitle) > 500) return false;
    return isRGB(accentRGB);
}

// The key names must match those in fromJson, which would take a key missing under its expected
// name as absent and use the default.
void toJson(Json& out, const OpeningTitleSettings& v) {
    json::Writer w(out);
    w.required("style", v.style);
    w.required("subtitle", v.subtitle);
    w.required("accentRGB", v.accentRGB);
    w.required("duration", v.duration);
    w.required("startFrame", v.startFrame);
    w.optional("localStartTime", v.localStartTime);
    w.required("animationEnabled", v.animationEnabled);
    w.optional("spansClips", v.spansClips);
    w.required("textScale", v.textScale);
    w.required("fontName", v.fontName);
    w.optional("mainTextScale", v.mainTextScale);
    w.optional("subtitleTextScale", v.subtitleTextScale);
    w.optional("subtitleRGB", v.subtitleRGB);
}

// Reads into a fresh record and assigns v only at the end, so nothing v held before shows through
// for an absent key.
void fromJson(const Json& in, OpeningTitleSettings& v) {
    json::Reader r(in, "OpeningTitleSettings");
    OpeningTitleSettings result;
    // The style must be read before the two defaults below are taken from it: with only
    // "cornerChapter" given, the subtitle becomes "KEY POINT", not the "MATCH HIGHLIGHTS" the
    // record starts with.
    readIfPresent(in, r, "style", result.style);
    // A subtitle or accent that is present is kept even when empty; only an absent one follows
    // the style.
    result.subtitle = std::string(defaultSubtitle(result.style));
    // With an empty object the style stays impact, whose row repeats the subtitle and accent
    // defaults of the struct. Both places must change together, or an empty object no longer reads
    // as a default-constructed record.
    result.accentRGB = defaultAccent(result.style);
    readIfPresent(in, r, "subtitle", result.subtitle);
    readIfPresent(in, r, "accentRGB", result.accentRGB);
    readIfPresent(in, r, "duration", result.duration);
    readIfPresent(in, r, "startFrame", result.startFrame);
    readIfPresent(in, r, "localStartTime", result.localStartTime);
    readIfPresent(in, r, "animationEnabled", result.animationEnabled);
    readIfPresent(in, r, "spansClips", result.spansClips);
    readIfPresent(in, r, "mainTextScale", result.mainTextScale);
    readIfPresent(in, r, "subtitleTextScale", result.subtitleTextScale);
    readIfPresent(in, r, "subtitleRGB", result.subtitleRGB);
    readIfPresent(in, r, "textScale", result.textScale);
    readIfPresent(in, r, "fontName", result.fontName);
    v = std::move(result);
}

} // namespace zb
