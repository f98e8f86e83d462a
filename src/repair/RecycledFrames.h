#pragma once

// Full-size layers (keyed frames, protection layers) are made for every frame of playback and
// export. A fresh 8 MB image costs a page fault on every page at its first write, about as much
// as keying it; these images reuse the pixels of layers that nobody holds any more.

#include <QImage>
#include <QSize>

namespace zb::GroundKey {

// A Format_ARGB32_Premultiplied image of `size` with undefined pixels: the caller writes every
// one. Its buffer goes back to a small process-wide pool when the last copy of the image is
// gone, on whichever thread that happens.
QImage recycledFrame(QSize size);

} // namespace zb::GroundKey
