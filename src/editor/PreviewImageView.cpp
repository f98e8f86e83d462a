/*
 * Paints the current frame on a black ground whenever the store publishes a preview, or changes
 * while playback stands still. No image is kept here: each paint gathers the store's present state
 * into one set of renderer inputs and hands it over with the selected segment. Without a segment
 * the view stays black.
 */
#include "editor/PreviewImageView.h"

#include "render/Renderer.h"
#include "store/EditorStore.h"
#include "titles/TimelineTitleRendering.h"

#include <QPainter>

namespace zb {

PreviewImageView::PreviewImageView(EditorStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName("previewImage");
    // Promises Qt that every pixel is painted, so it skips clearing the background; the black fill
    // at the start of paintEvent keeps that promise.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(64, 36);
    connect(&store_, &EditorStore::previewPublished, this, qOverload<>(&QWidget::update));
    // While playing, every new frame arrives with a publication; the per-tick changes would
    // only paint the same frame again.
    connect(&store_, &EditorStore::changed, this, [this] {
        if (store_.rate() == 0) update();
    });
}

void PreviewImageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const Segment* segment = store_.segment();
    if (!segment) return;
    // The published images composed with the one drawing path, fitted at 16:9.
    const QSizeF fitted = QSizeF(16, 9).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    // Centres the picture: a view of 1000 by 600 fits 1000 by 562.5, leaving a black band of 18.75
    // above and below.
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    const auto index = static_cast<std::size_t>(store_.selected());
    Renderer::FrameInputs inputs;
    inputs.previous = store_.project.previousFreeze(index);
    inputs.localTime = store_.localTime;
    inputs.sourceFrame = store_.frame();
    // A null image is passed as no image. The inputs hold plain pointers into the store, used
    // within this paint.
    inputs.base = store_.base && !store_.base->isNull() ? &*store_.base : nullptr;
    inputs.foreground = store_.foreground && !store_.foreground->isNull() ? &*store_.foreground : nullptr;
    inputs.hidden = store_.hiddenGraphics;
    inputs.animationTime = store_.project.storyTime(index, store_.localTime);
    inputs.sprites = &store_.sprites;
    inputs.repairs = &store_.playerRepairs;
    if (const Media* medium = store_.media()) inputs.sourceFPS = medium->fps;
    // A named local, because the inputs take its address and it has to outlive the draw call.
    const std::vector<RenderedTimelineTitle> titles = renderedTimelineTitles(store_.project, store_.timelineTime());
    inputs.spanningTitles = &titles;
    // The clip is set before the origin moves, since target is in widget coordinates.
    p.setClipRect(target);
    p.translate(target.topLeft());
    // Smooth scaling is kept for a standing picture; during playback the cheaper scaling is used.
    p.setRenderHint(QPainter::SmoothPixmapTransform, store_.rate() == 0);
    Renderer::draw(p, target.size(), *segment, inputs);
}

} // namespace zb
