#include "render/Fonts.h"

#include <QFontDatabase>
#include <QImage>
#include <QString>
#include <QStringList>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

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
// The named faces of the title styles are pinned faces (below).
const Face faces[] = {
    {"Helvetica", &sans, &japaneseSans, QFont::Normal},
    {"Helvetica-Bold", &sans, &japaneseSans, QFont::Bold},
    {"HelveticaNeue", &sans, &japaneseSans, QFont::Normal},
    {"HelveticaNeue-Medium", &sans, &japaneseSans, QFont::Medium},
    {"HelveticaNeue-Bold", &sans, &japaneseSans, QFont::Bold},
    {"Menlo", &mono, &japaneseSans, QFont::Normal},
};

const std::pair<std::string_view, TitleFace> namedTitleFaces[] = {
    {"HiraginoSans-W8", TitleFace::captionHeavy},
    {"HiraMinProN-W6", TitleFace::editorialSerif},
    {"Georgia", TitleFace::bookSerif},
};

// The one table of pinned faces. Every weight is a face of its own, never a synthesised one:
// - the system font is Inter (fonts-inter), which has a real face for every weight the styles
//   ask for, close in shape to the interface face titles were designed with;
// - Japanese falls back to Noto Sans CJK JP: Light, Medium and Black from fonts-noto-cjk-extra,
//   Bold from fonts-noto-cjk (it has no semibold: semibold takes Bold, heavy takes Black);
// - the monospaced face is JetBrains Mono (fonts-jetbrains-mono), again a face per weight;
// - "HiraginoSans-W8" (a heavy Japanese gothic) is Noto Sans CJK JP Black, "HiraMinProN-W6"
//   (a semibold mincho) Noto Serif CJK JP SemiBold, both with Latin letters of their own;
//   "Georgia" is DejaVu Serif (fonts-dejavu-core).
// scripts/setup installs these packages at the versions the golden images were drawn with.
#define ZB_INTER(file) "/usr/share/fonts/opentype/inter/" file
#define ZB_NOTO(file) "/usr/share/fonts/opentype/noto/" file
#define ZB_MONO(file) "/usr/share/fonts/truetype/jetbrains-mono/" file
constexpr PinnedFace pinned[] = {
    {TitleFace::light, "Zembrolite Title Light", "Inter-Light", ZB_INTER("Inter-Light.otf"), "fonts-inter",
     QFont::Light, TitleFace::japaneseLight},
    {TitleFace::medium, "Zembrolite Title Medium", "Inter-Medium", ZB_INTER("Inter-Medium.otf"), "fonts-inter",
     QFont::Medium, TitleFace::japaneseMedium},
    {TitleFace::semibold, "Zembrolite Title Semibold", "Inter-SemiBold", ZB_INTER("Inter-SemiBold.otf"),
     "fonts-inter", QFont::DemiBold, TitleFace::japaneseBold},
    {TitleFace::bold, "Zembrolite Title Bold", "Inter-Bold", ZB_INTER("Inter-Bold.otf"), "fonts-inter",
     QFont::Bold, TitleFace::japaneseBold},
    {TitleFace::heavy, "Zembrolite Title Heavy", "Inter-Black", ZB_INTER("Inter-Black.otf"), "fonts-inter",
     QFont::Black, TitleFace::captionHeavy},
    {TitleFace::monospacedLight, "Zembrolite Title Mono Light", "JetBrainsMono-Light",
     ZB_MONO("JetBrainsMono-Light.ttf"), "fonts-jetbrains-mono", QFont::Light, TitleFace::japaneseLight},
    {TitleFace::monospacedMedium, "Zembrolite Title Mono Medium", "JetBrainsMono-Medium",
     ZB_MONO("JetBrainsMono-Medium.ttf"), "fonts-jetbrains-mono", QFont::Medium, TitleFace::japaneseMedium},
    {TitleFace::monospacedSemibold, "Zembrolite Title Mono Semibold", "JetBrainsMono-SemiBold",
     ZB_MONO("JetBrainsMono-SemiBold.ttf"), "fonts-jetbrains-mono", QFont::DemiBold, TitleFace::japaneseBold},
    {TitleFace::monospacedBold, "Zembrolite Title Mono Bold", "JetBrainsMono-Bold",
     ZB_MONO("JetBrainsMono-Bold.ttf"), "fonts-jetbrains-mono", QFont::Bold, TitleFace::japaneseBold},
    {TitleFace::monospacedHeavy, "Zembrolite Title Mono Heavy", "JetBrainsMono-ExtraBold",
     ZB_MONO("JetBrainsMono-ExtraBold.ttf"), "fonts-jetbrains-mono", QFont::ExtraBold, TitleFace::captionHeavy},
    {TitleFace::captionHeavy, "Zembrolite Title Gothic Heavy", "NotoSansCJKjp-Black",
     ZB_NOTO("NotoSansCJK-Black.ttc"), "fonts-noto-cjk-extra", QFont::Black, std::nullopt},
    {TitleFace::editorialSerif, "Zembrolite Title Mincho Semibold", "NotoSerifCJKjp-SemiBold",
     ZB_NOTO("NotoSerifCJK-SemiBold.ttc"), "fonts-noto-cjk-extra", QFont::DemiBold, std::nullopt},
    {TitleFace::bookSerif, "Zembrolite Title Serif", "DejaVuSerif", "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
     "fonts-dejavu-core", QFont::Normal, TitleFace::editorialSerif},
    {TitleFace::japaneseLight, "Zembrolite Title Gothic Light", "NotoSansCJKjp-Light",
     ZB_NOTO("NotoSansCJK-Light.ttc"), "fonts-noto-cjk-extra", QFont::Light, std::nullopt},
    {TitleFace::japaneseMedium, "Zembrolite Title Gothic Medium", "NotoSansCJKjp-Medium",
     ZB_NOTO("NotoSansCJK-Medium.ttc"), "fonts-noto-cjk-extra", QFont::Medium, std::nullopt},
    {TitleFace::japaneseBold, "Zembrolite Title Gothic Bold", "NotoSansCJKjp-Bold", ZB_NOTO("NotoSansCJK-Bold.ttc"),
     "fonts-noto-cjk", QFont::Bold, std::nullopt},
};
#undef ZB_INTER
#undef ZB_NOTO
#undef ZB_MONO

