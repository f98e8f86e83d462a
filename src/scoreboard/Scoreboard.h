#pragma once

#include "model/Primitives.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QPainter;
class QRectF;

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

    // Switches the design. Panel colours still at the old design's defaults take the new
    // design's; colours the user chose, the team text and the clock text colour stay.
    void setStyle(ScoreboardStyle next);

    // The scores in force at a source frame: for each side the latest change at or before the
    // frame that carries that side, else the base score.
    ScoreboardScore scores(std::int64_t sourceFrame) const;
    // Records a score for one side from a source frame on; earlier frames keep theirs. False,
    // storing nothing, for a score outside 0…99, a frame outside 0…2^61−1, a score already in
    // force there, or a new change beyond the 4096th.
    bool setScore(std::int64_t value, bool home, std::int64_t sourceFrame);

    // The match time at a source frame, in 0…59999 s: counts from startSeconds at anchorFrame
    // with the medium's frame rate while running, else stands at startSeconds.
    double clockSeconds(std::int64_t sourceFrame, double sourceFPS) const;
    // "mm:ss" from 00:00 to 999:59; anything not ≥ 0 shows 00:00.
    static std::string format(double seconds);

    // The stored clock text colour when usable, else dark or white, whichever contrasts more
    // with the clock panel (dark on a tie or an unusable panel colour).
    RGB effectiveClockTextRGB() const;

    bool operator==(const ScoreboardSettings&) const = default;

  private:
    // At most 16 characters (grapheme clusters) and 256 UTF-8 bytes, valid UTF-8, and no
    // character of categories Cc or Cf other than U+200C and U+200D. The empty text is valid.
    static bool validLabel(std::string_view text);
};
void toJson(Json& out, const ScoreboardSettings& v);
void fromJson(const Json& in, ScoreboardSettings& v);

// The scoreboard as it shows at a source frame: scores in force and the match clock follow the
// frame, so a freeze holds them. Stateless; safe on any thread.
namespace ScoreboardEffect {

// The board's rectangle on the 1280×720 canvas (390 design units wide, 32/51 classic or 66/88
// two-tier high, one unit being `size` canvas units), or a null rectangle for a non-finite
// corner or a size that is not a positive number.
QRectF bounds(const Graphic& graphic);

// Draws a scoreboard material on the 1280×720 canvas (y down) at `alpha`. Invalid settings, an
// unusable position, size, alpha or opacity draw nothing.
void draw(QPainter& c, const Graphic& graphic, std::int64_t sourceFrame, double sourceFPS, double alpha);

} // namespace ScoreboardEffect

} // namespace zb
