/*
 * Holds the scoreboard's data rules: which labels, scores, frames and colours are valid, which
 * score and match time hold at a source frame, and how settings go to and from JSON. Scores come
 * from a base pair plus a list of changes in strictly increasing frame order, which setScore keeps
 * sorted and scores searches by bisection. The clock is computed from one anchor, a match time
 * tied to a frame. Decoding does not check ranges, so validate has to run on decoded settings;
 * clockSeconds and effectiveClockTextRGB also cope with out-of-range values, while scores relies
 * on the list order.
 */
#include "scoreboard/Scoreboard.h"

#include "model/JsonCodec.h"
#include "model/Localization.h"

#include <QList>
#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zb {

namespace {

// Control (Cc) and format (Cf) characters make a label unreadable or let it hide text; the two
// joiners are kept because emoji sequences and some scripts need them.
bool disallowed(char32_t scalar) {
    // Both joiners are format characters themselves, so they have to be let through before the
    // category test.
    if (scalar == 0x200C || scalar == 0x200D) return false;
    const auto category = QChar::category(scalar);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

// The text as UTF-16, or nothing when it is not valid UTF-8.
std::optional<QString> decodedUtf8(std::string_view text) {
    // Decoding replaces malformed bytes with U+FFFD, so encoding the result again gives different
    // bytes and the comparison below fails. A U+FFFD that was really in the text survives the
    // round trip.
    const auto decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const auto back = decoded.toUtf8();
    if (std::string_view(back.constData(), static_cast<std::size_t>(back.size())) != text)
        return std::nullopt;
    return decoded;
}

// The user-perceived characters (extended grapheme clusters) of a text, each as UTF-8.
std::vector<std::string> characters(const QString& text) {
    std::vector<std::string> result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (true) {
        // Gives the end of the next cluster, or -1 once the text is used up; an empty text
        // therefore yields no characters.
        const auto end = finder.toNextBoundary();
        if (end < 0) break;
        if (end > start) result.push_back(text.mid(start, end - start).toStdString());
        start = end;
    }
    return result;
}

// Exactly three finite components in 0…1. The length matters as much as the range, because
// luminance reads three components by index.
bool isColour(const RGB& rgb) {
    if (rgb.size() != 3) return false;
    for (const double c : rgb)
        if (!std::isfinite(c) || c < 0 || c > 1) return false;
    return true;
}

bool isScore(std::int64_t score) {
    return score >= 0 && score <= ScoreboardSettings::maxScore;
}
bool isFrame(std::int64_t frame) {
    return frame >= 0 && frame <= ScoreboardSettings::maxFrame;
}

} // namespace

std::string displayName(ScoreboardStyle style) {
    switch (style) {
    case ScoreboardStyle::classic:
        return L10n::choose("クラシック", "Classic");
    case ScoreboardStyle::twoTier:
        return L10n::choose("ダブルライン", "Two-tier");
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return {};
}

// setStyle compares stored colours with these exact values. After a change here, colours saved
// with the former values would count as chosen by the user; the classic values also have to agree
// with the member defaults in ScoreboardSettings.
RGB homeRGB(ScoreboardStyle style) {
    return style == ScoreboardStyle::twoTier ? RGB{0.81, 0.045, 0.12} : RGB{0.035, 0.18, 0.73};
}

RGB awayRGB(ScoreboardStyle style) {
    return style == ScoreboardStyle::twoTier ? RGB{0.3, 0.72, 0.88} : RGB{0.035, 0.18, 0.73};
}

RGB clockRGB(ScoreboardStyle style) {
    return style == ScoreboardStyle::twoTier ? RGB{0.07, 0.045, 0.13} : RGB{0.12, 0.89, 0.98};
}

bool ScoreboardSettings::validLabel(std::string_view text) {
    // The byte limit comes first, so an oversized text is refused before it is decoded and split.
    if (text.size() > maxLabelBytes) return false;
    const auto decoded = decodedUtf8(text);
    if (!decoded) return false;
    for (const char32_t scalar : decoded->toUcs4())
        if (disallowed(scalar)) return false;
    // Counts clusters, not code points: a family emoji built from several emoji and joiners is one
    // of the 16.
    return characters(*decoded).size() <= static_cast<std::size_t>(maxLabelCharacters);
}

std::string ScoreboardSettings::sanitizedLabel(std::string_view text, std::int64_t limit) {
    // Invalid UTF-8 bytes become U+FFFD rather than being passed on.
    const auto scalars = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUcs4();
    // Characters are dropped before the text is split into clusters, because removing one can
    // change where the cluster boundaries fall.
    QList<uint> kept;
    for (const uint scalar : scalars)
        if (!disallowed(scalar)) kept.push_back(scalar);
    const auto cleaned = QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size());

    // A limit of 40 becomes 16 and a limit of -1 becomes 0, which gives an empty label.
    const auto count = static_cast<std::size_t>(std::clamp<std::int64_t>(limit, 0, maxLabelCharacters));
    std::string result;
    std::size_t taken = 0;
    for (const auto& character : characters(cleaned)) {
        // Stops at the first character that does not fit instead of trying later ones, so the
        // label is an unbroken start of the cleaned text and no cluster is cut. The byte test is
        // needed as well, since one cluster can carry many combining marks.
        if (taken >= count || result.size() + character.size() > maxLabelBytes) break;
        result += character;
        ++taken;
    }
    return result;
}

// Every failed rule throws the same ModelError, and nothing is corrected on the way.
void ScoreboardSettings::validate() const {
    const auto require = [](bool condition) {
        if (!condition) throw ModelError(ModelError::Case::invalid);
    };
    require(validLabel(homeName) && validLabel(awayName));
    require(!period || validLabel(*period));
    require(isScore(homeScore) && isScore(awayScore));
    require(std::isfinite(startSeconds) && startSeconds >= 0 && startSeconds <= maxSeconds);
    require(isFrame(anchorFrame));
    require(isColour(homeRGB) && isColour(awayRGB) && isColour(clockRGB) && isColour(textRGB));
    require(!clockTextRGB || isColour(*clockTextRGB));
    if (scoreChanges) {
        require(scoreChanges->size() <= maxScoreChanges);
        std::optional<std::int64_t> previous;
        for (const auto& change : *scoreChanges) {
            // Equal or falling frames are refused: the bisection in scores needs sorted frames,
            // and setScore expects at most one change for a frame.
            require(isFrame(change.frame) && (!previous || change.frame > *previous));
            // A change that carries neither side would have no effect on the score.
            require(change.home || change.away);
            require(!change.home || isScore(*change.home));
            require(!change.away || isScore(*change.away));
            previous = change.frame;
        }
    }
}

// Each panel is judged on its own by exact equality, so a picked home colour stays while an
// untouched clock panel follows the new design. A picked colour that equals the old default is
// replaced too.
void ScoreboardSettings::setStyle(ScoreboardStyle next) {
    const ScoreboardStyle old = style.value_or(ScoreboardStyle::classic);
    if (homeRGB == zb::homeRGB(old)) homeRGB = zb::homeRGB(next);
    if (awayRGB == zb::awayRGB(old)) awayRGB = zb::awayRGB(next);
    if (clockRGB == zb::clockRGB(old)) clockRGB = zb::clockRGB(next);
    // Storing classic as absent keeps settings switched there and back equal to settings that
    // never had a style.
    if (next == ScoreboardStyle::classic)
        style.reset();
    else
        style = next;
}

// With a base of 0–0 and changes at 100 (home 1), 200 (away 1) and 300 (home 2), frame 250 starts
// before the change at 300 and walks back: 200 gives away 1, 100 gives home 1, so the score is
// 1–1. A change already counts at its own frame.
ScoreboardScore ScoreboardSettings::scores(std::int64_t sourceFrame) const {
    ScoreboardScore score{homeScore, awayScore};
    if (!scoreChanges || scoreChanges->empty()) return score;
    const auto& changes = *scoreChanges;
    // The changes in force: those up to the first one after the frame.
    const auto end =
        std::upper_bound(changes.begin(), changes.end(), sourceFrame,
                         [](std::int64_t f, const ScoreboardScoreChange& c) { return f < c.frame; });
    // Each side independently from the latest change that carries it.
    bool foundHome = false, foundAway = false;
    for (auto it = end; it != changes.begin() && !(foundHome && foundAway);) {
        --it;
        if (!foundHome && it->home) {
            score.home = *it->home;
            foundHome = true;
        }
        if (!foundAway && it->away) {
            score.away = *it->away;
            foundAway = true;
        }
    }
    return score;
}

bool ScoreboardSettings::setScore(std::int64_t value, bool home, std::int64_t sourceFrame) {
    if (!isScore(value) || !isFrame(sourceFrame)) return false;
    const ScoreboardScore current = scores(sourceFrame);
    // The score in force is compared, not just a change stored at this frame, so repeating a score
    // adds no entry.
    if ((home ? current.home : current.away) == value) return false;
    std::vector<ScoreboardScoreChange> changes = scoreChanges.value_or(std::vector<ScoreboardScoreChange>{});
    // An existing change at this frame is updated on one side and keeps its other side. This also
    // works when the list is full, because the limit below concerns new entries only.
    for (auto& change : changes)
        if (change.frame == sourceFrame) {
            (home ? change.home : change.away) = value;
            scoreChanges = std::move(changes);
            return true;
        }
    if (changes.size() >= maxScoreChanges) return false;
    ScoreboardScoreChange change{.frame = sourceFrame};
    (home ? change.home : change.away) = value;
    // Inserting before the first later frame keeps the order: 200 goes between 100 and 300. Later
    // changes are untouched, so one that carries this side still takes over from its own frame.
    const auto at = std::find_if(changes.begin(), changes.end(),
                                 [&](const ScoreboardScoreChange& c) { return c.frame > sourceFrame; });
    changes.insert(at, change);
    scoreChanges = std::move(changes);
    return true;
}

// The clock also runs backwards from the anchor: with 600 s at frame 300 and 30 fps, frame 450
// gives 605 s and frame 0 gives 590 s. It stops at 0 and at maxSeconds.
double ScoreboardSettings::clockSeconds(std::int64_t sourceFrame, double sourceFPS) const {
    // NaN is tested separately because std::clamp would pass it on.
    const double base = std::isnan(startSeconds) ? 0 : std::clamp(startSeconds, 0.0, maxSeconds);
    if (!running || !std::isfinite(sourceFPS) || !(sourceFPS > 0)) return base;
    const std::int64_t anchor = std::clamp<std::int64_t>(anchorFrame, 0, maxFrame);
    const std::int64_t frame = std::max<std::int64_t>(sourceFrame, 0);
    // Frames are at most 2^61 apart after clamping, so the difference cannot overflow.
    const double t = base + static_cast<double>(frame - anchor) / sourceFPS;
    if (std::isnan(t)) return 0;
    return std::clamp(t, 0.0, maxSeconds);
}

// 1153.99999995 shows 19:14 thanks to the small addition. NaN fails the comparison and shows 00:00
// like a negative value.
std::string ScoreboardSettings::format(double seconds) {
    std::int64_t s = 0;
    // A value a hair below a whole second (a frame count divided by the rate) shows that second.
    if (seconds >= 0) s = static_cast<std::int64_t>(std::floor(std::min(seconds, maxSeconds) + 0.0000001));
    char text[48];
    // Two is the least width, so minutes from 100 on take a third digit: 59999 s gives 999:59.
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(s / 60),
                  static_cast<long long>(s % 60));
    return text;
}

