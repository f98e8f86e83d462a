// Image materials are drawn from the process-wide picture cache: the PNG held in the project is
// decoded once, and a copy near the drawn size is kept, so a frame costs one draw of about the
// frame's own size whatever the picture's resolution.

#include "materials/ImageMaterialRenderer.h"

#include "materials/ImageTransform.h"
#include "materials/MultiplyRows.h"
#include "materials/PictureCache.h"
#include "titles/OverlayAccess.h"

#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zb::ImageMaterialRenderer {

namespace {

constexpr double kUntitledImageDuration = 5;

QPainter::CompositionMode compositionOf(ImageComposite blend) {
    switch (blend) {
    case ImageComposite::multiply:
        return QPainter::CompositionMode_Multiply;
    case ImageComposite::screen:
        return QPainter::CompositionMode_Screen;
    case ImageComposite::overlay:
        return QPainter::CompositionMode_Overlay;
    case ImageComposite::plus:
        return QPainter::CompositionMode_Plus;
    case ImageComposite::normal:
        break;
    }
    return QPainter::CompositionMode_SourceOver;
}

// The crop in pixels of a picture of `size`, widened outward to whole pixels.
QRect cropRect(const ImageMaterial& m, QSize size) {
    const double w = size.width();
    const double h = size.height();
    const double left = std::floor(w * m.cropLeft);
    const double top = std::floor(h * m.cropTop);
    const double right = std::ceil(w * m.cropLeft + (1 - m.cropLeft - m.cropRight) * w);
    const double bottom = std::ceil(h * m.cropTop + (1 - m.cropTop - m.cropBottom) * h);
    return QRect(QPoint(int(left), int(top)), QPoint(int(right) - 1, int(bottom) - 1));
}

// Multiplies a turned copy placed at `corner` (device pixels) into the frame the painter draws
// on, row by row and only where the copy is not transparent: the painter's own Multiply would
// run over the copy's whole bounds, corners included, where a transparent source changes
// nothing. Within a clip of one rectangle on whole pixels (as a composed frame has), only there.
// False, drawing nothing, where the painter's device or state asks for the painter.
bool multiplyTurned(QPainter& c, const PictureCache::Drawable& picture, QPoint corner) {
    QPaintDevice* device = c.device();
    if (!device || device->devType() != QInternal::Image || !c.deviceTransform().isIdentity()) return false;
    auto* frame = static_cast<QImage*>(device);
    QRect within = frame->rect();
    if (c.hasClipping()) {
        const QRegion clip = c.clipRegion();
        if (clip.rectCount() != 1 || QRectF(clip.boundingRect()) != c.clipBoundingRect()) return false;
        within &= clip.boundingRect();
    }
    // A frame shared with a copy would detach on the first row written, away from the painter.
    if ((frame->format() != QImage::Format_ARGB32_Premultiplied && frame->format() != QImage::Format_RGB32) ||
        !frame->isDetached())
        return false;
    const QImage& image = picture.image;
    if (image.format() != QImage::Format_ARGB32_Premultiplied ||
        picture.rows.size() != std::size_t(image.height()))
        return false;
    const int coverage = MultiplyRows::coverageOf(c.opacity());
    if (coverage == 0) return true;
    const int top = std::max(within.top(), corner.y());
    const int bottom = std::min(within.bottom() + 1, corner.y() + image.height());
    for (int y = top; y < bottom; ++y) {
        const PictureCache::RowSpan span = picture.rows[std::size_t(y - corner.y())];
        const int first = std::max(corner.x() + span.first, within.left());
        const int end = std::min(corner.x() + span.end, within.right() + 1);
        if (first >= end) continue;
        auto* target = reinterpret_cast<std::uint32_t*>(frame->scanLine(y)) + first;
        const auto* source = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y - corner.y())) +
                             (first - corner.x());
        MultiplyRows::multiply(target, source, end - first, coverage);
    }
    return true;
}

// A picture keyed to turn or grow shows a new turn or size on every frame of its motion.
bool turnsOrGrows(const Graphic& graphic) {
    const std::optional<OverlayMotion> motion = overlayMotion(graphic);
    if (!motion || motion->keys.size() < 2) return false;
    const ImageTransformKey& first = motion->keys.front();
    const double turn = first.rotation.value_or(graphic.rotation.value_or(0));
    return std::any_of(motion->keys.begin(), motion->keys.end(), [&](const ImageTransformKey& key) {
        return key.scale != first.scale || key.rotation.value_or(graphic.rotation.value_or(0)) != turn;
    });
}

} // namespace

