#include "inspector/FittingPicker.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace zb {

namespace {

// The room the style leaves for the choice inside `picker`.
QRect choiceRoom(const QComboBox& picker, const QStyleOptionComboBox& option) {
    return picker.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &picker);
}

} // namespace

QFont FittingPicker::shownFont() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const int room = choiceRoom(*this, option).width();
    QFont shown = font();
    const auto fits = [&](const QFont& f) { return QFontMetricsF(f).horizontalAdvance(currentText()) <= room; };
    if (fits(shown)) return shown;
    // Half a point, or a pixel, at a time down to four fifths of the size.
    if (shown.pixelSize() > 0) {
        const int least = (shown.pixelSize() * 4 + 4) / 5;
        for (int px = shown.pixelSize() - 1; px >= least; --px) {
            shown.setPixelSize(px);
            if (fits(shown)) break;
        }
    } else {
        const double least = shown.pointSizeF() * 0.8;
        for (double pt = shown.pointSizeF() - 0.5; pt >= least - 1e-9; pt -= 0.5) {
            shown.setPointSizeF(pt);
            if (fits(shown)) break;
        }
    }
    return shown;
}

void FittingPicker::paintEvent(QPaintEvent*) {
    // As QComboBox paints itself, with the choice in the font that fits.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
        option.currentText = placeholderText();
    }
    painter.setFont(shownFont());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

} // namespace zb
