#pragma once

// The application style behind Studio::install(): Fusion, drawn in the Studio palette, plus the
// looks Studio's helpers ask for through widget properties. Use the helpers in StudioDesign.h
// rather than the properties.

#include <QProxyStyle>

class QFontMetrics;

namespace zb {

class StudioStyle : public QProxyStyle {
  public:
    // Property names the helpers set on widgets.
    static constexpr const char* buttonKindProperty = "studioButtonKind"; // Studio::ButtonKind + 1
    static constexpr const char* trailingIconProperty = "studioTrailingIcon";
    static constexpr const char* adaptiveLabelProperty = "studioAdaptiveLabel";

    StudioStyle();

    void polish(QPalette& palette) override;
    void polish(QWidget* widget) override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;

    // The narrowest a framed button (prominent or ordinary) shows `text` and an icon of
    // `iconSize` (invalid for none) whole on one line: its padding shrinks to the least first.
    static int leastButtonWidth(const QFontMetrics& metrics, const QString& text, QSize iconSize);
};

} // namespace zb
