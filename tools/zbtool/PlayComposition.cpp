/*
 * Paints one published frame over a black canvas by handing its fields to the renderer at the
 * canvas's own size.
 */
#include "PlayComposition.h"

#include "render/Renderer.h"

#include <QPainter>

namespace zbtool {

void compose(QImage& canvas, const PublishedFrame& frame) {
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    zb::Renderer::FrameInputs inputs;
    inputs.previous = frame.previous;
    inputs.localTime = frame.localTime;
    inputs.sourceFrame = frame.sourceFrame;
    // An image can be absent as a null pointer or as an empty optional; both reach the renderer as
    // null.
    inputs.base = frame.base && *frame.base ? &**frame.base : nullptr;
    inputs.foreground = frame.foreground && *frame.foreground ? &**frame.foreground : nullptr;
    inputs.animationTime = frame.storyTime;
    inputs.sprites = frame.sprites;
    inputs.repairs = frame.repairs;
    inputs.sourceFPS = frame.sourceFPS;
    zb::Renderer::draw(painter, QSizeF(canvas.size()), *frame.segment, inputs);
}

} // namespace zbtool
