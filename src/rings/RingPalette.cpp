/*
 * Holds the ring colours and tells which colour a ring has before any tint. Rotating rings get
 * theirs by matching the movie's name to the palette; other styles have fixed colours. The palette
 * is a function's static, so the pointers handed out stay valid while the program runs.
 */
#include "rings/RingPalette.h"

#include "model/Graphic.h"

#include <QString>

namespace zb::RingPalette {

const std::vector<Choice>& colors() {
    static const std::vector<Choice> palette{
        {"オレンジ", {1, 0.55, 0.12}, "オレンジ"},
        {"ピンク", {1, 0.2, 0.42}, "ピンク"},
        {"青", {0, 0.58, 1}, "青"},
        {"黒", {0, 0, 0}, "黒"},
        {"白", {1, 1, 1}, std::nullopt},
        {"黄", {1, 0.9, 0}, std::nullopt},
        {"緑", {0.3, 1, 0.2}, std::nullopt},
        {"シアン", {0, 1, 1}, std::nullopt},
        {"紫", {0.65, 0.3, 1}, std::nullopt},
        {"赤", {1, 0.15, 0.1}, std::nullopt},
    };
    return palette;
}

const Choice* choiceForMovie(std::string_view movieName) {
    const auto composed = QString::fromUtf8(movieName.data(), static_cast<qsizetype>(movieName.size()))
                              .normalized(QString::NormalizationForm_C)
                              .toStdString();
    // Choices without a movie are skipped, so a movie named "白" finds none.
    for (const auto& choice : colors())
        if (choice.assetName && *choice.assetName == composed) return &choice;
    return nullptr;
}

RGB sourceRGB(const std::optional<RingStyle>& style, const std::optional<MotionAsset>& movie) {
    // Just the rotating style goes on to look at the movie; a fire ring returns the same colour
    // with or without one.
    switch (style.value_or(RingStyle::rotating)) {
    case RingStyle::fire:
    case RingStyle::color:
        return {1, 0.15, 0.1};
    case RingStyle::plain:
        return {0.7, 1, 0.22};
    case RingStyle::broadcast:
        return {0.025, 0.06, 0.45};
    case RingStyle::rotating:
        break;
    }
    if (!movie) return {0.7, 1, 0.22};
    if (const auto* choice = choiceForMovie(movie->name)) return choice->rgb;
    // A movie the palette does not know counts as white.
    return {1, 1, 1};
}

RGB sourceRGB(const Graphic& graphic) {
    return sourceRGB(graphic.ringStyle, graphic.movie);
}

} // namespace zb::RingPalette
