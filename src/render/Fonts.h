#pragma once

// Fonts for text drawn on the 1280×720 canvas.
//
// Sizes are canvas points, and one canvas point is one canvas pixel. Every font made here carries
// its size as a point size that is meant to be resolved at 72 dpi, so that 30 points cover 30
// pixels whatever the screen says. Measure and lay out against canvasDevice(); a QTextLayout laid
// out against it draws at that size on any image. Plain QPainter::drawText resolves the font
// against the target image instead, so mark such an image with setCanvasResolution() first.
//
// The font names documents and drawing code use are the original platform's (PostScript names
// like "HelveticaNeue-Bold"); one table maps them to fonts shipped with the system (Liberation,
// Noto CJK, DejaVu), so text metrics are the same on every machine that has those installed.
//
// Titles must look the same on every machine, also where the user installed fonts of the same
// family names. Their faces are pinned: each is one file of a Debian font package (the packages
// and versions scripts/setup installs), registered with fontconfig under a family name of our
// own before Qt reads its font list, so no other file can answer for it.

#include <QFont>

#include <optional>
#include <span>
#include <string>
#include <string_view>

class QImage;
class QPaintDevice;

namespace zb::Fonts {

inline constexpr int canvasDpi = 72;

// The face a documented font name stands for at `pointSize`; Latin faces fall back to a
// Japanese face for the characters they lack. A name outside the table resolves to an installed
// font family of exactly that name; none when there is no such family.
std::optional<QFont> named(std::string_view name, double pointSize);

// The user-interface face of the canvas (a Helvetica-compatible sans) with a Japanese fallback.
QFont system(double pointSize, QFont::Weight weight = QFont::Normal);
// The monospaced face of the canvas (also what "Menlo" maps to), with a Japanese fallback.
QFont monospacedSystem(double pointSize, QFont::Weight weight = QFont::Normal);

// The pinned faces of titles. `light` … `heavy` are the system font's weights, the monospaced
// face comes in the same weights; the last three stand in for the named faces of the styles.
enum class TitleFace {
    light,
    medium,
    semibold,
    bold,
    heavy,
    monospacedLight,
    monospacedMedium,
    monospacedSemibold,
    monospacedBold,
    monospacedHeavy,
    captionHeavy,   // "HiraginoSans-W8", also the Japanese of the heavy faces
    editorialSerif, // "HiraMinProN-W6"
    bookSerif,      // "Georgia"
    japaneseLight,  // the Japanese of the lighter faces
    japaneseMedium,
    japaneseBold, // also the Japanese of the semibold faces
};

// One pinned face: the file of a Debian package and the face inside it, under a family name of
// our own, with the face that sets the Japanese characters its own file lacks.
struct PinnedFace {
    TitleFace face;
    std::string_view family;         // the private family name Qt knows the file by
    std::string_view postScriptName; // the face within the file
    std::string_view file;
    std::string_view package;
    QFont::Weight weight;
    std::optional<TitleFace> japanese; // none: the file covers Japanese itself
};
std::span<const PinnedFace> pinnedFaces();
const PinnedFace& pinnedFace(TitleFace face);
// Whether the face's file was found and registered when the program started.
bool pinnedFaceAvailable(TitleFace face);

// A pinned face at `pointSize` (canvas points), with its Japanese fallback.
QFont title(TitleFace face, double pointSize);
// The title face of the system font (or the monospaced face) nearest to `weight`.
QFont titleSystem(double pointSize, QFont::Weight weight, bool monospaced = false);
// The installed font whose PostScript name is exactly `name` (no substitution, no family
// matching), at `pointSize`; none when there is no such font.
std::optional<QFont> postScriptNamed(std::string_view name, double pointSize);

// `font` at `factor` times its size, in the unit the font carries: the interface's fonts are
// sized in pixels, and a pixel-sized font answers -1 when asked for its point size. Pixel sizes
// round to whole pixels, at least one.
QFont scaled(QFont font, double factor);

// A paint device at canvasDpi for metrics and layout. Read-only; safe from any thread.
const QPaintDevice* canvasDevice();
// Marks an image as canvasDpi so QPainter resolves these fonts to their size in pixels.
void setCanvasResolution(QImage& image);

} // namespace zb::Fonts
