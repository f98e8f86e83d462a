#include "app/StudioStyle.h"

#include "app/StudioDesign.h"
#include "render/PainterState.h"

#include <QAbstractButton>
#include <QDialog>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolButton>

#include <algorithm>

namespace zb {

namespace {

// Padding of ordinary and prominent buttons around their content.
constexpr int horizontalPadding = 12;
constexpr int verticalPadding = 8;
// Where a title would otherwise be cut short, the side padding gives way down to this.
constexpr int narrowestPadding = 4;
// Between an icon and the title, in styled buttons and adaptive labels.
constexpr int iconSpacing = 6;
// Qt's own layouts put this much between icon and text; the style makes up the difference.
constexpr int qtIconSpacing = 4;

// The accent laid over the raised fill of a checked ordinary button: light enough that its
// white title keeps its contrast.
QColor checkedTint() {
    QColor tint = Studio::accent();
    tint.setAlphaF(0.22f);
    return tint;
}

std::optional<Studio::ButtonKind> buttonKind(const QWidget* widget) {
    if (!widget) return std::nullopt;
    const int kind = widget->property(StudioStyle::buttonKindProperty).toInt();
    if (kind < 1 || kind > 3) return std::nullopt;
    return Studio::ButtonKind(kind - 1);
}

bool adaptiveLabel(const QWidget* widget) {
    return widget && widget->property(StudioStyle::adaptiveLabelProperty).toBool();
}

// The icon as a shape in the given colour, at the painter's device resolution.
QPixmap tintedIcon(const QIcon& icon, QSize size, double ratio, const QColor& color, QIcon::Mode mode) {
    QImage image =
        icon.pixmap(size, ratio, mode).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
    p.end();
    return QPixmap::fromImage(std::move(image));
}

double deviceRatio(const QPainter* painter, const QWidget* widget) {
    if (painter->device()) return painter->device()->devicePixelRatioF();
    return widget ? widget->devicePixelRatioF() : 1.0;
}

// Icon and text of a styled button, centred in `area`, or text at the left and icon at the
// right edge when `trailing`.
void drawButtonContent(QPainter* painter, const QStyleOptionButton& option, const QRect& area,
                       const QColor& color, bool trailing, const QWidget* widget) {
    const bool hasIcon = !option.icon.isNull() && option.iconSize.isValid();
    // A title its button broke onto lines to fit (a wrapping button) is drawn as broken, centred;
    // an icon stands before the lines, the two centred together.
    if (option.text.contains(QLatin1Char('\n'))) {
        painter->setPen(color);
        if (!hasIcon) {
            painter->drawText(area, Qt::AlignCenter | Qt::TextShowMnemonic, option.text);
            return;
        }
        const QFontMetrics metrics(painter->font());
        const QRect lines = metrics.boundingRect(area, Qt::AlignCenter | Qt::TextShowMnemonic, option.text);
        const int total = option.iconSize.width() + iconSpacing + lines.width();
        const int left = area.left() + std::max(0, (area.width() - total) / 2);
        const QRect iconRect(QPoint(left, area.center().y() - option.iconSize.height() / 2 + 1),
                             option.iconSize);
        const int textLeft = left + option.iconSize.width() + iconSpacing;
        painter->drawText(QRect(textLeft, area.top(), area.right() + 1 - textLeft, area.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, option.text);
        const QIcon::Mode mode = option.state & QStyle::State_Enabled ? QIcon::Normal : QIcon::Disabled;
        painter->drawPixmap(
            iconRect, tintedIcon(option.icon, option.iconSize, deviceRatio(painter, widget), color, mode));
        return;
    }
    const QSize iconSize = hasIcon ? option.iconSize : QSize();
    const QFontMetrics metrics(painter->font());
    const int spacing = hasIcon && !option.text.isEmpty() ? iconSpacing : 0;
    const int available = std::max(0, area.width() - iconSize.width() - spacing);
    const QString text = metrics.elidedText(option.text, Qt::ElideRight, available, Qt::TextShowMnemonic);
    const int textWidth = metrics.horizontalAdvance(text);

    painter->setPen(color);
    const int flags = Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextSingleLine;
    QRect textRect;
    QRect iconRect;
    if (trailing) {
        textRect = QRect(area.left(), area.top(), available, area.height());
        iconRect =
            QRect(QPoint(area.right() + 1 - iconSize.width(), area.center().y() - iconSize.height() / 2 + 1),
                  iconSize);
        painter->drawText(textRect, flags | Qt::AlignLeft, text);
    } else {
        const int total = iconSize.width() + spacing + textWidth;
        const int left = area.left() + (area.width() - total) / 2;
        iconRect = QRect(QPoint(left, area.center().y() - iconSize.height() / 2 + 1), iconSize);
        textRect = QRect(left + iconSize.width() + spacing, area.top(), textWidth + 1, area.height());
        painter->drawText(textRect, flags | Qt::AlignLeft, text);
    }
    if (hasIcon) {
        const QIcon::Mode mode = option.state & QStyle::State_Enabled ? QIcon::Normal : QIcon::Disabled;
        painter->drawPixmap(iconRect,
                            tintedIcon(option.icon, iconSize, deviceRatio(painter, widget), color, mode));
    }
}

// The width of a button's title, its icon and the space between them, one pixel more than the
// rounded advance so that a title that just fits is not elided.
int contentWidth(const QFontMetrics& metrics, const QString& text, QSize iconSize) {
    int title = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        title = std::max(title, metrics.horizontalAdvance(line));
    const bool hasIcon = iconSize.isValid();
    return title + 1 + (hasIcon ? iconSize.width() + (title > 0 ? iconSpacing : 0) : 0);
}

// The padding at either side of a framed button's content: the full padding where the content
// fits, else as much as leaves room for it (a segment of a picker or one of two buttons side by
// side is often a few pixels short of its title), so a title is cut only when nothing is left.
int sidePadding(const QStyleOptionButton& option, const QFontMetrics& metrics) {
    const bool hasIcon = !option.icon.isNull() && option.iconSize.isValid();
    const int content = contentWidth(metrics, option.text, hasIcon ? option.iconSize : QSize());
    return std::clamp((option.rect.width() - content) / 2, narrowestPadding, horizontalPadding);
}

void drawStudioButton(QPainter* painter, const QStyleOptionButton& option, Studio::ButtonKind kind,
                      const QWidget* widget) {
    PainterState state(*painter);
    painter->setRenderHint(QPainter::Antialiasing);
    double opacity = option.state & QStyle::State_Sunken ? 0.65 : 1.0;
    // The style has no disabled look of its own; like the desktop's buttons, a disabled one is dimmed.
    if (!(option.state & QStyle::State_Enabled)) opacity *= 0.4;
    painter->setOpacity(painter->opacity() * opacity);

    const QRectF outline = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = Studio::continuousRoundedRect(outline, 6);
    QColor text;
    QRect content = option.rect;
    const int side = sidePadding(option, painter->fontMetrics());
    switch (kind) {
    case Studio::ButtonKind::prominent:
        painter->fillPath(shape, Studio::accent());
        text = Qt::black;
        content.adjust(side, verticalPadding, -side, -verticalPadding);
        break;
    case Studio::ButtonKind::ordinary: {
        // A checked one (a picker's chosen segment, a toggle that is on) is tinted with the accent:
        // otherwise nothing shows which choice is in force.
        const bool on = option.state & QStyle::State_On;
        painter->fillPath(shape, Studio::raised());
        if (on) painter->fillPath(shape, checkedTint());
        painter->strokePath(shape, QPen(on ? Studio::accent() : Studio::border(), 1, Qt::SolidLine,
                                        Qt::FlatCap, Qt::MiterJoin));
        text = QColor::fromRgbF(1, 1, 1, 0.9f);
        content.adjust(side, verticalPadding, -side, -verticalPadding);
        break;
    }
    case Studio::ButtonKind::plain:
        text = option.palette.color(QPalette::Active, QPalette::ButtonText);
        break;
    }
    if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange)) {
        QColor ring = Studio::accent();
        ring.setAlphaF(0.7f);
        painter->strokePath(Studio::continuousRoundedRect(outline.adjusted(1, 1, -1, -1), 5), QPen(ring, 2));
    }
    const bool trailing = widget && widget->property(StudioStyle::trailingIconProperty).toBool();
    drawButtonContent(painter, option, content, text, trailing, widget);
}

} // namespace

