/*
 * Builds the dark colour tokens and turns them into a palette, fonts, widget markings and a
 * rounded outline path. Control starts in install(), which hands the style, palette and body font
 * to QApplication; the other setters then adjust single widgets. Button and label setters draw
 * nothing: they leave dynamic properties on the widget, which StudioStyle reads back when it
 * measures and paints. setTextRole() works through the widget's palette instead. The only shared
 * state is the tokens, constant once made.
 */
#include "app/StudioDesign.h"

#include "app/StudioStyle.h"
#include "render/Fonts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QPainterPath>
#include <QPalette>
#include <QToolButton>

#include <algorithm>

namespace zb::Studio {

namespace {

QColor rgb(double r, double g, double b, double a = 1) {
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

QColor white(double alpha) {
    return rgb(1, 1, 1, alpha);
}

} // namespace

// Function-local statics: made once, on first use, safely from any thread.
const QColor& accent() {
    static const QColor c = rgb(0.72, 1.0, 0.24);
    return c;
}
const QColor& selection() {
    static const QColor c = rgb(1.0, 0.53, 0.16);
    return c;
}
const QColor& background() {
    static const QColor c = rgb(0.045, 0.055, 0.06);
    return c;
}
const QColor& panel() {
    static const QColor c = rgb(0.065, 0.075, 0.08);
    return c;
}
const QColor& raised() {
    static const QColor c = rgb(0.095, 0.11, 0.115);
    return c;
}
const QColor& border() {
    static const QColor c = white(0.075);
    return c;
}
// The dark scheme's label colours of the desktop the design was drawn for.
const QColor& primaryText() {
    static const QColor c = white(0.85);
    return c;
}
const QColor& secondaryText() {
    static const QColor c = white(0.55);
    return c;
}
const QColor& disabledText() {
    static const QColor c = white(0.25);
    return c;
}

QPalette palette() {
    QPalette p;
    // Fills three groups, Disabled included. The text roles and Highlight need a different
    // Disabled colour, so they get it in separate writes below.
    const auto both = [&](QPalette::ColorRole role, const QColor& color) {
        p.setColor(QPalette::Active, role, color);
        p.setColor(QPalette::Inactive, role, color);
        p.setColor(QPalette::Disabled, role, color);
    };
    both(QPalette::Window, background());
    both(QPalette::Base, raised());
    both(QPalette::AlternateBase, panel());
    both(QPalette::Button, raised());
    both(QPalette::ToolTipBase, panel());
    both(QPalette::ToolTipText, primaryText());
    both(QPalette::Light, rgb(0.16, 0.18, 0.19));
    both(QPalette::Midlight, rgb(0.12, 0.135, 0.14));
    both(QPalette::Mid, rgb(0.07, 0.08, 0.085));
    both(QPalette::Dark, rgb(0.03, 0.035, 0.04));
    both(QPalette::Shadow, rgb(0, 0, 0));
    // The accent tints the controls: focus rings, text selection, checked boxes, menu highlights.
    both(QPalette::Highlight, accent());
    both(QPalette::HighlightedText, Qt::black);
    both(QPalette::Link, accent());
    both(QPalette::LinkVisited, accent());
    both(QPalette::PlaceholderText, white(0.3));
    both(QPalette::BrightText, Qt::white);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Active, role, primaryText());
        p.setColor(QPalette::Inactive, role, primaryText());
        p.setColor(QPalette::Disabled, role, disabledText());
    }
    // Must come after both() has set Highlight, which would otherwise put the full accent back
    // into the Disabled group.
    p.setColor(QPalette::Disabled, QPalette::Highlight, white(0.2));
    return p;
}

QStyle* makeStyle() {
    return new StudioStyle();
}

void install() {
    // QApplication takes ownership of the new style.
    QApplication::setStyle(makeStyle());
    QApplication::setPalette(palette());
    QApplication::setFont(font(TextStyle::body));
}

// Rounds to whole pixels, halves upwards: 10.4 gives 10 and 10.5 gives 11. The floor of 1 is there
// because Qt refuses a pixel size of zero or less.
QFont font(double points, QFont::Weight weight, FontDesign design) {
    QFont f = design == FontDesign::monospaced ? Fonts::monospacedSystem(points, weight)
                                               : Fonts::system(points, weight);
    // The design's points are device-independent pixels; a point size would be scaled by the
    // screen's dpi on top.
    f.setPixelSize(std::max(1, int(points + 0.5)));
    f.setHintingPreference(QFont::PreferDefaultHinting);
    return f;
}