const PinnedFace& facePinned(TitleFace face) {
    for (const PinnedFace& f : pinned)
        if (f.face == face) return f;
    return pinned[0];
}

const char* text(std::string_view view) {
    return view.data(); // the table's views are whole string literals
}

// The pattern fontconfig lists for the face, from the configuration's own font list (read from
// its cache, so registering costs next to nothing), else from the file itself.
FcPattern* facePattern(FcConfig* config, const PinnedFace& face) {
    const auto matches = [&](FcPattern* p) {
        FcChar8* file = nullptr;
        FcChar8* name = nullptr;
        return FcPatternGetString(p, FC_FILE, 0, &file) == FcResultMatch &&
               FcPatternGetString(p, FC_POSTSCRIPT_NAME, 0, &name) == FcResultMatch &&
               face.file == reinterpret_cast<const char*>(file) &&
               face.postScriptName == reinterpret_cast<const char*>(name);
    };
    if (FcFontSet* system = FcConfigGetFonts(config, FcSetSystem))
        for (int i = 0; i < system->nfont; ++i)
            if (matches(system->fonts[i])) return FcPatternDuplicate(system->fonts[i]);
    int count = 1;
    for (int index = 0; index < count; ++index) {
        FcPattern* p =
            FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(text(face.file)), index, nullptr, &count);
        if (!p) return nullptr;
        if (matches(p)) return p;
        FcPatternDestroy(p);
    }
    return nullptr;
}

bool registered(FcConfig* config, const PinnedFace& face) {
    FcFontSet* app = FcConfigGetFonts(config, FcSetApplication);
    if (!app) return false;
    for (int i = 0; i < app->nfont; ++i) {
        FcChar8* family = nullptr;
        FcChar8* file = nullptr;
        if (FcPatternGetString(app->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch &&
            FcPatternGetString(app->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
            face.family == reinterpret_cast<const char*>(family) && face.file == reinterpret_cast<const char*>(file))
            return true;
    }
    return false;
}

int openTypeWeight(QFont::Weight weight) {
    return static_cast<int>(weight);
}

// Adds each face to fontconfig's application fonts under its private family, with exactly the
// table's weight so Qt never makes a bolder face up from it. Qt reads the font list once, on
// first use, from the current configuration: this runs before main() (below). The program's
// module carries its own copy of this file and runs it again when loaded; it then finds every
// face already registered.
std::array<bool, std::size(pinned)> registerPinnedFaces() {
    std::array<bool, std::size(pinned)> available{};
    FcConfig* config = FcConfigGetCurrent();
    if (!config) return available;
    if (!FcConfigGetFonts(config, FcSetApplication))
        FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(":/no-file")); // makes the set
    FcFontSet* app = FcConfigGetFonts(config, FcSetApplication);
    if (!app) return available;
    for (std::size_t i = 0; i < std::size(pinned); ++i) {
        const PinnedFace& face = pinned[i];
        if (registered(config, face)) {
            available[i] = true;
            continue;
        }
        FcPattern* pattern = facePattern(config, face);
        if (!pattern) continue;
        for (const char* object : {FC_FAMILY, FC_FAMILYLANG, FC_STYLE, FC_STYLELANG, FC_FULLNAME, FC_FULLNAMELANG,
                                   FC_WEIGHT, FC_SLANT})
            FcPatternDel(pattern, object);
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(text(face.family)));
        FcPatternAddString(pattern, FC_FAMILYLANG, reinterpret_cast<const FcChar8*>("en"));
        FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8*>("Regular"));
        FcPatternAddDouble(pattern, FC_WEIGHT, FcWeightFromOpenTypeDouble(openTypeWeight(face.weight)));
        FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
        if (FcFontSetAdd(app, pattern))
            available[i] = true;
        else
            FcPatternDestroy(pattern);
    }
    return available;
}

