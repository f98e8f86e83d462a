#pragma once

// The decoded after-image sprites, shared by every thread that draws ghosts. The PNGs come from
// project files that others hand around, so a sprite's size is read from its header before any
// pixel is decoded: a few hundred bytes can declare a canvas of gigabytes.

#include "model/Blob.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zb::GhostSprites {

inline constexpr int maxSide = 512;
inline constexpr std::size_t maxImages = 48;
inline constexpr std::int64_t maxBytes = 16'000'000;

// The sprite in Format_ARGB32_Premultiplied; none when the bytes are not a PNG that decodes or
// its header declares a side above maxSide (then nothing is decoded).
std::optional<QImage> decode(const Blob& png);

// The sprite through the process-wide cache: at most maxImages images and maxBytes bytes of
// pixels, the oldest out first whatever was used since. A hit returns the identical image (the
// glow cache keys on it). Failures are not cached.
std::optional<QImage> image(const Blob& png);

// For tests: whether the bytes are cached now, and emptying the cache.
bool cached(const Blob& png);
void clear();

} // namespace zb::GhostSprites
