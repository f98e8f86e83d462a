#pragma once

// The PNG pictures that project files, player libraries and packs carry (cut-outs, ghost sprites,
// image materials, portraits). They come from files anyone may hand us, so a picture is measured
// from its header before a pixel is decoded: a few bytes of PNG can claim a picture of gigabytes.
// Only PNG is decoded: left to sniff the content, the image reader decodes other formats, whose
// header can announce a smaller picture than the one they decode to (a GIF's frame against its
// screen).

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

// The size the PNG header states, read without decoding a pixel; none for bytes that are no PNG.
std::optional<QSize> storedSize(const Blob& png);

// The picture in the pixel format it decodes to; none when the bytes are no PNG that decodes, or
// when the header or the decoded picture has a side above `maxSide` (at most 16,384), 32-bit
// pixels above `maxBytes` or above the image reader's allocation limit.
std::optional<QImage> read(const Blob& png, int maxSide, qint64 maxBytes);

// As decode(), also refusing a picture whose 32-bit pixels exceed `maxBytes` (read from the
// header, before anything is decoded).
std::optional<QImage> decode(const Blob& png, qint64 maxBytes);

// The picture as PNG bytes; none when encoding fails (a null image).
std::optional<Blob> encode(const QImage& image);

} // namespace zb::StoredPng
