#pragma once

#include <QImage>
#include <QSize>

#include <optional>

class QOpenGLFunctions;

namespace zb::gpu {

// The bottom-left `size` pixels of the bound framebuffer (8-bit RGBA, premultiplied), as an
// upright ARGB32 premultiplied image: GL's first row is the bottom one, so rows are flipped.
// None when the image cannot be allocated or GL reports an error. GL thread only.
std::optional<QImage> readFramebuffer(QOpenGLFunctions& gl, QSize size);

} // namespace zb::gpu
