// A timeline text is drawn as the plain text material it is laid out as, wrapped at its width
// times its size, with its keys applied at the title's time. It borrows a freeze clip of its own
// so that the text material's drawing has a clip without perspective or tracking to look at.

#include "titles/TimelineTextRenderer.h"

#include "materials/ImageTransform.h"
#include "model/TextLayout.h"
#include "render/Renderer.h"

#include <QPainter>

#include <cmath>

namespace zb::TimelineTextRenderer {

namespace {

constexpr double kUntitledTextDuration = 5;

Segment detachedClip() {
    Segment clip;
    clip.id = Uuid::random();
    clip.mediaID = Uuid::random();
    clip.kind = Segment::Kind::freeze;
    clip.startFrame = 0;
    clip.endFrame = 1;
    clip.speed = 1;
    clip.hold = 5;
    clip.playerMask = true;
    clip.perspective = false;
    clip.pitch = defaultPitchQuad();
    clip.materialLayerOrderVersion = 1;
    return clip;
}

// The plain text material the timeline text is drawn as at its keys, at its box's top left.
Graphic textMaterial(const Graphic& evaluated, const QRectF& box) {
    Graphic text = evaluated;
    text.kind = GraphicKind::text;
    text.textWidth = evaluated.textWidth.value_or(defaultTimelineTextWidth) * evaluated.size;
    text.points = {{box.left() / 1280, box.top() / 720}};
    text.entranceEnabled = false;
    text.opacity = 1;
    return text;
}

} // namespace

void draw(QPainter& c, const Graphic& graphic, double time, double alpha) {
    if (!std::isfinite(time) || time < 0) return;
    const double duration = graphic.openingTitle ? graphic.openingTitle->duration : kUntitledTextDuration;
    if (!(time < duration) || !graphic.timelineText || !graphic.timelineText->valid()) return;
    const Graphic evaluated = evaluatedImage(graphic, time);
    static const Segment clip = detachedClip();
    Renderer::drawGraphic(textMaterial(evaluated, imageRect(evaluated)), clip, c, alpha, 1, time, nullptr);
}

void reportTextRegion(QPainter& c, const Graphic& graphic, double time,
                      const OpeningTitleRenderer::TextRegionCallback& region) {
    if (!std::isfinite(time) || !graphic.timelineText || !graphic.timelineText->valid()) return;
    const Graphic evaluated = evaluatedImage(graphic, time);
    const QRectF box = imageRect(evaluated);
    const StyledText styled = TextLayout::attributed(textMaterial(evaluated, box));
    region(c.transform().mapRect(box), false, styled.font, styled.color);
}

} // namespace zb::TimelineTextRenderer
