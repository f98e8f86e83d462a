// A plain stand-in for the title styles: the title's text and subtitle centred on the frame,
// fading in and out. The styled title renderer replaces this body with its own drawing.

#include "titles/OpeningTitleRenderer.h"

#include "render/DrawingToolkit.h"
#include "render/Fonts.h"
#include "render/RendererGeometry.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace zb::OpeningTitleRenderer {

namespace {

void drawCentredLine(QPainter& c, const QString& text, const QFont& font, const QColor& color,
                     double centreY) {
    if (text.isEmpty()) return;
    QTextLayout layout(text, font, const_cast<QPaintDevice*>(Fonts::canvasDevice()));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return;
    }
    line.setLineWidth(100000);
    layout.endLayout();
    const double width = line.naturalTextWidth();
    const QPointF origin(Renderer::canvasWidth / 2 - width / 2, centreY - line.height() / 2);
    const QPainterPath glyphs = glyphOutlines(layout, origin);
    c.fillPath(glyphs, color);
}

} // namespace

void draw(QPainter& c, const Graphic& graphic, double time, double alpha) {
    if (!graphic.openingTitle || !std::isfinite(time) || !(alpha > 0)) return;
    const OpeningTitleSettings& settings = *graphic.openingTitle;
    const double duration = settings.duration;
    if (!(time >= 0) || !(time < duration)) return;
    const double fade =
        settings.animationEnabled ? std::clamp(std::min(time / 0.3, (duration - time) / 0.3), 0.0, 1.0) : 1.0;
    if (!(fade > 0)) return;

    c.save();
    c.setRenderHint(QPainter::Antialiasing, true);
    {
        TransparencyLayer layer(c, std::min(alpha, 1.0) * fade, QRectF(),
                                Shadow{QPointF(0, 2), 8, QColor(0, 0, 0, 160)});
        QPainter& p = layer.painter();
        const double scale =
            std::isfinite(settings.textScale) ? std::clamp(settings.textScale, 0.25, 3.0) : 1.0;
        const double main = 64 * settings.mainTextScale.value_or(scale);
        const double sub = 26 * settings.subtitleTextScale.value_or(scale);
        const auto component = [](const RGB& rgb, std::size_t i) {
            return rgb.size() == 3 && std::isfinite(rgb[i]) ? std::clamp(rgb[i], 0.0, 1.0) : 1.0;
        };
        const RGB accent = settings.accentRGB;
        const QColor accentColor =
            QColor::fromRgbF(component(accent, 0), component(accent, 1), component(accent, 2));
        const RGB subtitleRGB = settings.subtitleRGB.value_or(RGB{1, 1, 1});
        const QColor subtitleColor =
            QColor::fromRgbF(component(subtitleRGB, 0), component(subtitleRGB, 1), component(subtitleRGB, 2));
        drawCentredLine(p, QString::fromStdString(graphic.text), Fonts::system(main, QFont::Black), Qt::white,
                        330);
        p.fillRect(QRectF(Renderer::canvasWidth / 2 - 60, 330 + main * 0.65, 120, 4), accentColor);
        drawCentredLine(p, QString::fromStdString(settings.subtitle), Fonts::system(sub, QFont::Bold),
                        subtitleColor, 330 + main * 0.65 + 16 + sub * 0.6);
    }
    c.restore();
}

} // namespace zb::OpeningTitleRenderer