QFont font(TextStyle style) {
    switch (style) {
    case TextStyle::headline:
        return font(13, QFont::DemiBold);
    case TextStyle::caption:
    case TextStyle::caption2:
        return font(10);
    case TextStyle::body:
        break;
    }
    // Body text ends here, as would a style added to the enum without a case above.
    return font(13);
}

void setButtonStyle(QAbstractButton* button, ButtonKind kind) {
    // Stored one higher than the enum because an unset property reads as 0, which StudioStyle
    // takes as unstyled. It accepts only 1 to 3, so a new kind needs that range widened too.
    button->setProperty(StudioStyle::buttonKindProperty, int(kind) + 1);
    if (kind != ButtonKind::plain) button->setFont(font(11, QFont::DemiBold));
    button->setAttribute(Qt::WA_Hover, false);
    // The kind decides the padding StudioStyle adds to the size, none for plain buttons, so
    // layouts must ask again.
    button->updateGeometry();
    button->update();
}

void setTrailingIcon(QAbstractButton* button, bool trailing) {
    button->setProperty(StudioStyle::trailingIconProperty, trailing);
    // A repaint is enough, since the icon's side does not enter into the button's size.
    button->update();
}

void setAdaptiveLabelStyle(QToolButton* button, bool compact) {
    button->setProperty(StudioStyle::adaptiveLabelProperty, true);
    button->setToolButtonStyle(compact ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
}

void setTextRole(QWidget* widget, TextRole role) {
    QColor color;
    switch (role) {
    case TextRole::primary:
        color = primaryText();
        break;
    case TextRole::secondary:
        color = secondaryText();
        break;
    case TextRole::accent:
        color = accent();
        break;
    case TextRole::selection:
        color = selection();
        break;
    }
    // Starts from the widget's current palette so that its other roles survive. Disabled is left
    // out below, so a disabled widget keeps its dim text.
    QPalette p = widget->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::WindowText, color);
        p.setColor(group, QPalette::ButtonText, color);
        p.setColor(group, QPalette::Text, color);
    }
    widget->setPalette(p);
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

// Runs clockwise from the end of the top-left corner. An empty rectangle gives an empty path; a
// radius of zero or less gives a plain rectangle, which also keeps `reach` from being a zero
// divisor.
QPainterPath continuousRoundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    if (!rect.isValid()) return path;
    // Each corner is one cubic curve starting `reach` from the corner with its control points
    // pulled in to `pull` × reach: a long, gentle entry, with the middle of the corner where a
    // circular arc of `radius` would put it (1 − 1/√2 of the radius from each side).
    const double half = std::min(rect.width(), rect.height()) / 2;
    const double r = std::clamp(radius, 0.0, half);
    if (r <= 0) {
        path.addRect(rect);
        return path;
    }
    // Radius 6 reaches 9.168 along a roomy side. On a short side the cap at half its length keeps
    // neighbouring corners from overlapping.
    const double reach = std::min(1.528 * r, half);
    // The curve's midpoint lies (reach + 3k) / 8 from each side; setting that to 0.29289 × r and
    // solving for k / reach gives this. Radius 6 with reach 9.168 gives pull 0.178 and k 1.63, so
    // the midpoint is at 1.757, which is 0.29289 × 6. Where the cap makes reach equal r, pull is
    // 0.4477, the usual cubic for a quarter circle.
    const double pull = std::clamp((8 * 0.29289 * r / reach - 1) / 3, 0.0, 0.4477);
    const double k = reach * pull;
    const double l = rect.left(), t = rect.top(), rr = rect.right(), b = rect.bottom();
    path.moveTo(l + reach, t);
    path.lineTo(rr - reach, t);
    path.cubicTo(rr - k, t, rr, t + k, rr, t + reach);
    path.lineTo(rr, b - reach);
    path.cubicTo(rr, b - k, rr - k, b, rr - reach, b);
    path.lineTo(l + reach, b);
    path.cubicTo(l + k, b, l, b - k, l, b - reach);
    path.lineTo(l, t + reach);
    path.cubicTo(l, t + k, l + k, t, l + reach, t);
    path.closeSubpath();
    return path;
}

} // namespace zb::Studio
