// The keyed-foreground cache: preview refreshes and scrubbing back and forth render the same
// frames again, and keying a full frame is the costly part of drawing it. The preview worker,
// the export and the transition renderer share it; its one lock is held over a whole call, so a
// frame is never keyed twice for one key and two keyings never run at once.

#include "repair/GroundKey.h"

#include <charconv>
#include <map>
#include <mutex>

namespace zb::GroundKey {

namespace {

constexpr std::size_t cacheLimit = 9;

struct ForegroundCache {
    std::mutex lock; // guards frames
    std::map<std::string, QImage> frames;
};

ForegroundCache& foregroundCache() {
    static ForegroundCache cache;
    return cache;
}

// The shortest text that reads back to exactly the same number.
void appendNumber(std::string& out, double value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

std::string cacheKey(const QImage& frame, const std::string& id, std::span<const Color> colors,
                     double tolerance, double softness) {
    std::string key = id + ":" + std::to_string(frame.width()) + "x" + std::to_string(frame.height()) + ":[";
    for (std::size_t i = 0; i < colors.size(); ++i) {
        if (i) key += ",";
        key += "[";
        for (std::size_t c = 0; c < 3; ++c) {
            if (c) key += ",";
            appendNumber(key, colors[i][c]);
        }
        key += "]";
    }
    key += "]:";
    appendNumber(key, tolerance);
    key += ":";
    appendNumber(key, softness);
    return key;
}

} // namespace

QImage cachedForeground(const QImage& frame, const std::string& id, std::span<const Color> colors,
                        double tolerance, double softness) {
    ForegroundCache& cache = foregroundCache();
    const std::lock_guard hold(cache.lock);
    const std::string key = cacheKey(frame, id, colors, tolerance, softness);
    if (const auto hit = cache.frames.find(key); hit != cache.frames.end()) return hit->second;
    QImage keyed = foreground(frame, colors, tolerance, softness);
    if (cache.frames.size() >= cacheLimit) cache.frames.clear();
    cache.frames.emplace(key, keyed);
    return keyed;
}

std::size_t cacheCount() {
    ForegroundCache& cache = foregroundCache();
    const std::lock_guard hold(cache.lock);
    return cache.frames.size();
}

} // namespace zb::GroundKey
