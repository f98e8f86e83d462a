/*
 * Paints one selectable library row by hand on top of QAbstractButton, which supplies the
 * clicking. The kind is fixed at construction; its name and tooltip are fetched then and again
 * whenever the language selection changes. Selection comes from outside through setSelected(),
 * hovering from the enter and leave events, and each only stores a flag and asks for a repaint.
 * paintEvent() then places the swatch from the left and the dot from the right, and drawWrapped()
 * fits the name between them.
 */
#include "app/StudioMaterialRow.h"

#include "app/MaterialSwatch.h"
#include "app/StudioDesign.h"
#include "model/AppLanguage.h"
#include "model/PlacementHint.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace zb {

namespace {

constexpr QSize swatchSize(36, 28);
constexpr int spacing = 8;
constexpr int rowHorizontalPadding = 6;
constexpr int rowVerticalPadding = 3;
constexpr double dotDiameter = 5;
constexpr int maximumLines = 2;

QFont nameFont(bool selected) {
    return Studio::font(10, selected ? QFont::Bold : QFont::Medium);
}

// Draws `text` wrapped into `area`, at most `maximumLines` lines, the last one elided, the block
// centred vertically and leading-aligned.
void drawWrapped(QPainter& painter, const QString& text, const QFont& font, const QRectF& area) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    const QFontMetricsF metrics(font);
    QStringList lines;
    for (int n = 0; n < maximumLines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(area.width());
        const bool last = n == maximumLines - 1;
        // The last line takes all the remaining text, not just what fits, so that the elision has
        // an overflow to mark.
        const QString rest = text.mid(line.textStart());
        lines << (last ? metrics.elidedText(rest, Qt::ElideRight, area.width())
                       : text.mid(line.textStart(), line.textLength()).trimmed());
        if (last) break;
    }
    layout.endLayout();
    const double height = lines.size() * metrics.lineSpacing();
    double y = area.top() + (area.height() - height) / 2;
    painter.setFont(font);
    for (const QString& line : lines) {
        painter.drawText(QRectF(area.left(), y, area.width(), metrics.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter, line);
        y += metrics.lineSpacing();
    }
}

} // namespace

StudioMaterialRow::StudioMaterialRow(GraphicKind kind, QWidget* parent)
    : QAbstractButton(parent), kind_(kind) {
    setObjectName(QStringLiteral("materialRow.%1").arg(QString::fromUtf8(rawValue(kind).data())));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A click on a row leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, [this] { showLanguage(); });
    // The signal reports only later changes, so the first texts are set here.
    showLanguage();
}

void StudioMaterialRow::showLanguage() {
    setText(QString::fromStdString(displayName(kind_)));
    setToolTip(QString::fromStdString(pointerPlacementHint(kind_)));
    update();
}

void StudioMaterialRow::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    update();
}

QSize StudioMaterialRow::sizeHint() const {
    // Measured in bold, the selected look, so that selecting a row does not change its size. The
    // cap of 160 leaves longer names to wrap: the hint is 69 plus the text width, at most 229, by
    // 34 high.
    const int textWidth = QFontMetrics(nameFont(true)).horizontalAdvance(text());
    return {2 * rowHorizontalPadding + swatchSize.width() + spacing + std::min(textWidth, 160) + spacing +
                int(dotDiameter),
            swatchSize.height() + 2 * rowVerticalPadding};
}

// Leaves no room for the name: 12 + 36 + 8 = 56 wide. The name's width is then 0 in paintEvent().
QSize StudioMaterialRow::minimumSizeHint() const {
    return {2 * rowHorizontalPadding + swatchSize.width() + spacing,
            swatchSize.height() + 2 * rowVerticalPadding};
}

void StudioMaterialRow::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void StudioMaterialRow::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void StudioMaterialRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel outline on whole pixels, so it stays sharp and
    // inside the widget.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = Studio::continuousRoundedRect(bounds, 6);
    // The selected look wins over the hover look.
    if (selected_) {
        QColor fill = Studio::selection();
        fill.setAlphaF(0.2f);
        p.fillPath(shape, fill);
        QColor outline = Studio::selection();
        outline.setAlphaF(0.9f);
        p.strokePath(shape, QPen(outline, 1));
    } else if (hovering_) {
        p.fillPath(shape, QColor::fromRgbF(1, 1, 1, 0.06f));
    }

    const QRect content =
        rect().adjusted(rowHorizontalPadding, rowVerticalPadding, -rowHorizontalPadding, -rowVerticalPadding);
    // The + 1 makes up for QRect's inclusive bottom edge: in a row 34 high the centre is 16, and
    // 16 - 14 + 1 = 3, the top of the content.
    const QPoint swatchAt(content.left(), content.center().y() - swatchSize.height() / 2 + 1);
    p.drawPixmap(swatchAt, materialSwatchPixmap(kind_, selected_, swatchSize, devicePixelRatioF()));

    // One past QRect's inclusive right edge. In a row 200 wide this is 194 and the name starts at
    // 50, so it gets 144, or 131 when the dot and its gap take 13.
    double right = content.right() + 1;
    if (selected_) {
        const QPointF centre(right - dotDiameter / 2, content.center().y() + 0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(Studio::selection());
        p.drawEllipse(centre, dotDiameter / 2, dotDiameter / 2);
        right -= dotDiameter + spacing;
    }
    const double left = swatchAt.x() + swatchSize.width() + spacing;
    // Needed for the unselected colour, and because the dot switched the pen off, which would
    // leave the name undrawn.
    p.setPen(selected_ ? Studio::selection() : palette().color(QPalette::WindowText));
    drawWrapped(p, text(), nameFont(selected_),
                QRectF(left, content.top(), std::max(0.0, right - left), content.height()));
}

} // namespace zb
