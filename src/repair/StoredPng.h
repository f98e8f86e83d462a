#pragma once

// The cut-out pictures a project file carries. They come from files anyone may hand us, so a
// picture is measured from its header before a pixel is decoded: a few bytes of PNG can claim
// a picture of gigabytes.

#include "model/Blob.h"

#include <QImage>
#include <QSize>

#include <optional>

namespace zb::StoredPng {

// Whether a picture of this size may be decoded whole: each side at most 16,384 pixels and its
// 32-bit pixels within the image reader's allocation limit.
bool decodableSize(QSize size);

// The stored picture in Format_ARGB32_Premultiplied; none when the bytes do not decode, when a
// side is above 16,384 pixels or when its pixels exceed the image reader's allocation limit.
std::optional<QImage> decode(const Blob& png);

// The largest player cut-out taken from a project file, in bytes of 32-bit pixels: a sprite
// beyond it would not even be cached, and a cut-out is a box around one player.
inline constexpr qint64 cutoutByteLimit = 64'000'000;

// As decode(), also refusing a picture whose 32-bit pixels exceed `maxBytes` (read from the
// header, before anything is decoded).
std::optional<QImage> decode(const Blob& png, qint64 maxBytes);

// The picture as PNG bytes; none when encoding fails (a null image).
std::optional<Blob> encode(const QImage& image);

} // namespace zb::StoredPng
