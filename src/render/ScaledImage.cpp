#include "render/ScaledImage.h"

#include "render/PixelRows.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace zb {

namespace {

bool whole(double v) {
    return std::abs(v - std::round(v)) < 1e-6;
}

// The device pixels `rect` covers when its edges lie on pixel boundaries; null otherwise.
QRect alignedPixels(const QRectF& rect) {
    if (!whole(rect.left()) || !whole(rect.top()) || !whole(rect.right()) || !whole(rect.bottom()))
        return QRect();
    const QPoint topLeft(static_cast<int>(std::round(rect.left())), static_cast<int>(std::round(rect.top())));
    const QPoint end(static_cast<int>(std::round(rect.right())), static_cast<int>(std::round(rect.bottom())));
    if (end.x() <= topLeft.x() || end.y() <= topLeft.y()) return QRect();
    return QRect(topLeft, end - QPoint(1, 1));
}

struct Stretched {
    qint64 key = 0;
    QSize size;
    QImage image; // null until the picture has been drawn at this size twice
};

// Most recent first.
std::vector<Stretched>& stretchedCopies() {
    thread_local std::vector<Stretched> copies;
    return copies;
}

constexpr std::size_t keptCopies = 2;

// Where `target` lands on the painter's image in whole device pixels, and the part of it the
// clip lets through; nothing when the copy cannot be laid pixel for pixel.
struct Placement {
    QRect placed;
    QRect visible;
};

std::optional<Placement> placement(QPainter& painter, const QRectF& target, const QImage& image) {
    QPaintDevice* device = painter.device();
    if (!device || device->devType() != QInternal::Image || !painter.paintEngine() ||
        painter.paintEngine()->type() != QPaintEngine::Raster)
        return std::nullopt;
    const auto* out = static_cast<const QImage*>(device);
    if (out->format() != QImage::Format_ARGB32_Premultiplied || out->devicePixelRatio() != 1)
        return std::nullopt;
    if (painter.opacity() != 1 || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return std::nullopt;
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxScale || !(t.m11() > 0) || !(t.m22() > 0)) return std::nullopt;
    const QRect placed = alignedPixels(t.mapRect(target));
    // Pixel for pixel, QPainter's own blit is as fast.
    if (placed.isNull() || placed.size() == image.size()) return std::nullopt;
    QRect visible = placed & out->rect();
    if (painter.hasClipping()) {
        if (painter.clipRegion().rectCount() > 1) return std::nullopt;
        const QRect clip = alignedPixels(t.mapRect(painter.clipBoundingRect()));
        if (clip.isNull()) return std::nullopt;
        visible &= clip;
    }
    return Placement{placed, visible};
}

// The stretched copy of `image` at `size`: made on the second drawing of the same picture at
// that size, none before.
const QImage* stretchedCopy(const QImage& image, QSize size) {
    auto& copies = stretchedCopies();
    const auto found = std::find_if(copies.begin(), copies.end(), [&](const Stretched& s) {
        return s.key == image.cacheKey() && s.size == size;
    });
    if (found == copies.end()) {
        copies.insert(copies.begin(), Stretched{image.cacheKey(), size, QImage()});
        if (copies.size() > keptCopies) copies.pop_back();
        return nullptr;
    }
    std::rotate(copies.begin(), found, found + 1);
    Stretched& entry = copies.front();
    if (entry.image.isNull()) {
        QImage stretched(size, QImage::Format_ARGB32_Premultiplied);
        if (stretched.isNull()) return nullptr;
        stretched.fill(Qt::transparent);
        QPainter p(&stretched);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), image);
        p.end();
        entry.image = std::move(stretched);
    }
    return &entry.image;
}

// The stretched copy of `image` at `size` if there is one already.
const QImage* existingCopy(const QImage& image, QSize size) {
    for (const Stretched& s : stretchedCopies())
        if (s.key == image.cacheKey() && s.size == size && !s.image.isNull()) return &s.image;
    return nullptr;
}

} // namespace

void drawStretchedImage(QPainter& painter, const QRectF& target, const QImage& image) {
    if (image.isNull() || !painter.isActive()) return;
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    const auto where = smooth ? placement(painter, target, image) : std::nullopt;
    if (!where) {
        painter.drawImage(target, image);
        return;
    }
    if (where->visible.isEmpty()) return;
    const QImage* copy = stretchedCopy(image, where->placed.size());
    if (!copy) {
        painter.drawImage(target, image);
        return;
    }
    painter.save();
    painter.resetTransform();
    painter.setClipping(false);
    painter.drawImage(where->visible.topLeft(), *copy, where->visible.translated(-where->placed.topLeft()));
    painter.restore();
}

bool drawOverBlack(QPainter& painter, const QRectF& target, const QImage& image,
                   const PixelRows::Darkness* darkness, const QRegion* within) {
    if (image.isNull() || !painter.isActive()) return false;
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32)
        return false;
    QPaintDevice* device = painter.device();
    if (!device || device->devType() != QInternal::Image || !painter.paintEngine() ||
        painter.paintEngine()->type() != QPaintEngine::Raster)
        return false;
    auto* out = static_cast<QImage*>(device);
    if (out->format() != QImage::Format_ARGB32_Premultiplied || out->devicePixelRatio() != 1) return false;
    if (painter.opacity() != 1 || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxScale || !(t.m11() > 0) || !(t.m22() > 0)) return false;
    const QRect placed = alignedPixels(t.mapRect(target));
    if (placed.isNull() || !out->rect().contains(placed)) return false;
    // A picture stretched before (a freeze's) is laid from its stretched copy; one that has no
    // copy yet is left to the caller, which makes the copy when the picture comes again.
    const QImage* laid = &image;
    if (placed.size() != image.size()) {
        if (!painter.testRenderHint(QPainter::SmoothPixmapTransform)) return false;
        laid = existingCopy(image, placed.size());
        if (!laid) return false;
    }
    if (painter.hasClipping()) {
        if (painter.clipRegion().rectCount() > 1) return false;
        const QRect clip = alignedPixels(t.mapRect(painter.clipBoundingRect()));
        if (clip.isNull() || !clip.contains(placed)) return false;
    }
    // The darkness falls on pixels of this picture only.
    if (darkness && darkness->alpha && !placed.contains(darkness->pixels)) return false;
    const auto lay = [&](const QRect& part) {
        for (int y = part.top(); y <= part.bottom(); ++y) {
            const auto* s = reinterpret_cast<const QRgb*>(laid->constScanLine(y - placed.top()));
            // Written through constScanLine: the painter draws into these very pixels, and a
            // detaching scanLine() could hand out a copy instead.
            auto* row = reinterpret_cast<QRgb*>(const_cast<uchar*>(out->constScanLine(y)));
            PixelRows::layOverBlack(s + (part.left() - placed.left()), row, part.left(), part.width(), y, darkness);
        }
    };
    if (!within) {
        lay(placed);
        return true;
    }
    for (const QRect& part : *within & placed)
        lay(part);
    return true;
}

void releaseStretchedImages() {
    stretchedCopies().clear();
}

} // namespace zb
