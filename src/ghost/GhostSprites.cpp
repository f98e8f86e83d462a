// Sprites are keyed by their PNG content. Every draw asks for each pose's sprite, so a lookup
// must not compare whole PNGs: copies of a document share their bytes, and the shared buffer
// is recognised by its address before any content is compared. A sprite met again under another
// buffer (a reopened project) is compared once and its buffer remembered beside the key.

#include "ghost/GhostSprites.h"

#include "repair/StoredPng.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <mutex>
#include <vector>

namespace zb::GhostSprites {

namespace {

// Other buffers holding the same bytes that a key remembers; more are compared again.
constexpr std::size_t kMaxSpriteAliases = 4;

struct SpriteEntry {
    Blob key;
    std::vector<Blob> aliases;
    QImage image;
    std::int64_t cost = 0;
};

// Guards `spriteEntries` and `spriteBytes`; decoding runs under it too, so one sprite decodes once.
std::mutex spriteLock;
std::deque<SpriteEntry> spriteEntries; // oldest first
std::int64_t spriteBytes = 0;

bool sameSpriteBuffer(const Blob& a, const Blob& b) {
    return !a.empty() && &a.bytes() == &b.bytes();
}

SpriteEntry* findSprite(const Blob& png) {
    for (SpriteEntry& e : spriteEntries) {
        if (sameSpriteBuffer(e.key, png)) return &e;
        for (const Blob& alias : e.aliases)
            if (sameSpriteBuffer(alias, png)) return &e;
    }
    for (SpriteEntry& e : spriteEntries)
        if (e.key.size() == png.size() && e.key == png) {
            if (e.aliases.size() < kMaxSpriteAliases) e.aliases.push_back(png);
            return &e;
        }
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
    spriteEntries.push_back({.key = png, .aliases = {}, .image = *decoded, .cost = cost});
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
