#include "scoreboard/Scoreboard.h"

#include "model/JsonCodec.h"
#include "model/Localization.h"

#include <QList>
#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace zb {

namespace {

// Control (Cc) and format (Cf) characters make a label unreadable or let it hide text; the two
// joiners are kept because emoji sequences and some scripts need them.
bool disallowed(char32_t scalar) {
    if (scalar == 0x200C || scalar == 0x200D) return false;
    const auto category = QChar::category(scalar);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

// The text as UTF-16, or nothing when it is not valid UTF-8.
std::optional<QString> decodedUtf8(std::string_view text) {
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
        const auto end = finder.toNextBoundary();
        if (end < 0) break;
        if (end > start) result.push_back(text.mid(start, end - start).toStdString());
        start = end;
    }
    return result;
}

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
    return {};
}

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
    if (text.size() > maxLabelBytes) return false;
    const auto decoded = decodedUtf8(text);
    if (!decoded) return false;
    for (const char32_t scalar : decoded->toUcs4())
        if (disallowed(scalar)) return false;
    return characters(*decoded).size() <= static_cast<std::size_t>(maxLabelCharacters);
}

std::string ScoreboardSettings::sanitizedLabel(std::string_view text, std::int64_t limit) {
    // Invalid UTF-8 bytes become U+FFFD rather than being passed on.
    const auto scalars = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUcs4();
    QList<uint> kept;
    for (const uint scalar : scalars)
        if (!disallowed(scalar)) kept.push_back(scalar);
    const auto cleaned = QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size());

    const auto count = static_cast<std::size_t>(std::clamp<std::int64_t>(limit, 0, maxLabelCharacters));
    std::string result;
    std::size_t taken = 0;
    for (const auto& character : characters(cleaned)) {
        if (taken >= count || result.size() + character.size() > maxLabelBytes) break;
        result += character;
        ++taken;
    }
    return result;
}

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
            require(isFrame(change.frame) && (!previous || change.frame > *previous));
            require(change.home || change.away);
            require(!change.home || isScore(*change.home));
            require(!change.away || isScore(*change.away));
            previous = change.frame;
        }
    }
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
