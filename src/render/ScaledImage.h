#pragma once

// Source frames are drawn onto every composed frame, often stretched (a 1920×1080 freeze onto a
// 720p frame). QPainter's smooth transformed fetch takes about as long for that as all the
// materials of the frame together, and a freeze shows the same picture for seconds.

#include <QImage>
#include <QRectF>
#include <QRegion>

class QPainter;

namespace zb::PixelRows {
struct Darkness;
}

namespace zb {

// Draws `image` stretched over `target` (user units) exactly as QPainter::drawImage(target,
// image) does. A picture drawn stretched to the same pixels a second time (the identical
// QImage, as the frame reader hands out for a freeze) is stretched once and then laid pixel for
// pixel: each thread keeps the stretched copies of the last two such pictures. Only painters on
// a premultiplied ARGB image whose target lands on whole pixels under a scaling transform, at
// full opacity with a rectangular clip, use the copies; anything else is drawn by QPainter.
void drawStretchedImage(QPainter& painter, const QRectF& target, const QImage& image);

// Fills `target` with opaque black and draws `image` over it, as every composed frame begins, in
// one pass: a premultiplied pixel over black is that pixel made opaque. Only where `image` lands
// on whole pixels of a premultiplied ARGB image under a scaling transform, at full opacity and
// inside any clip, and either pixel for pixel or stretched with a copy kept from earlier drawings
// (see drawStretchedImage); false (nothing drawn) otherwise, and the caller fills and draws.
// With `darkness`, whose pixels all lie on the picture's, the picture is laid darkened by it
// (see PixelRows::Darkness); false when they do not. With `within` (device pixels), only the
// pixels inside it are laid, the others left as they are; what is drawn or not is decided alike.
bool drawOverBlack(QPainter& painter, const QRectF& target, const QImage& image,
                   const PixelRows::Darkness* darkness = nullptr, const QRegion* within = nullptr);

// Lets go of this thread's stretched copies.
void releaseStretchedImages();

} // namespace zb
