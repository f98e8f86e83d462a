#include "clips/TransitionRenderer.h"

#include "clips/ClipTransitions.h"
#include "export/ExportFrames.h"
#include "model/Model.h"
#include "render/FrameReader.h"
#include "render/RenderError.h"
#include "render/Renderer.h"
#include "render/RendererGeometry.h"
#include "store/PreviewSeams.h"
#include "titles/TitleTiming.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zb {

namespace {

bool wantsForeground(const Segment& segment) {
    if (!segment.playerMask) return false;
    if (segment.kind == Segment::Kind::freeze) return true;
    return std::ranges::any_of(
        segment.graphics, [](const Graphic& g) { return Renderer::materialUsesPlayerProtection(g.kind); });
}

void drawAt(QPainter& painter, const QImage& image, const QRectF& rect, double alpha) {
    painter.save();
    painter.setOpacity(alpha);
    painter.drawImage(rect, image);
    painter.restore();
}

} // namespace

QImage TransitionRenderer::context(QSizeF size) {
    const auto pixels = [](double v) {
        if (!(v >= 1)) return 1; // also NaN
        return int(std::min(v, double(std::numeric_limits<int>::max())));
    };
    QImage image(pixels(size.width()), pixels(size.height()), QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull()) image.fill(Qt::transparent);
    return image;
}

std::optional<QImage> TransitionRenderer::frame(const Project& project, std::ptrdiff_t index, double time,
                                                QSizeF size, FrameReader& reader) {
    if (index < 0 || std::size_t(index) >= project.segments.size()) return std::nullopt;
    const std::size_t i = std::size_t(index);
    const Segment& clip = project.segments[i];
    const Media* media = project.mediaFor(clip);
    if (!media) return std::nullopt;
    const double local = time - project.offset(i);

    std::int64_t sourceFrame = clip.startFrame;
    std::optional<QImage> base;
    if (clip.kind == Segment::Kind::freeze) {
        base = reader.frame(*media, sourceFrame, false);
    } else {
        const double fps = media->fps;
        const std::int64_t last = std::max<std::int64_t>(0, media->frameCount - 1);
        const double f = clip.startFrame + std::floor(fps * local * clip.speed);
        sourceFrame = std::isfinite(f)
                          ? std::clamp(std::int64_t(std::clamp(f, -1e15, 1e15)), std::int64_t(0), last)
                          : clip.startFrame;
        double seconds = double(clip.startFrame) / fps + clip.speed * local;
        if (!std::isfinite(seconds)) seconds = 0;
        base = reader.playbackFrame(*media, std::clamp(seconds, 0.0, double(last) / fps), clip.id);
    }

    std::optional<QImage> foreground;
    if (base && wantsForeground(clip))
        foreground = protectedForeground(reader, *media, sourceFrame, *base, clip);

    const double drawTime = std::max(local, 0.0);
    const Segment* previous = project.previousFreeze(i);
    const double animationTime = project.storyTime(i, drawTime);
    Renderer::SpriteMap sprites = reader.motionFrames(clip, previous, animationTime);
    if (clip.kind == Segment::Kind::freeze)
        for (auto& [id, sprite] :
             playerFrames(reader, *media, sourceFrame, clip, previous, base ? &*base : nullptr))
            sprites[id] = std::move(sprite);
    const Renderer::RepairMap repairs =
        playerRepairs(reader, *media, sourceFrame, clip, previous, base ? &*base : nullptr, sprites);
    const std::vector<RenderedTimelineTitle> titles =
        renderedTimelineTitles(project, time, timelineTitleSpans(project));

    QImage image = context(size);
    if (image.isNull()) throw RenderError("Transition render memory unavailable");
    QPainter painter(&image);
    Renderer::FrameInputs in;
    in.previous = previous;
    in.localTime = drawTime;
    in.sourceFrame = sourceFrame;
    in.base = base ? &*base : nullptr;
    in.foreground = foreground ? &*foreground : nullptr;
    in.animationTime = animationTime;
    in.sprites = &sprites;
    in.repairs = &repairs;
    in.sourceFPS = media->fps;
    in.spanningTitles = &titles;
    Renderer::draw(painter, QSizeF(image.size()), clip, in);
    painter.end();
    return image;
}

std::optional<QImage> TransitionRenderer::composite(const QImage* a, const QImage* b, TransitionStyle style,
                                                    double progress, QSizeF size) {
    QImage image = context(size);
    if (image.isNull()) return std::nullopt;
    const double p = std::isnan(progress) ? 0 : std::clamp(progress, 0.0, 1.0);
    const double w = image.width();
    const double h = image.height();
    const QRectF r(0, 0, w, h);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(r, Qt::black);
    const auto fadeIn = [&] {
        if (b)
            drawAt(painter, *b, r, p);
        else {
            painter.save();
            painter.setOpacity(p);
            painter.fillRect(r, Qt::black);
            painter.restore();
        }
    };
    switch (style) {
    case TransitionStyle::dissolve:
        if (a) drawAt(painter, *a, r, 1);
        fadeIn();
        break;
    case TransitionStyle::black:
    case TransitionStyle::white:
        painter.fillRect(r, style == TransitionStyle::black ? Qt::black : Qt::white);
        if (p < 0.5) {
            if (a) drawAt(painter, *a, r, 1 - 2 * p);
        } else if (b) {
            drawAt(painter, *b, r, (p - 0.5) * 2);
        }
        break;
    case TransitionStyle::wipeLeft:
    case TransitionStyle::wipeRight: {
        if (a) drawAt(painter, *a, r, 1);
        const QRectF strip(style == TransitionStyle::wipeLeft ? (1 - p) * w : 0, 0, p * w, h);
        painter.save();
        painter.setClipRect(strip);
        painter.fillRect(r, Qt::black);
        if (b) drawAt(painter, *b, r, 1);
        painter.restore();
        break;
    }
    case TransitionStyle::pushLeft:
    case TransitionStyle::pushRight: {
        const double s = style == TransitionStyle::pushLeft ? -1 : 1;
        if (a) drawAt(painter, *a, r.translated(s * w * p, 0), 1);
        if (b) drawAt(painter, *b, r.translated(-s * w * (1 - p), 0), 1);
        break;
    }
    case TransitionStyle::zoom:
        if (a) drawAt(painter, *a, r.adjusted(-0.15 * w * p, -0.15 * h * p, 0.15 * w * p, 0.15 * h * p), 1);
        fadeIn();
        break;
    }
    painter.end();
    return image;
}

std::optional<QImage> TransitionRenderer::render(const Project& project, double time, QSizeF size,
                                                 FrameReader& reader) {
    const auto sample = transitionSample(project, time);
    if (!sample) return std::nullopt;
    const auto a = frame(project, sample->boundary - 1, time, size, reader);
    const auto b = frame(project, sample->boundary, time, size, reader);
    return composite(a ? &*a : nullptr, b ? &*b : nullptr, sample->style, sample->progress, size);
}

} // namespace zb
