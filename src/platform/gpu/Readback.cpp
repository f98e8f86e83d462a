/*
 * Reads a framebuffer area into a temporary RGBA buffer, then flips the rows and repacks the bytes
 * into a QImage.
 */
#include "platform/gpu/Readback.h"

#include <QOpenGLFunctions>

#include <cstdint>
#include <vector>

namespace zb::gpu {

std::optional<QImage> readFramebuffer(QOpenGLFunctions& gl, QRect area) {
    const int width = area.width();
    const int height = area.height();
    if (width <= 0 || height <= 0) return std::nullopt;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return std::nullopt;

    // RGBA bytes are the one read format every GL and GLES implementation must offer.
    std::vector<std::uint8_t> rgba(std::size_t(width) * std::size_t(height) * 4);
    // Rows of 4-byte pixels are always a multiple of 4 long, so GL adds no padding and the buffer
    // size is exact.
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.glReadPixels(area.x(), area.y(), width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    if (gl.glGetError() != GL_NO_ERROR) return std::nullopt;

    for (int row = 0; row < height; ++row) {
        // At height 3, image row 0 takes GL row 2 and row 2 takes GL row 0.
        const std::uint8_t* src = rgba.data() + std::size_t(height - 1 - row) * std::size_t(width) * 4;
        auto* dst = reinterpret_cast<std::uint32_t*>(image.scanLine(row));
        for (int x = 0; x < width; ++x, src += 4)
            dst[x] = (std::uint32_t(src[3]) << 24) | (std::uint32_t(src[0]) << 16) |
                     (std::uint32_t(src[1]) << 8) | std::uint32_t(src[2]);
    }
    return image;
}

} // namespace zb::gpu
