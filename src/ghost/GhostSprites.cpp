// Sprites are keyed by their PNG content, recognised by the shared buffer first (BlobKey): every
// draw asks for each pose's sprite.

#include "ghost/GhostSprites.h"

#include "ghost/BlobKey.h"
#include "repair/StoredPng.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <mutex>
#include <vector>

namespace zb::GhostSprites {

namespace {

struct SpriteEntry {
    BlobKey key;
    QImage image;
    std::int64_t cost = 0;
};

// Guards `spriteEntries` and `spriteBytes`; decoding runs under it too, so one sprite decodes once.
std::mutex spriteLock;
std::deque<SpriteEntry> spriteEntries; // oldest first
std::int64_t spriteBytes = 0;

SpriteEntry* findSprite(const Blob& png) {
    for (SpriteEntry& e : spriteEntries)
        if (e.key.sameBuffer(png)) return &e;
    for (SpriteEntry& e : spriteEntries)
        if (e.key.sameBytes(png)) return &e;
    return nullptr;
}

} // namespace

std::optional<QImage> decode(const Blob& png) {
    const auto image = StoredPng::read(png, maxSide, std::numeric_limits<qint64>::max());
    if (!image) return std::nullopt;
    return image->convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::optional<QImage> image(const Blob& png) {
    const std::lock_guard guard(spriteLock);
    if (const SpriteEntry* hit = findSprite(png)) return hit->image;
    auto decoded = decode(png);
    if (!decoded) return std::nullopt;
    const std::int64_t cost = std::int64_t(decoded->bytesPerLine()) * decoded->height();
    while (!spriteEntries.empty() && (spriteEntries.size() >= maxImages || spriteBytes + cost > maxBytes)) {
        spriteBytes -= spriteEntries.front().cost;
        spriteEntries.pop_front();
    }
    spriteEntries.push_back({.key = BlobKey(png), .image = *decoded, .cost = cost});
    spriteBytes += cost;
    return decoded;
}

bool cached(const Blob& png) {
    const std::lock_guard guard(spriteLock);
    return findSprite(png) != nullptr;
}

void clear() {
    const std::lock_guard guard(spriteLock);
    spriteEntries.clear();
    spriteBytes = 0;
}

} // namespace zb::GhostSprites
