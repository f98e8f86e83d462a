// The entry of title drawing: timeline texts and images go to their own renderers; an opening
// title is timed (its phase), placed at its anchor at its size and opacity, and handed to its
// style. Also the colour routines the styles share, text regions and the style cards' picture.

#include "titles/OpeningTitleRenderer.h"

#include "materials/ImageMaterialRenderer.h"
#include "model/QtText.h"
#include "render/Finite.h"
#include "render/KeptLayer.h"
#include "titles/TimelineTextRenderer.h"
#include "titles/TitleDrawing.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace zb::OpeningTitleRenderer {
namespace {

constexpr double canvasWidth = 1280;
constexpr double canvasHeight = 720;

double unit(double v) {
    return std::clamp(v, 0.0, 1.0);
}

// What a held title's pixels depend on: its values, its phase and the target's state. The
// duration and start of the settings do not change the pixels of a held title but change
// rarely; keeping them in the key keeps the key the settings themselves.
struct TitleLayerKey {
    OpeningTitleSettings settings;
    std::string text;
    std::optional<RGB> color;
    Point anchor;
    double size = 1;
    double alpha = 1;
    Phase phase;
    KeptLayerState state;
    bool operator==(const TitleLayerKey&) const = default;
};

// A few titles at a few sizes at once (the viewer, the export's threads, thumbnails): a title
// layer at 1080p is a few megabytes.
KeptLayers<TitleLayerKey>& titleLayers() {
    static KeptLayers<TitleLayerKey> layers(48 << 20, 12);
    return layers;
}

void drawTitle(QPainter& c, const Graphic& graphic, const OpeningTitleSettings& settings, const Phase& p,
               Point anchor, double alpha, const TextRegionCallback* textRegion) {
    const double scale = std::clamp(graphic.size, 0.1, 4.0);
    const double ease = 1 - std::pow(1 - p.enter, 3);
    const double leaving = p.exit * p.exit;

    c.save();
    c.translate(anchor.x * canvasWidth, anchor.y * canvasHeight);
    c.scale(scale, scale);
    c.setOpacity(c.opacity() * std::min(alpha, 1.0) * p.opacity);
    c.setRenderHint(QPainter::Antialiasing, true);
    TitleDrawing d{c,
                   settings.style,
                   settings,
                   toQString(graphic.text).trimmed(),
                   toQString(settings.subtitle).trimmed(),
                   color(settings.accentRGB),
                   graphic.colorRGB ? color(*graphic.colorRGB) : QColor::fromRgbF(1, 1, 1),
                   settings.accentRGB,
                   ease,
                   leaving,
                   textRegion};
    if (isCornerTitle(settings.style))
        drawCorner(d);
    else
        drawFullFrame(d);
    c.restore();
}

} // namespace

Point defaultAnchor(OpeningTitleStyle style) {
    if (style == OpeningTitleStyle::bottomCaption) return {0.5, 0.91};
    if (isCornerTitle(style)) return {0.8, 0.09};
    return {0.5, 0.5};
}

std::optional<Phase> phase(double time, const OpeningTitleSettings& settings) {
    const double d = settings.duration;
    if (!settings.valid() || !std::isfinite(time) || time < 0 || time >= d) return std::nullopt;
    if (!settings.animationEnabled) return Phase{1, 1, 0};
    const double entrance = std::min(0.32 * d, 0.85);
    const double exitLength = std::min(0.22 * d, 0.5);
    Phase p;
    p.enter = std::min(time / entrance, 1.0);
    p.exit = unit((time - (d - exitLength)) / exitLength);
    // Fades in over the first third of the entrance and out over the whole exit.
    p.opacity = (1 - p.exit) * std::min(3 * p.enter, 1.0);
    return p;
}

QColor color(const RGB& components, double alpha) {
    const bool usable = components.size() == 3 && std::all_of(components.begin(), components.end(),
                                                               [](double c) { return std::isfinite(c); });
    const double a = std::isnan(alpha) ? 0 : unit(alpha);
    if (!usable) return QColor::fromRgbF(1, 1, 1, static_cast<float>(a));
    return QColor::fromRgbF(static_cast<float>(unit(components[0])), static_cast<float>(unit(components[1])),
                            static_cast<float>(unit(components[2])), static_cast<float>(a));
}

QColor contrastingInk(const RGB& components) {
    if (components.size() != 3) return darkInk;
    const double luma = 0.2126 * components[0] + 0.7152 * components[1] + 0.0722 * components[2];
    return luma > 0.42 ? darkInk : QColor::fromRgbF(1, 1, 1);
}