namespace {

// WCAG 2 relative luminance of an sRGB colour.
double luminance(const RGB& rgb) {
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(rgb[0]) + 0.7152 * linear(rgb[1]) + 0.0722 * linear(rgb[2]);
}

} // namespace

RGB ScoreboardSettings::effectiveClockTextRGB() const {
    if (clockTextRGB && isColour(*clockTextRGB)) return *clockTextRGB;
    const RGB dark{0.025, 0.07, 0.16};
    const RGB white{1, 1, 1};
    if (!isColour(clockRGB)) return dark;
    const double panel = luminance(clockRGB);
    const double ink = luminance(dark);
    const double withDark = (std::max(panel, ink) + 0.05) / (std::min(panel, ink) + 0.05);
    // White has luminance 1, so the lighter side of the ratio is the constant 1 + 0.05.
    const double withWhite = 1.05 / (panel + 0.05);
    return withWhite > withDark ? white : dark;
}

void toJson(Json& out, const ScoreboardScoreChange& v) {
    json::Writer w(out);
    w.required("frame", v.frame);
    w.optional("home", v.home);
    w.optional("away", v.away);
}

void fromJson(const Json& in, ScoreboardScoreChange& v) {
    json::Reader r(in, "ScoreboardScoreChange");
    r.required("frame", v.frame);
    r.optional("home", v.home);
    r.optional("away", v.away);
}