StudioStyle::StudioStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int StudioStyle::leastButtonWidth(const QFontMetrics& metrics, const QString& text, QSize iconSize) {
    // The title is drawn whole where the room inside the least padding holds its advance; the
    // pixel `contentWidth` adds only keeps the padding from rounding the other way.
    return contentWidth(metrics, text, iconSize) - 1 + 2 * narrowestPadding;
}

void StudioStyle::polish(QPalette& palette) {
    palette = Studio::palette();
}

void StudioStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    // Menus, dialogs and sheets lie on the backdrop as panels.
    if (qobject_cast<QMenu*>(widget) || qobject_cast<QDialog*>(widget)) {
        QPalette p = widget->palette();
        p.setColor(QPalette::Window, Studio::panel());
        widget->setPalette(p);
    }
}

void StudioStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
    if (element == CE_PushButton) {
        if (const auto kind = buttonKind(widget)) {
            if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
                drawStudioButton(painter, *button, *kind, widget);
                return;
            }
        }
    }
    if (element == CE_ToolButtonLabel && adaptiveLabel(widget)) {
        const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option);
        if (tool && tool->toolButtonStyle == Qt::ToolButtonTextBesideIcon && !tool->icon.isNull()) {
            PainterState state(*painter);
            const QRect area = tool->rect;
            const QSize iconSize = tool->iconSize;
            const QIcon::Mode mode = tool->state & State_Enabled ? QIcon::Normal : QIcon::Disabled;
            const QRect iconRect(QPoint(area.left() + 2, area.center().y() - iconSize.height() / 2 + 1),
                                 iconSize);
            tool->icon.paint(painter, iconRect, Qt::AlignCenter, mode);
            const QRect textRect(iconRect.right() + 1 + iconSpacing, area.top(),
                                 std::max(0, area.right() - iconRect.right() - iconSpacing), area.height());
            painter->setFont(tool->font);
            drawItemText(painter, textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                         tool->palette, tool->state & State_Enabled, tool->text, QPalette::ButtonText);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void StudioStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    // Fusion shows a checked tool button (the chosen segment of an inspector picker) only by a
    // shade the dark palette all but hides; it gets the accent tint and outline a checked
    // ordinary button has, so the choice in force can be seen.
    if (element == PE_PanelButtonTool && (option->state & State_On)) {
        PainterState state(*painter);
        painter->setRenderHint(QPainter::Antialiasing);
        if (!(option->state & State_Enabled)) painter->setOpacity(painter->opacity() * 0.4);
        const QRectF outline = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(outline, 3, 3);
        painter->fillPath(shape, checkedTint());
        painter->strokePath(shape, QPen(Studio::accent(), 1));
    }
}

QSize StudioStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                    const QWidget* widget) const {
    if (type == CT_PushButton) {
        if (const auto kind = buttonKind(widget)) {
            const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
            const bool both = button && !button->icon.isNull() && !button->text.isEmpty();
            const QSize content(size.width() + (both ? iconSpacing - qtIconSpacing : 0), size.height());
            if (*kind == Studio::ButtonKind::plain) return content;
            return content + QSize(2 * horizontalPadding, 2 * verticalPadding);
        }
    }
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (type == CT_ToolButton && adaptiveLabel(widget)) {
        const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option);
        if (tool && tool->toolButtonStyle == Qt::ToolButtonTextBesideIcon)
            result.rwidth() += iconSpacing - qtIconSpacing;
    }
    return result;
}

} // namespace zb
