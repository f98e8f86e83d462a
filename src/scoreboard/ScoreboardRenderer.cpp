// A plain stand-in for the scoreboard designs: one plate with the team names, the scores in
// force and the match clock at the top left. The scoreboard feature replaces this body with its
// two styles.

#include "scoreboard/Scoreboard.h"

#include "model/Graphic.h"
#include "render/Fonts.h"

#include <QPainter>
#include <QString>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace zb::ScoreboardEffect {

namespace {

QColor color(const RGB& rgb, QColor fallback) {
    // Anything but three finite components gives the fallback; finite ones outside 0 to 1 are
    // clamped.
    if (rgb.size() != 3) return fallback;
    for (double v : rgb)
        if (!std::isfinite(v)) return fallback;
    return QColor::fromRgbF(std::clamp(rgb[0], 0.0, 1.0), std::clamp(rgb[1], 0.0, 1.0),
                            std::clamp(rgb[2], 0.0, 1.0));
}

// Starts from the opening scores and applies changes up to the first one later than the frame, so
// the list must be in ascending frame order. From 0-0 with home 1 at frame 100 and away 1 at frame
// 200, frame 150 gives 1-0; a change at exactly the frame already counts.
ScoreboardScore scoreAt(const ScoreboardSettings& s, std::int64_t frame) {
    ScoreboardScore score{s.homeScore, s.awayScore};
    if (!s.scoreChanges) return score;
    for (const ScoreboardScoreChange& change : *s.scoreChanges) {
        if (change.frame > frame) break;
        if (change.home) score.home = *change.home;
        if (change.away) score.away = *change.away;
    }
    return score;
}

// While running, frames since the anchor become seconds: start 65, anchor 100, 25 fps and frame
// 150 give 67, shown as 01:07. When stopped or without a usable rate, it stays at the start value.
QString clockText(const ScoreboardSettings& s, std::int64_t frame, double fps) {
    double seconds = s.startSeconds;
    if (s.running && fps > 0 && std::isfinite(fps))
        seconds += static_cast<double>(frame - s.anchorFrame) / fps;
    // Clamping would let NaN through, and converting that to an integer is undefined.
    if (!std::isfinite(seconds)) seconds = 0;
    // A frame before the anchor can make the time negative; the clamp then shows 00:00.
    const auto whole =
        static_cast<std::int64_t>(std::clamp(std::floor(seconds), 0.0, ScoreboardSettings::maxSeconds));
    return QStringLiteral("%1:%2")
        .arg(whole / 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

// Text laid out against the canvas device, so it has its canvas size on any image.
void drawCentred(QPainter& c, const QString& text, const QFont& font, const QColor& color,
                 const QRectF& box) {
    QTextLayout layout(text, font, const_cast<QPaintDevice*>(Fonts::canvasDevice()));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return;
    }
    // Only one line is created, so it must be wide enough for the whole text; a narrow width would
    // wrap and lose the rest.
    line.setLineWidth(100000);
    layout.endLayout();
    c.setPen(color);
    // The line itself is 100000 wide, so centring has to use the width of its text.
    layout.draw(
        &c, QPointF(box.center().x() - line.naturalTextWidth() / 2, box.center().y() - line.height() / 2));
}

} // namespace

void draw(QPainter& c, const Graphic& graphic, std::int64_t sourceFrame, double sourceFPS, double alpha) {
    // Written as a negation so that a NaN alpha also draws nothing.
    if (!graphic.scoreboard || !(alpha > 0)) return;
    const ScoreboardSettings& s = *graphic.scoreboard;
    const ScoreboardScore score = scoreAt(s, sourceFrame);
    const QString text = QStringLiteral("%1  %2 - %3  %4")
                             .arg(QString::fromStdString(s.homeName))
                             .arg(score.home)
                             .arg(score.away)
                             .arg(QString::fromStdString(s.awayName));

    c.save();
    c.setOpacity(c.opacity() * std::min(alpha, 1.0));
    c.setRenderHint(QPainter::Antialiasing, true);
    const QFont font = Fonts::system(22, QFont::Bold);
    const QFontMetricsF metrics(font, const_cast<QPaintDevice*>(Fonts::canvasDevice()));
    // The text is centred, so the extra 32 leaves 16 on each side.
    const double teamWidth = metrics.horizontalAdvance(text) + 32;
    const QString clock = clockText(s, sourceFrame, sourceFPS);
    const double clockWidth = metrics.horizontalAdvance(clock) + 28;
    const QRectF plate(40, 30, teamWidth, 40);
    const QRectF clockPlate(plate.right(), 30, clockWidth, 40);
    c.fillRect(plate, color(s.homeRGB, QColor(9, 46, 186)));
    c.fillRect(clockPlate, color(s.clockRGB, QColor(31, 227, 250)));
    drawCentred(c, text, font, color(s.textRGB, Qt::white), plate);
    drawCentred(c, clock, font, color(s.clockTextRGB.value_or(RGB{0, 0, 0}), Qt::black), clockPlate);
    c.restore();
}

} // namespace zb::ScoreboardEffect
