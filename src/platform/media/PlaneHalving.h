#pragma once

// A decoded 4:2:0 picture averaged over two by two pixels and converted to 32-bit colour at that
// size, straight from its planes. Its colour planes already hold one sample per two by two
// pixels, so only the luma is averaged, and the colour conversion runs on a quarter of the
// pixels: a small fraction of the full-colour picture's cost, for analysis that reads the
// picture at half its size. The colours are the full-colour reading's (FrameConverter) averaged,
// within a level: averaging before the conversion averages the colours, the conversion being
// linear short of clipping.

#include "platform/media/FFmpegOwners.h"

#include <QImage>

namespace zb::media {

// Whether `frame` can be halved here: 8-bit planar 4:2:0 without alpha, limited or full range,
// of even width and height.
bool halvable(const AVFrame& frame);

// `frame` (which halvable() accepts) at half its size into `target`, Format_ARGB32_Premultiplied
// and opaque. `target` is reused when it has that size and no other holder.
void halvePicture(const AVFrame& frame, QImage& target);

} // namespace zb::media
