#pragma once

// The one look of the whole program. Every window, panel and control takes its colours from the
// six tokens below, through the application style that Studio::install() sets once at start:
// a dark palette and a style that draws the standard widgets in these colours, plus the three
// button looks and the adaptive label look below. Widgets do not set colours of their own; the
// only exceptions are pictures a widget draws itself (the brand mark, swatches, the viewer),
// which read the tokens directly.
//
// How a widget uses it:
//   - Buttons: Studio::setButtonStyle(button, ButtonKind::prominent) for the primary action of a
//     group (accent fill, black text), ButtonKind::ordinary for the others (raised fill, hairline
//     border, 0.9 white text), ButtonKind::plain for a bare text or icon button. All three fade
//     to 0.65 while pressed and have no hover look. An icon on a styled button is tinted with
//     the button's text colour; setTrailingIcon() puts it at the right edge instead of before
//     the text (a "Create →" button spanning its panel).
//   - Tool buttons that drop their title in compact layouts: Studio::setAdaptiveLabelStyle().
//   - Text: Studio::font() with the sizes the design states (in points; one point is one
//     device-independent pixel, as on the desktop the design was drawn for), and
//     Studio::setTextRole() for secondary, accent or selection-coloured text.
//   - Own drawing: the colour accessors, Studio::continuousRoundedRect() for rounded shapes and
//     Studio::symbol() for the small pictograms (drawn at device resolution, never scaled up).
//
// Everything here is for the main thread, except the colour accessors, which may be read from
// any thread (each colour is made once, on first use).

#include <QColor>
#include <QFont>

#include <string_view>

class QAbstractButton;
class QFrame;
class QIcon;
class QPainter;
class QPainterPath;
class QPalette;
class QRectF;
class QStyle;
class QToolButton;
class QWidget;

namespace zb::Studio {

// ---------------------------------------------------------------- colour tokens
// The brand accent: prominent buttons, the tint of controls, splash and start-screen highlights.
const QColor& accent();
// The selected item: selected library rows and swatches, the active tool, chosen options.
const QColor& selection();
// The backdrop of the editor window and of the start screen.
const QColor& background();
// Panels, bars, menus and sheets lying on the backdrop.
const QColor& panel();
// Cards and controls raised above a panel; the fill of ordinary buttons.
const QColor& raised();
// Hairline outlines of panels and controls (white at 0.075).
const QColor& border();

// Text colours of the dark scheme: primary labels, secondary (explanatory) text, and text of
// disabled controls.
const QColor& primaryText();
const QColor& secondaryText();
const QColor& disabledText();

// ---------------------------------------------------------------- the application style
// Sets the style, the palette and the default font of the application. Call once, after the
// QApplication exists and before windows are made.
void install();
// The palette the application style uses (dark scheme built from the tokens).
QPalette palette();
// A new instance of the application style, for tests that style a single widget. The caller owns it.
QStyle* makeStyle();

// ---------------------------------------------------------------- fonts
enum class FontDesign { standard, rounded, monospaced };
// The interface font at `points` (device-independent pixels), with the Japanese face as the
// fallback for characters the Latin face lacks. The rounded design has no face of its own here
// and uses the standard one.
QFont font(double points, QFont::Weight weight = QFont::Normal, FontDesign design = FontDesign::standard);
// The desktop's named text styles: body 13, headline 13 semibold, caption and caption2 10.
enum class TextStyle { body, headline, caption, caption2 };
QFont font(TextStyle style);

// ---------------------------------------------------------------- buttons and labels
enum class ButtonKind {
    ordinary,  // raised fill, hairline border, 0.9 white text
    prominent, // accent fill, black text, no outline
    plain,     // no fill or border; text in the button's text role (see setTextRole)
};
// Gives a button one of the three looks and the button font (11 points semibold; plain buttons
// keep their font). Works for any QAbstractButton drawn by the application style.
void setButtonStyle(QAbstractButton* button, ButtonKind kind);
// Puts a styled button's icon at its right edge, the text at its left.
void setTrailingIcon(QAbstractButton* button, bool trailing);

// A tool button that shows icon and title 6 points apart, or only its icon when `compact`.
void setAdaptiveLabelStyle(QToolButton* button, bool compact);

enum class TextRole { primary, secondary, accent, selection };
// Colours a label's (or a plain button's) text.
void setTextRole(QWidget* widget, TextRole role);

// A plain horizontal hairline between the sections of a panel.
QFrame* divider(QWidget* parent);

// ---------------------------------------------------------------- drawing helpers
// A rounded rectangle with continuous corners: each corner eases into the straight edge over
// about 1.5 × radius instead of meeting it at a tangent point, as the design's rounded shapes
// do. Radii larger than half a side are reduced to fit.
QPainterPath continuousRoundedRect(const QRectF& rect, double radius);

// Small pictograms drawn as vectors at whatever size and pixel ratio they are shown (so they
// stay sharp at any scale factor). Names: "folder", "arrow.right", "checkmark.circle.fill",
// "circle", "globe", "figure.walk.motion", "person.badge.minus", "scope", "text.bubble",
// "point.topleft.down.to.point.bottomright.curvepath", "person.crop.circle",
// "person.text.rectangle", "person.crop.rectangle.stack", "person.crop.rectangle.stack.badge.plus".
// The icon is drawn in black; styled buttons tint it with their text colour.
QIcon symbol(std::string_view name);
// Draws a pictogram filled with `color` into `rect`. Unknown names draw nothing.
void drawSymbol(QPainter& painter, std::string_view name, const QRectF& rect, const QColor& color);

} // namespace zb::Studio
