#include "render/Fonts.h"

#include <QFontDatabase>
#include <QImage>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace zb::Fonts {
namespace {

const QString sans = QStringLiteral("Liberation Sans");
const QString japaneseSans = QStringLiteral("Noto Sans CJK JP");
const QString japaneseSerif = QStringLiteral("Noto Serif CJK JP");
const QString serif = QStringLiteral("DejaVu Serif");
const QString mono = QStringLiteral("DejaVu Sans Mono");

struct Face {
    std::string_view name;
    const QString* family;
    const QString* fallback; // for the characters the family lacks (Japanese in Latin faces)
    QFont::Weight weight;
};

// Liberation Sans is metric-compatible with Helvetica; Helvetica Neue is close enough to share it.
// Hiragino weights are W0…W9, W6 being semibold and W8 extra bold.
const Face faces[] = {
    {"Helvetica", &sans, &japaneseSans, QFont::Normal},
    {"Helvetica-Bold", &sans, &japaneseSans, QFont::Bold},
    {"HelveticaNeue", &sans, &japaneseSans, QFont::Normal},
    {"HelveticaNeue-Medium", &sans, &japaneseSans, QFont::Medium},
    {"HelveticaNeue-Bold", &sans, &japaneseSans, QFont::Bold},
    {"HiraginoSans-W8", &japaneseSans, &sans, QFont::ExtraBold},
    {"HiraMinProN-W6", &japaneseSerif, &serif, QFont::DemiBold},
    {"Georgia", &serif, &japaneseSerif, QFont::Normal},
    {"Menlo", &mono, &japaneseSans, QFont::Normal},
};

// Zero, negative or non-finite sizes make Qt ignore the size and keep its default; huge ones make
// glyph rasterisation run out of memory. Neither is a size anyone means to draw at.
double usableSize(double pointSize) {
    if (!std::isfinite(pointSize)) return 1;
    return std::clamp(pointSize, 0.01, 4000.0);
}

QFont make(const QString& family, const QString& fallback, double pointSize, QFont::Weight weight) {
    QFont font;
    font.setFamilies({family, fallback});
    font.setPointSizeF(usableSize(pointSize));
    font.setWeight(weight);
    // Unhinted outlines keep advances proportional to the size, so text measured at one size and
    // drawn scaled (entrance effects, zoom) keeps its line breaks.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace

QFont scaled(QFont font, double factor) {
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * factor))));
    else if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

namespace {

QImage makeCanvasDevice() {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    setCanvasResolution(image);
    return image;
}

} // namespace

std::optional<QFont> named(std::string_view name, double pointSize) {
    for (const auto& face : faces)
        if (face.name == name) return make(*face.family, *face.fallback, pointSize, face.weight);
    const auto family = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    if (family.isEmpty() || !QFontDatabase::hasFamily(family)) return std::nullopt;
    return make(family, japaneseSans, pointSize, QFont::Normal);
}

QFont system(double pointSize, QFont::Weight weight) {
    return make(sans, japaneseSans, pointSize, weight);
}

QFont monospacedSystem(double pointSize, QFont::Weight weight) {
    auto font = make(mono, japaneseSans, pointSize, weight);
    font.setStyleHint(QFont::Monospace);
    return font;
}

const QPaintDevice* canvasDevice() {
    static const QImage device = makeCanvasDevice();
    return &device;
}

void setCanvasResolution(QImage& image) {
    // Qt reports round(dots per metre × 0.0254) as the logical dpi: 2835 gives exactly 72.
    constexpr int dotsPerMeter = 2835;
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
}

} // namespace zb::Fonts
