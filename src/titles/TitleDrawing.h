#pragma once

// What the title styles draw with: the frame the renderer's entry sets up for one drawing of a
// title, and the text routines every style uses. Inside the titles feature only.

#include "titles/OpeningTitleRenderer.h"
#include "titles/OpeningTitleStyle.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <initializer_list>

class QPainter;
class QPainterPath;

namespace zb::OpeningTitleRenderer {

// One drawing of a title. The painter is translated to the anchor, scaled by the title's size
// and faded by its opacity; every style draws in canvas units around the anchor.
struct TitleDrawing {
    QPainter& c;
    OpeningTitleStyle style;
    const OpeningTitleSettings& settings;
    QString title;    // trimmed
    QString subtitle; // trimmed
    QColor accent;
    QColor ink;
    RGB accentRGB;
    double ease = 1;    // the eased entrance E
    double leaving = 0; // the eased exit X
    const TextRegionCallback* textRegion = nullptr;
    // Maps the painter's coordinates to those regions are reported in: the identity, except
    // inside a shadow's layer, whose painter paints into an offscreen image.
    QTransform regionCorrection;

    double mainScale() const;
    double subtitleScale() const;
    // The same drawing onto the painter of a layer made over `c`.
    TitleDrawing onLayer(QPainter& layer) const;
};

// Shapes as the styles draw them: fills without outlines, strokes with square caps and mitred
// joins, antialiased.
void fill(QPainter& c, const QRectF& rect, const QColor& color);
void fill(QPainter& c, std::initializer_list<QPointF> polygon, const QColor& color);
void fill(QPainter& c, const QPainterPath& path, const QColor& color);
void stroke(QPainter& c, const QPointF& from, const QPointF& to, double width, const QColor& color);
void stroke(QPainter& c, const QPainterPath& path, double width, const QColor& color);
// `color` at `alpha` times its own alpha.
QColor withAlpha(const QColor& color, double alpha);

enum class TextAlign { left, right, centre };

// One text block: the string fitted into `rect` scaled by `scale` about its centre, starting at
// base × scale points and shrinking in 2-point steps down to 14, vertically centred, clipped to
// the scaled rectangle.
struct TextBlock {
    QString string;
    QRectF rect;
    double base = 24;
    QFont::Weight weight = QFont::Normal;
    QColor color;
    TextAlign align = TextAlign::centre;
    double spacing = 0; // extra space after each character, at the base size
    double scale = 1;
    bool outline = false;    // hollow letters stroked in the colour
    bool monospaced = false; // the monospaced face unless a font name is set
    bool serif = false;      // the mincho, then the serif face, unless a font name is set
    bool captionFace = false; // the bottom caption's heavy gothic, with its black rim
    bool subtitle = false;   // reported as the subtitle
    bool reportAlways = false; // reported whatever the string (else only the title or subtitle)
};

void drawTextBlock(const TitleDrawing& d, const TextBlock& block);

// The main text routine: `string` as the title (or, with `subtitleField`, as the subtitle: its
// scale and its colour when the settings have one).
struct TextOptions {
    bool outline = false;
    bool monospaced = false;
    bool serif = false;
    bool subtitleField = false;
};
void text(const TitleDrawing& d, const QString& string, const QRectF& rect, double base, QFont::Weight weight,
          const QColor& color, TextAlign align, double spacing, TextOptions options = {});
// The subtitle routine: 24 points semibold at the subtitle scale, always reported.
void subtext(const TitleDrawing& d, const QString& string, const QRectF& rect, const QColor& color,
             TextAlign align, double spacing, bool monospaced);

// The eleven full-frame styles and the ten corner styles; other styles draw nothing.
void drawFullFrame(const TitleDrawing& d);
void drawCorner(const TitleDrawing& d);

} // namespace zb::OpeningTitleRenderer