void outline(QPainter& c, const QRectF& rect, double progress, const QColor& color, double width) {
    if (!finite(rect) || !std::isfinite(progress) || !(progress > 0)) return;
    const QPointF corners[] = {rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft(),
                               rect.topLeft()};
    double remaining = 2 * (rect.width() + rect.height()) * progress;
    QPainterPath path(corners[0]);
    for (int i = 0; i < 4; ++i) {
        const QPointF from = corners[i];
        const QPointF to = corners[i + 1];
        const double length = std::hypot(to.x() - from.x(), to.y() - from.y());
        const double fraction = length > 0 ? unit(remaining / length) : 0;
        path.lineTo(from + (to - from) * fraction);
        if (!(remaining > length)) break;
        remaining -= length;
    }
    c.save();
    c.setRenderHint(QPainter::Antialiasing, true);
    c.strokePath(path, QPen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    c.restore();
}

void draw(QPainter& c, const Graphic& graphic, double time, double alpha, const TextRegionCallback* textRegion) {
    if (graphic.timelineText) {
        TimelineTextRenderer::draw(c, graphic, time, alpha);
        if (textRegion) TimelineTextRenderer::reportTextRegion(c, graphic, time, *textRegion);
        return;
    }
    if (graphic.imageMaterial) {
        ImageMaterialRenderer::draw(c, graphic, time, alpha);
        return;
    }
    const OpeningTitleSettings settings = graphic.openingTitle.value_or(OpeningTitleSettings{});
    const std::optional<Phase> p = phase(time, settings);
    if (!p || !(p->opacity > 0) || !std::isfinite(alpha) || !(alpha > 0)) return;
    const Point anchor = graphic.points.empty() ? defaultAnchor(settings.style) : graphic.points.front();
    if (!finite(anchor) || !std::isfinite(graphic.size)) return;

    // Between its entrance and its exit a title is the same on every frame: it is drawn once
    // and then laid. Text regions are told only while drawing, so a caller asking for them gets
    // a drawing.
    if (!textRegion && p->enter >= 1 && !(p->exit > 0)) {
        const std::optional<QRectF> reach = extent(graphic, time);
        // The glows and shadows of titles spread a set number of pixels, which on a small output
        // reach past the extent's canvas units.
        const double ratio = c.device() ? c.device()->devicePixelRatio() : 1;
        const int glow = int(std::ceil(30 * std::clamp(ratio, 1.0, 8.0))) + 6;
        if (const auto state = reach ? keptLayerState(c, *reach, glow) : std::nullopt) {
            TitleLayerKey key{settings, graphic.text, graphic.colorRGB, anchor, graphic.size, alpha,
                              *p,       *state};
            std::shared_ptr<const KeptLayer> layer = titleLayers().find(key);
            if (!layer)
                layer =
                    titleLayers().keep(key, drawKeptLayer(c, *state, [&](QPainter& onLayer) {
                                           drawTitle(onLayer, graphic, settings, *p, anchor, alpha, nullptr);
                                       }));
            layKeptLayer(c, *layer);
            return;
        }
    }
    drawTitle(c, graphic, settings, *p, anchor, alpha, textRegion);
}

std::size_t keptTitleLayerCount() {
    return titleLayers().size();
}

std::optional<QRectF> extent(const Graphic& graphic, double time) {
    if (graphic.timelineText) return std::nullopt;
    if (graphic.imageMaterial) return ImageMaterialRenderer::extent(graphic, time);
    const OpeningTitleSettings settings = graphic.openingTitle.value_or(OpeningTitleSettings{});
    const std::optional<Phase> p = phase(time, settings);
    if (!p || !(p->opacity > 0)) return QRectF();
    const Point anchor = graphic.points.empty() ? defaultAnchor(settings.style) : graphic.points.front();
    if (!finite(anchor) || !std::isfinite(graphic.size)) return QRectF();
    const double scale = std::clamp(graphic.size, 0.1, 4.0);
    const QPointF centre(anchor.x * canvasWidth, anchor.y * canvasHeight);
    if (settings.style == OpeningTitleStyle::neon) {
        // Everything of it lies within its frame's outline and the two bars past its corners, at
        // the title's size; the frame's glow spreads 28 pixels past the outline whatever the
        // size: 28 canvas units on outputs of the canvas's size or larger.
        const QRectF content(-472, -150, 944, 274);
        return QRectF(centre + content.topLeft() * scale, content.size() * scale).adjusted(-30, -30, 30, 30);
    }
    // Around the anchor at size 1. The other full-frame styles compose within 560 × 230 around
    // the anchor and slide by up to 150 across and 32 down during their entrance and exit; the
    // corner styles within 270 × 110, sliding up to 102 across and 30 up.
    const QRectF reach =
        isCornerTitle(settings.style) ? QRectF(-280, -150, 660, 290) : QRectF(-710, -250, 1360, 515);
    return QRectF(centre + reach.topLeft() * scale, reach.size() * scale).adjusted(-2, -2, 2, 2);
}

std::vector<TextRegion> textRegions(const Graphic& graphic, double time) {
    std::vector<TextRegion> regions;
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    if (pixel.isNull()) return regions;
    pixel.fill(Qt::transparent);
    QPainter p(&pixel);
    const TextRegionCallback collect = [&regions](const QRectF& box, bool subtitle, const QFont& font,
                                                  const QColor& colour) {
        TextRegion region;
        region.rect = box;
        region.subtitle = subtitle;
        region.font = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() > 0 ? font.pixelSize() : 30;
        const QColor rgb = colour.isValid() ? colour.toRgb() : QColor(Qt::white);
        region.rgb = {rgb.redF(), rgb.greenF(), rgb.blueF()};
        regions.push_back(region);
    };
    draw(p, graphic, time, 1, &collect);
    return regions;
}

QImage preview(OpeningTitleStyle style, int width, int height) {
    if (width < 1 || width > 4096 || height < 1 || height > 4096) return {};
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    QPainter p(&image);
    p.scale(width / canvasWidth, height / canvasHeight);
    p.fillRect(QRectF(0, 0, canvasWidth, canvasHeight), QColor::fromRgbF(0.025f, 0.035f, 0.045f));
    Graphic g;
    g.kind = GraphicKind::openingTitle;
    g.points = {defaultAnchor(style)};
    g.size = 1;
    g.text = isCornerTitle(style) ? sampleText(style) : displayName(style);
    OpeningTitleSettings settings;
    settings.style = style;
    settings.subtitle = std::string(defaultSubtitle(style));
    settings.accentRGB = defaultAccent(style);
    settings.duration = 5;
    settings.animationEnabled = false;
    settings.textScale = 1;
    settings.fontName.clear();
    g.openingTitle = settings;
    draw(p, g, 1, 1);
    p.end();
    return image;
}

} // namespace zb::OpeningTitleRenderer
