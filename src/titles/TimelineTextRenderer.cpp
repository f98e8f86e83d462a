// A timeline text is drawn as the plain text material it is laid out as, wrapped at its width
// times its size, with its keys applied at the title's time. It borrows a freeze clip of its own
// so that the text material's drawing has a clip without perspective or tracking to look at.

#include "titles/TimelineTextRenderer.h"

#include "materials/ImageTransform.h"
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

} // namespace

void draw(QPainter& c, const Graphic& graphic, double time, double alpha) {
    if (!std::isfinite(time) || time < 0) return;
    const double duration = graphic.openingTitle ? graphic.openingTitle->duration : kUntitledTextDuration;
    if (!(time < duration) || !graphic.timelineText || !graphic.timelineText->valid()) return;
    const Graphic evaluated = evaluatedImage(graphic, time);
    const QRectF box = imageRect(evaluated);
    Graphic text = evaluated;
    text.kind = GraphicKind::text;
    text.textWidth = evaluated.textWidth.value_or(defaultTimelineTextWidth) * evaluated.size;
    text.points = {{box.left() / 1280, box.top() / 720}};
    text.entranceEnabled = false;
    text.opacity = 1;
    static const Segment clip = detachedClip();
    Renderer::drawGraphic(text, clip, c, alpha, 1, time, nullptr);
}

} // namespace zb::TimelineTextRenderer
