#pragma once

// The look vocabulary of opening titles and the settings record a title graphic carries.

#include "model/Primitives.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zb {

// Eleven full-frame styles (the first is the bottom caption), then ten small corner titles.
// The declaration order is the order of every style list; each raw string is the case name.
enum class OpeningTitleStyle {
    bottomCaption,
    impact,
    split,
    cinema,
    broadcast,
    neon,
    tactical,
    glitch,
    outline,
    scoreline,
    minimal,
    cornerSlash,
    cornerMinimalLine,
    cornerChapter,
    cornerGlass,
    cornerTactical,
    cornerFrame,
    cornerTeamRibbon,
    cornerScan,
    cornerCompactPill,
    cornerEditorial,
};

template <> struct EnumStrings<OpeningTitleStyle> {
    static constexpr std::array<std::pair<OpeningTitleStyle, std::string_view>, 21> table{{
        {OpeningTitleStyle::bottomCaption, "bottomCaption"},
        {OpeningTitleStyle::impact, "impact"},
        {OpeningTitleStyle::split, "split"},
        {OpeningTitleStyle::cinema, "cinema"},
        {OpeningTitleStyle::broadcast, "broadcast"},
        {OpeningTitleStyle::neon, "neon"},
        {OpeningTitleStyle::tactical, "tactical"},
        {OpeningTitleStyle::glitch, "glitch"},
        {OpeningTitleStyle::outline, "outline"},
        {OpeningTitleStyle::scoreline, "scoreline"},
        {OpeningTitleStyle::minimal, "minimal"},
        {OpeningTitleStyle::cornerSlash, "cornerSlash"},
        {OpeningTitleStyle::cornerMinimalLine, "cornerMinimalLine"},
        {OpeningTitleStyle::cornerChapter, "cornerChapter"},
        {OpeningTitleStyle::cornerGlass, "cornerGlass"},
        {OpeningTitleStyle::cornerTactical, "cornerTactical"},
        {OpeningTitleStyle::cornerFrame, "cornerFrame"},
        {OpeningTitleStyle::cornerTeamRibbon, "cornerTeamRibbon"},
        {OpeningTitleStyle::cornerScan, "cornerScan"},
        {OpeningTitleStyle::cornerCompactPill, "cornerCompactPill"},
        {OpeningTitleStyle::cornerEditorial, "cornerEditorial"},
    }};
};

// True for the ten small titles placed in the upper-right corner (cornerSlash onwards).
bool isCornerTitle(OpeningTitleStyle style);
// Icon name shown on the style's card.
std::string_view symbol(OpeningTitleStyle style);
// The main line a new title of the style gets, in the display language at the moment of the
// call; the style cards show it too for the corner styles.
std::string sampleText(OpeningTitleStyle style);
// The second text line a new title of the style gets (may be empty).
std::string_view defaultSubtitle(OpeningTitleStyle style);
// Red, green, blue in 0 … 1.
RGB defaultAccent(OpeningTitleStyle style);
// User texts in the display language at the moment of the call.
std::string displayName(OpeningTitleStyle style);
std::string summary(OpeningTitleStyle style);
// The same in the given language, for callers that read the language once for many texts.
std::string displayName(OpeningTitleStyle style, bool english);
std::string summary(OpeningTitleStyle style, bool english);

// The look and timing of one opening title. Every JSON key may be absent (or null): the
// defaults below apply, and an absent subtitle or accent follows the decoded style. So a
// default-constructed value is what an empty JSON object reads as.
struct OpeningTitleSettings {
    OpeningTitleStyle style = OpeningTitleStyle::impact;
    std::string subtitle = "MATCH HIGHLIGHTS";
    RGB accentRGB{1.0, 0.36, 0.08};
    double duration = 5.0;                // timeline seconds
    std::int64_t startFrame = 0;          // on a video clip: source frame where the title starts
    std::optional<double> localStartTime; // on a freeze: seconds from the clip's start
    bool animationEnabled = true;
    std::optional<bool> spansClips;      // absent counts as false, but is not equal to false
    std::optional<double> mainTextScale; // absent: textScale applies
    std::optional<double> subtitleTextScale;
    std::optional<RGB> subtitleRGB; // absent: the style's own subtitle colour
    double textScale = 1.0;
    std::string fontName; // empty or unknown: the style's own fonts

    bool valid() const;
    bool operator==(const OpeningTitleSettings&) const = default;
};
void toJson(Json& out, const OpeningTitleSettings& v);
void fromJson(const Json& in, OpeningTitleSettings& v);

} // namespace zb
