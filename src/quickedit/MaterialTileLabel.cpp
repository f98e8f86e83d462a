#include "quickedit/MaterialTileLabel.h"

#include "platform/text/WordBreaks.h"
#include "render/Fonts.h"

#include <QFontMetricsF>

#include <algorithm>
#include <optional>

namespace zb {

namespace {

// The two lines of the break after `at`, without the blanks around it.
QStringList split(const QString& text, qsizetype at) {
    return {text.left(at).trimmed(), text.mid(at).trimmed()};
}

// The break whose longer line is the shortest, with that line's width.
std::optional<std::pair<QStringList, double>>
evenest(const QString& text, const std::vector<qsizetype>& breaks, const QFontMetricsF& metrics) {
    std::optional<std::pair<QStringList, double>> best;
    for (const qsizetype at : breaks) {
        QStringList lines = split(text, at);
        if (lines[0].isEmpty() || lines[1].isEmpty()) continue;
        const double widest =
            std::max(metrics.horizontalAdvance(lines[0]), metrics.horizontalAdvance(lines[1]));
        if (!best || widest < best->second) best = std::pair(std::move(lines), widest);
    }
    return best;
}

} // namespace

MaterialTileLabel fitMaterialTileLabel(const QString& text, const QFont& font, double width,
                                       double smallestFactor) {
    const std::vector<qsizetype> breaks = text::wordBreaks(text);
    QFont sized = font;
    // Whole pixels are the steps of the design's fonts; a tenth of the size is the step otherwise.
    const int steps = font.pixelSize() > 0 ? font.pixelSize() : 10;
    for (int step = 0; step <= steps; ++step) {
        const double factor = 1.0 - double(step) / steps;
        if (factor < smallestFactor - 1e-9) break;
        sized = Fonts::scaled(font, factor);
        const QFontMetricsF metrics(sized);
        if (metrics.horizontalAdvance(text) <= width) return {sized, {text}};
        if (const auto two = evenest(text, breaks, metrics); two && two->second <= width)
            return {sized, two->first};
    }
    if (const auto two = evenest(text, breaks, QFontMetricsF(sized))) return {sized, two->first};
    return {sized, {text}};
}

} // namespace zb
