#pragma once

// Arithmetic on premultiplied ARGB32 pixels, rounded as Qt's raster painter rounds, so loops of
// our own give the painter's bytes.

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

} // namespace zb
