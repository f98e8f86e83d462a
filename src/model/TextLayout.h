#pragma once

// The one layout of a graphic's text, shared by drawing, hit testing, the viewer's selection
// frame, entrance effects and overlay rectangles so that all of them agree on the same block.
// Lengths are canvas pixels; fonts come from render/Fonts (canvas points = canvas pixels).

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

#include <memory>
#include <optional>

namespace zb {

struct Graphic;

// The styled text of a graphic: what to draw and how, before it is broken into lines.
struct StyledText {
    QString text;
    QFont font;
    QColor color;
    // Set only for outlined text; the glyphs are then filled with `color` and stroked with it.
    std::optional<QColor> outlineColor;
    // Percent of the font size; negative means fill and stroke (0 without an outline).
    double strokeWidth = 0;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignAbsolute;
    bool wordWrap = true;
    // Stretches of `text` set in another font than `font` (character fallback).
    QList<QTextLayout::FormatRange> formats;

    // The pen width of the outline in canvas pixels, centred on the glyph outlines.
    double outlinePenWidth() const;
    // Alignment and wrapping as Qt's layout wants them. Words longer than a line break inside.
    QTextOption textOption() const;
};

namespace TextLayout {

StyledText attributed(const Graphic& graphic);

// The wrapping width: `textWidth` when set, else one that grows with the number of characters,
// between 300 and 1100.
double wrapWidth(const Graphic& graphic);

// The text broken into lines within `width`, lines stacked from y = 0 and aligned within the
// width. Laid out against the canvas resolution, so it draws at canvas size on any image.
std::unique_ptr<QTextLayout> layOut(const StyledText& styled, double width);

// The height of the laid-out block at wrapWidth, never less than one line's minimum block.
double height(const Graphic& graphic);

} // namespace TextLayout

} // namespace zb
