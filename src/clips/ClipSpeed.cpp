/*
 * Converts between clip speeds, times and their texts without touching the store. A segment holds
 * its speed as a factor, where 1 is normal, while the label and input functions work in percent,
 * 100 times that. Unusable input yields a fallback such as 0, a dash or an empty optional.
 */
#include "clips/ClipSpeed.h"

#include "model/Localization.h"
#include "model/Model.h"

#include <QLocale>
#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace zb {

std::string ClipSpeed::percentLabel(double percent) {
    if (!std::isfinite(percent)) return "—";
    const QLocale locale;
    // Rounds 33.333 to "33.33"; 12.5 becomes "12.50" and loses its zero below, and 100 goes from
    // "100.00" to "100." and then loses the point as well.
    QString text = locale.toString(std::round(percent * 100) / 100, 'f', 2);
    const QString point = locale.decimalPoint();
    if (text.contains(point)) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(point)) text.chop(point.size());
    }
    return text.toStdString() + "%";
}

double ClipSpeed::localTime(std::int64_t sourceFrame, const Segment& segment, double fps) {
    if (segment.kind == Segment::Kind::freeze) return 0;
    if (segment.startFrame >= segment.endFrame || !std::isfinite(fps) || fps <= 0) return 0;
    if (!std::isfinite(segment.speed) || segment.speed < 0.1 || segment.speed > 8) return 0;
    // endFrame is exclusive, so the last frame is endFrame - 1. With frames 100 to 400 at 30 fps
    // and speed 2, source frame 250 gives 150 / 30 / 2 = 2.5 s.
    const std::int64_t f = std::clamp(sourceFrame, segment.startFrame, segment.endFrame - 1);
    return static_cast<double>(f - segment.startFrame) / fps / segment.speed;
}

bool ClipSpeed::containsRetime(const Project& from, const Project& to) {
    std::unordered_map<Uuid, const Segment*> old;
    for (const Segment& s : from.segments)
        old.emplace(s.id, &s);
    for (const Segment& s : to.segments) {
        const auto it = old.find(s.id);
        // A clip found only in to is new, not retimed; clips that exist only in from are not
        // looked at.
        if (it == old.end()) continue;
        const Segment& o = *it->second;
        if (o.kind != Segment::Kind::video || s.kind != Segment::Kind::video || o.mediaID != s.mediaID)
            continue;
        if (!(o.speed == s.speed)) return true; // NaN compares unequal
    }
    return false;
}

namespace {

// Full-width ASCII forms and the ideographic space as their half-width forms.
QString halfWidth(const std::string& text) {
    QString s = QString::fromStdString(text);
    for (QChar& c : s) {
        const char16_t u = c.unicode();
        // The full-width block lies 0xFEE0 above ASCII: U+FF15 becomes U+0035, the digit 5.
        if (u >= 0xFF01 && u <= 0xFF5E)
            c = QChar(static_cast<char16_t>(u - 0xFEE0));
        else if (u == 0x3000)
            c = QChar(u' ');
    }
    return s;
}

} // namespace

std::optional<double> ClipSpeedInput::percent(const std::string& text) {
    QString s = halfWidth(text).trimmed();
    if (s.endsWith(u'%')) s = s.chopped(1).trimmed();
    std::string number = s.toStdString();
    std::string_view view = number;
    // from_chars takes no plus sign; a typed "+150" is still a number.
    if (view.size() > 1 && view.front() == '+' && view[1] != '-' && view[1] != '+') view.remove_prefix(1);
    if (view.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    // The number must use up the whole text, so "150x" and "50%%" are refused.
    if (error != std::errc() || end != view.data() + view.size()) return std::nullopt;
    if (!std::isfinite(value) || value < 10 || value > 800) return std::nullopt;
    return value;
}

std::string ClipSpeedInput::duration(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return "—";
    // Rounding before the split keeps 59.96 from showing as "00:60.0": it becomes 60, then 1
    // minute and 0 seconds, "01:00.0".
    const double s = std::round(seconds * 10) / 10 + 0.0; // + 0 turns -0 into 0
    const double minutes = std::floor(s / 60);
    const double rest = s - 60 * minutes;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02.0f:%04.1f", minutes, rest);
    return buffer;
}

std::string ClipSpeedInput::label(double percent) {
    if (percent < 100) return L10n::choose("スロー", "Slow");
    if (percent > 100) return L10n::choose("早送り", "Fast");
    return L10n::choose("通常", "Normal");
}

} // namespace zb
