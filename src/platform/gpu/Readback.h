#pragma once

#include <QImage>
#include <QRect>

#include <optional>

class QOpenGLFunctions;

namespace zb::gpu {

// The pixels of `area` (framebuffer coordinates, origin bottom left) of the bound framebuffer
// (8-bit RGBA, premultiplied), as an upright ARGB32 premultiplied image: GL's first row is the
// bottom one, so rows are flipped. None when the image cannot be allocated or GL reports an
// error. GL thread only.
std::optional<QImage> readFramebuffer(QOpenGLFunctions& gl, QRect area);

} // namespace zb::gpu