// The key names have to match those in fromJson; renaming one would also cut off settings already
// stored under it.
void toJson(Json& out, const ScoreboardSettings& v) {
    json::Writer w(out);
    w.required("homeName", v.homeName);
    w.required("awayName", v.awayName);
    w.required("homeScore", v.homeScore);
    w.required("awayScore", v.awayScore);
    w.optional("scoreChanges", v.scoreChanges);
    w.required("startSeconds", v.startSeconds);
    w.required("anchorFrame", v.anchorFrame);
    w.required("running", v.running);
    w.required("homeRGB", v.homeRGB);
    w.required("awayRGB", v.awayRGB);
    w.required("clockRGB", v.clockRGB);
    w.required("textRGB", v.textRGB);
    w.optional("clockTextRGB", v.clockTextRGB);
    w.optional("period", v.period);
    w.optional("style", v.style);
}

// Values are taken as they come, including an unsorted change list, until validate is called.
void fromJson(const Json& in, ScoreboardSettings& v) {
    json::Reader r(in, "ScoreboardSettings");
    r.required("homeName", v.homeName);
    r.required("awayName", v.awayName);
    r.required("homeScore", v.homeScore);
    r.required("awayScore", v.awayScore);
    r.optional("scoreChanges", v.scoreChanges);
    r.required("startSeconds", v.startSeconds);
    r.required("anchorFrame", v.anchorFrame);
    r.required("running", v.running);
    r.required("homeRGB", v.homeRGB);
    r.required("awayRGB", v.awayRGB);
    r.required("clockRGB", v.clockRGB);
    r.required("textRGB", v.textRGB);
    r.optional("clockTextRGB", v.clockTextRGB);
    r.optional("period", v.period);
    r.optional("style", v.style);
}

} // namespace zb