void draw(QPainter& c, const Graphic& graphic, double time, double alpha) {
    if (!std::isfinite(time) || time < 0) return;
    const double duration = graphic.openingTitle ? graphic.openingTitle->duration : kUntitledImageDuration;
    if (!(time < duration) || !std::isfinite(alpha) || !(alpha > 0)) return;
    if (!graphic.imageMaterial || !graphic.imageMaterial->valid()) return;
    const ImageMaterial& m = *graphic.imageMaterial;
    const auto size = PictureCache::pictureSize(m.png);
    if (!size) return;
    const QRect crop = cropRect(m, *size);
    if (crop.isEmpty()) return;

    const Graphic evaluated = evaluatedImage(graphic, time);
    const QRectF rect = imageRect(evaluated);
    if (!(rect.width() > 0) || !(rect.height() > 0)) return;
    // Pixels per canvas unit where the caller draws (the rotation below does not change it).
    const QTransform& world = c.worldTransform();
    const double pixels = std::sqrt(std::abs(world.determinant()));
    const QSizeF deviceSize(rect.width() * pixels, rect.height() * pixels);
    const double rotation = evaluated.rotation.value_or(0);
    // The largest the picture is drawn at on this painter: the cache keeps no more of it.
    Graphic widest = evaluated;
    widest.size = largestOverlaySize(graphic);
    const QSizeF largest = imageRect(widest).size() * pixels;

    c.save();
    c.setOpacity(c.opacity() * std::min(alpha, 1.0));
    c.setCompositionMode(compositionOf(m.blend));
    if (rotation != 0 && turnsOrGrows(graphic)) {
        // Turning or growing from frame to frame: one copy at the largest size it is drawn at,
        // turned and scaled onto the frame by the painter. A turned copy made per frame would cost
        // a smooth scale and a turn on every frame.
        if (const auto picture = PictureCache::framed(m.png, crop, largest)) {
            c.translate(rect.center());
            c.rotate(rotation); // clockwise on the y-down canvas
            const double fx = rect.width() / picture->source.width();
            const double fy = rect.height() / picture->source.height();
            const QRectF target(-rect.width() / 2 - fx, -rect.height() / 2 - fy, rect.width() + 2 * fx,
                                rect.height() + 2 * fy);
            c.setRenderHint(QPainter::SmoothPixmapTransform, true);
            c.setRenderHint(QPainter::Antialiasing, false);
            c.drawImage(target, picture->image);
            c.restore();
            return;
        }
    }
    if (rotation != 0 && world.type() <= QTransform::TxScale) {
        // Turned still on an upright frame: a copy turned once is placed pixel for pixel.
        if (const auto picture = PictureCache::turned(m.png, crop, deviceSize, rotation, largest)) {
            const QPointF centre = world.map(rect.center());
            const QPointF corner(centre.x() - picture->image.width() / 2.0,
                                 centre.y() - picture->image.height() / 2.0);
            c.resetTransform();
            if (m.blend != ImageComposite::multiply || !multiplyTurned(c, *picture, corner.toPoint()))
                c.drawImage(corner.toPoint(), picture->image);
            c.restore();
            return;
        }
    }
    const auto picture = PictureCache::drawable(m.png, crop, deviceSize, largest);
    if (!picture) {
        c.restore();
        return;
    }
    c.translate(rect.center());
    if (rotation != 0) c.rotate(rotation); // clockwise on the y-down canvas
    const QRectF target(-rect.width() / 2, -rect.height() / 2, rect.width(), rect.height());
    const QTransform device = c.worldTransform();
    const QRectF mapped = device.mapRect(target);
    if (device.type() <= QTransform::TxScale && std::abs(mapped.width() - picture->source.width()) < 0.5 &&
        std::abs(mapped.height() - picture->source.height()) < 0.5) {
        // A copy made at the drawn size, unturned: placed pixel for pixel.
        c.resetTransform();
        c.setRenderHint(QPainter::SmoothPixmapTransform, false);
        c.drawImage(mapped.topLeft().toPoint(), picture->image, picture->source.toRect());
    } else {
        c.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // Smooth edges on a turned picture would send the whole draw down the painter's slow
        // path for antialiased polygons; the smoothly filtered pixels are drawn without them.
        c.setRenderHint(QPainter::Antialiasing, false);
        c.drawImage(target, picture->image, picture->source);
    }
    c.restore();
}

QRectF extent(const Graphic& graphic, double time) {
    if (!std::isfinite(time) || time < 0) return {};
    const double duration = graphic.openingTitle ? graphic.openingTitle->duration : kUntitledImageDuration;
    if (!(time < duration) || !graphic.imageMaterial || !graphic.imageMaterial->valid()) return {};
    const Graphic evaluated = evaluatedImage(graphic, time);
    const QRectF rect = imageRect(evaluated);
    const double rotation = evaluated.rotation.value_or(0);
    if (!(rect.width() > 0) || !(rect.height() > 0) || !std::isfinite(rotation)) return {};
    QTransform turn;
    turn.translate(rect.center().x(), rect.center().y());
    turn.rotate(rotation);
    const QRectF turned = turn.mapRect(QRectF(-rect.width() / 2, -rect.height() / 2, rect.width(), rect.height()));
    // A turned copy is placed on whole pixels and filtered a pixel past its edges.
    return turned.adjusted(-4, -4, 4, 4);
}

} // namespace zb::ImageMaterialRenderer
