#include "model/TextLayout.h"

#include "model/Graphic.h"
#include "render/Fonts.h"

#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace zb {
namespace {

// The stored components in 0…1; a colour with fewer than three components (only in documents
// that skipped validation) keeps the default rather than reading past its end.
QColor colorOf(const std::optional<RGB>& rgb, const QColor& fallback) {
    if (!rgb || rgb->size() < 3) return fallback;
    const auto unit = [](double c) { return std::isfinite(c) ? std::clamp(c, 0.0, 1.0) : 0.0; };
    return QColor::fromRgbF(static_cast<float>(unit((*rgb)[0])), static_cast<float>(unit((*rgb)[1])),
                            static_cast<float>(unit((*rgb)[2])));
}

Qt::Alignment alignmentOf(std::optional<TextAlignment> alignment) {
    // Absolute: a left-aligned paragraph stays on the left even when it starts with
    // right-to-left script.
    switch (alignment.value_or(TextAlignment::left)) {
    case TextAlignment::left:
        return Qt::AlignLeft | Qt::AlignAbsolute;
    case TextAlignment::center:
        return Qt::AlignHCenter;
    case TextAlignment::right:
        return Qt::AlignRight | Qt::AlignAbsolute;
    }
    return Qt::AlignLeft | Qt::AlignAbsolute;
}

// User-perceived characters: a flag, an accented letter or a family emoji counts once.
int characterCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

double fontSize(const Graphic& graphic) {
    return 30 * graphic.size;
}

// Hard line breaks as QTextLayout understands them: it treats a plain newline as a glyph.
QString withLineSeparators(QString text) {
    text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    for (const QChar c : {QChar(u'\r'), QChar(u'\n'), QChar(QChar::ParagraphSeparator)})
        text.replace(c, QChar::LineSeparator);
    return text;
}

} // namespace

double StyledText::outlinePenWidth() const {
    if (!outlineColor) return 0;
    return std::abs(strokeWidth) / 100 * font.pointSizeF();
}

QTextOption StyledText::textOption() const {
    QTextOption option(alignment);
    option.setWrapMode(wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    return option;
}

namespace TextLayout {

StyledText attributed(const Graphic& graphic) {
    StyledText styled;
    styled.text = graphic.text.empty() ? QStringLiteral(" ") : QString::fromStdString(graphic.text);
    styled.font = Fonts::system(fontSize(graphic), QFont::Bold);
    styled.color = colorOf(graphic.colorRGB, QColor::fromRgbF(1, 1, 1));
    if (graphic.textOutline.value_or(false)) {
        styled.outlineColor = colorOf(graphic.outlineRGB, QColor::fromRgbF(0, 0, 0));
        styled.strokeWidth = -4;
    }
    styled.alignment = alignmentOf(graphic.textAlignment);
    styled.wordWrap = true;
    return styled;
}

double wrapWidth(const Graphic& graphic) {
    if (graphic.textWidth && std::isfinite(*graphic.textWidth)) return *graphic.textWidth;
    const int n = characterCount(QString::fromStdString(graphic.text));
    const double grown = n * 30 * graphic.size * 0.94 + 8;
    if (!std::isfinite(grown)) return 300;
    return std::min(std::max(grown, 300.0), 1100.0);
}

std::unique_ptr<QTextLayout> layOut(const StyledText& styled, double width) {
    if (std::isnan(width) || width < 0) width = 0;
    width = std::min(width, 1.0e6);
    auto layout =
        std::make_unique<QTextLayout>(withLineSeparators(styled.text), styled.font, Fonts::canvasDevice());
    layout->setTextOption(styled.textOption());
    if (!styled.formats.isEmpty()) layout->setFormats(styled.formats);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    double y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        // Line height with the font's leading, as typographic line spacing has it.
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

double height(const Graphic& graphic) {
    const auto layout = layOut(attributed(graphic), wrapWidth(graphic));
    // The block is measured within a frame 10000 pixels tall: lines below it do not count.
    constexpr double frameHeight = 10000;
    double suggested = 0;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const double bottom = suggested + layout->lineAt(i).height();
        if (bottom > frameHeight) break;
        suggested = bottom;
    }
    const double h = std::ceil(suggested) + 4;
    return std::max(h, fontSize(graphic) + 8);
}

} // namespace TextLayout

} // namespace zb
