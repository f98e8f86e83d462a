#pragma once

// Arithmetic on premultiplied ARGB32 pixels, rounded as Qt's raster painter rounds, so loops of
// our own give the painter's bytes.

#include <QColor>
#include <QRgba64>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zb {

// Each byte of `x` times a/255, rounded: the premultiplied pixel at opacity `a`.
inline std::uint32_t byteMultiply(std::uint32_t x, std::uint32_t a) {
    std::uint32_t t = (x & 0xff00ffu) * a;
    t = ((t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a;
    x = (x + ((x >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return x | t;
}

// The premultiplied colour Qt's raster painter lays for a solid brush or pen at the painter's
// `opacity`: the opacity in whole 256ths (cut, not rounded) on the 16-bit alpha, premultiplied,
// then taken to 8 bits.
inline std::uint32_t painterSolid(const QColor& color, double opacity) {
    QRgba64 rgba = color.rgba64();
    const int alpha = static_cast<int>(std::clamp(opacity, 0.0, 1.0) * 256);
    if (alpha < 256) rgba.setAlpha(static_cast<quint16>((rgba.alpha() * alpha) >> 8));
    return rgba.premultiplied().toArgb32();
}

} // namespace zb
