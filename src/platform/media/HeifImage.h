#pragma once

// HEIC and HEIF stills, which Qt's image plugins do not read on this platform: the portraits of
// the player library come from phone photos as often as from PNG or JPEG files.

#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace zb::media {

// Whether the bytes start like a HEIF file (an "ftyp" box of a HEIF brand).
bool looksLikeHeif(const std::uint8_t* data, std::size_t size);

// The primary image, upright (the file's rotation and mirroring applied). `acceptSize` sees the
// picture's size before any pixel is decoded and refuses by returning false; none when the
// bytes do not decode or the size is refused.
std::optional<QImage> decodeHeif(const std::uint8_t* data, std::size_t size,
                                 const std::function<bool(QSize)>& acceptSize);

} // namespace zb::media