const std::array<bool, std::size(pinned)>& pinnedAvailability() {
    static const std::array<bool, std::size(pinned)> available = registerPinnedFaces();
    return available;
}

[[maybe_unused]] const bool registeredAtStart = (pinnedAvailability(), true);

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

std::span<const PinnedFace> pinnedFaces() {
    return pinned;
}

const PinnedFace& pinnedFace(TitleFace face) {
    return facePinned(face);
}

bool pinnedFaceAvailable(TitleFace face) {
    for (std::size_t i = 0; i < std::size(pinned); ++i)
        if (pinned[i].face == face) return pinnedAvailability()[i];
    return false;
}

QFont title(TitleFace face, double pointSize) {
    const PinnedFace& f = facePinned(face);
    if (!pinnedFaceAvailable(face)) {
        // Without the package the title still draws, in the interface face: scripts/setup
        // installs the packages, and the tests say which face is missing.
        const bool serifFace = face == TitleFace::editorialSerif || face == TitleFace::bookSerif;
        return serifFace ? make(serif, japaneseSerif, pointSize, f.weight) : system(pointSize, f.weight);
    }
    QStringList families{QString::fromUtf8(f.family.data(), static_cast<qsizetype>(f.family.size()))};
    if (f.japanese && pinnedFaceAvailable(*f.japanese)) {
        const std::string_view j = facePinned(*f.japanese).family;
        families << QString::fromUtf8(j.data(), static_cast<qsizetype>(j.size()));
    }
    QFont font;
    font.setFamilies(families);
    font.setPointSizeF(usableSize(pointSize));
    font.setWeight(f.weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont titleSystem(double pointSize, QFont::Weight weight, bool monospaced) {
    const int w = static_cast<int>(weight);
    const int index = w < 400 ? 0 : w < 550 ? 1 : w < 650 ? 2 : w < 800 ? 3 : 4;
    constexpr TitleFace sans[] = {TitleFace::light, TitleFace::medium, TitleFace::semibold, TitleFace::bold,
                                  TitleFace::heavy};
    constexpr TitleFace mono[] = {TitleFace::monospacedLight, TitleFace::monospacedMedium,
                                  TitleFace::monospacedSemibold, TitleFace::monospacedBold,
                                  TitleFace::monospacedHeavy};
    return title(monospaced ? mono[index] : sans[index], pointSize);
}

std::optional<QFont> postScriptNamed(std::string_view name, double pointSize) {
    if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
    for (const PinnedFace& f : pinned)
        if (f.postScriptName == name && pinnedFaceAvailable(f.face)) return title(f.face, pointSize);
    const std::string wanted(name);
    FcPattern* pattern =
        FcPatternBuild(nullptr, FC_POSTSCRIPT_NAME, FcTypeString, wanted.c_str(), static_cast<char*>(nullptr));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, static_cast<char*>(nullptr));
    FcFontSet* found = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    std::optional<QFont> result;
    if (found && found->nfont > 0) {
        FcPattern* match = found->fonts[0];
        FcChar8* family = nullptr;
        int weight = FC_WEIGHT_REGULAR;
        int slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(match, FC_SLANT, 0, &slant);
        if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch) {
            const QFont::Weight qtWeight =
                static_cast<QFont::Weight>(std::clamp(static_cast<int>(FcWeightToOpenType(weight)), 1, 1000));
            // Japanese the font lacks comes from the pinned gothic of about its weight.
            const QFont japanese = titleSystem(pointSize, qtWeight);
            QStringList families{QString::fromUtf8(reinterpret_cast<const char*>(family))};
            if (japanese.families().size() > 1) families << japanese.families().back();
            QFont font;
            font.setFamilies(families);
            font.setPointSizeF(usableSize(pointSize));
            font.setWeight(qtWeight);
            font.setItalic(slant != FC_SLANT_ROMAN);
            font.setHintingPreference(QFont::PreferNoHinting);
            result = font;
        }
    }
    if (found) FcFontSetDestroy(found);
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    return result;
}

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
    for (const auto& [faceName, face] : namedTitleFaces)
        if (faceName == name) return title(face, pointSize);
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
