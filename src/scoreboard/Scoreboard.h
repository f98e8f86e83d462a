#pragma once

#include "model/Primitives.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QPainter;

namespace zb {

struct Graphic;

// The design of a scoreboard. A scoreboard without a stored style is classic.
enum class ScoreboardStyle { classic, twoTier };

template <> struct EnumStrings<ScoreboardStyle> {
    static constexpr std::array<std::pair<ScoreboardStyle, std::string_view>, 2> table{{
        {ScoreboardStyle::classic, "classic"},
        {ScoreboardStyle::twoTier, "twoTier"},
    }};
};

// "Classic" / "クラシック", "Two-tier" / "ダブルライン" in the display language.
std::string displayName(ScoreboardStyle style);
// The panel colours a style starts with; switching styles replaces colours still at these.
RGB homeRGB(ScoreboardStyle style);
RGB awayRGB(ScoreboardStyle style);
RGB clockRGB(ScoreboardStyle style);

// A score that takes effect from a source frame on. An absent side keeps the score it had.
struct ScoreboardScoreChange {
    std::int64_t frame = 0;
    std::optional<std::int64_t> home;
    std::optional<std::int64_t> away;
    bool operator==(const ScoreboardScoreChange&) const = default;
};
void toJson(Json& out, const ScoreboardScoreChange& v);
void fromJson(const Json& in, ScoreboardScoreChange& v);

// The pair of scores in force at one source frame.
struct ScoreboardScore {
    std::int64_t home = 0;
    std::int64_t away = 0;
    bool operator==(const ScoreboardScore&) const = default;
};

// The content of a scoreboard material. All times are source frames of the clip's medium, so
// copies of one scoreboard in clips cut from the same video agree, and a freeze stops the clock.
struct ScoreboardSettings {
    static constexpr std::int64_t maxScore = 99;
    static constexpr double maxSeconds = 59999; // 999:59
    static constexpr std::int64_t maxFrame = (std::int64_t{1} << 61) - 1;
    static constexpr std::size_t maxScoreChanges = 4096;
    static constexpr int maxLabelCharacters = 16;
    static constexpr std::size_t maxLabelBytes = 256;

    std::string homeName = "HOME";
    std::string awayName = "AWAY";
    std::int64_t homeScore = 0; // in force before the first score change
    std::int64_t awayScore = 0;
    std::optional<std::vector<ScoreboardScoreChange>> scoreChanges; // strictly increasing frames
    double startSeconds = 0;                                        // match time shown at anchorFrame
    std::int64_t anchorFrame = 0;
    bool running = true; // the clock advances with the source video
    RGB homeRGB{0.035, 0.18, 0.73};
    RGB awayRGB{0.035, 0.18, 0.73};
    RGB clockRGB{0.12, 0.89, 0.98};
    RGB textRGB{1, 1, 1};            // team names and period label
    std::optional<RGB> clockTextRGB; // absent: chosen automatically for contrast
    std::optional<std::string> period;
    std::optional<ScoreboardStyle> style; // classic is stored as absent

    // Throws ModelError unless names, period, scores, clock, colours and score changes are all
    // within their limits. Decoding checks none of this.
    void validate() const;

    // Typed text made into a valid label: control and format characters dropped (the two
    // joiners kept), then whole characters taken while at most min(max(limit, 0), 16)
    // characters and 256 UTF-8 bytes are used.
    static std::string sanitizedLabel(std::string_view text, std::int64_t limit);

    bool operator==(const ScoreboardSettings&) const = default;

  private:
    // At most 16 characters (grapheme clusters) and 256 UTF-8 bytes, valid UTF-8, and no
    // character of categories Cc or Cf other than U+200C and U+200D. The empty text is valid.
    static bool validLabel(std::string_view text);
};
void toJson(Json& out, const ScoreboardSettings& v);
void fromJson(const Json& in, ScoreboardSettings& v);

// The scoreboard as it shows at a source frame: scores in force and the match clock follow the
// frame, so a freeze holds them.
namespace ScoreboardEffect {

// Draws the scoreboard material on the 1280×720 canvas at `alpha`; nothing without settings.
void draw(QPainter& c, const Graphic& graphic, std::int64_t sourceFrame, double sourceFPS, double alpha);

} // namespace ScoreboardEffect

} // namespace zb
