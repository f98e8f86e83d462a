// The decoded portraits of name callouts. They are the PNGs of the player library, but a project
// file carries them as bytes anyone may hand us, so they are read as PNG only and measured
// before decoding (see StoredPng).

#include "render/NameCallout.h"

#include "repair/StoredPng.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

namespace zb {

namespace NamePortraitCache {
namespace {

struct Entry {
    Blob key;
    std::optional<QImage> image; // none: the data did not decode
    std::int64_t bytes = 0;
};

// Guards `entries` and `totalBytes`. Entries run from least to most recently used.
std::mutex lock;
std::vector<Entry> entries;
std::int64_t totalBytes = 0;

// A portrait is refused when decoding it whole could take more memory than the whole cache may
// hold, from its header and again once decoded. Files within the bound decode in moments, while a
// small compressed file claiming a giant size would keep the render thread busy for seconds.
std::optional<QImage> decode(const Blob& data) {
    auto image = StoredPng::read(data, std::numeric_limits<int>::max(), maxBytes);
    if (!image) return std::nullopt;
    const int longSide = std::max(image->width(), image->height());
    if (longSide > maxPixelSize) {
        const double scale = static_cast<double>(maxPixelSize) / longSide;
        *image = image->scaled(std::max(1, static_cast<int>(std::lround(image->width() * scale))),
                               std::max(1, static_cast<int>(std::lround(image->height() * scale))),
                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image->convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

std::optional<QImage> image(const std::optional<Blob>& data) {
    if (!data || data->empty()) return std::nullopt;
    const std::lock_guard guard(lock);
    const auto hit =
        std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.key == *data; });
    if (hit != entries.end()) {
        std::rotate(hit, hit + 1, entries.end());
        return entries.back().image;
    }

    auto decoded = decode(*data);
    const std::int64_t cost = static_cast<std::int64_t>(data->size()) +
                              (decoded ? static_cast<std::int64_t>(decoded->sizeInBytes()) : 0);
    if (cost <= maxBytes) {
        while (!entries.empty() && (entries.size() >= maxEntries || totalBytes + cost > maxBytes)) {
            totalBytes -= entries.front().bytes;
            entries.erase(entries.begin());
        }
        entries.push_back(Entry{*data, decoded, cost});
        totalBytes += cost;
    }
    return decoded;
}

std::size_t count() {
    const std::lock_guard guard(lock);
    return entries.size();
}

std::int64_t bytes() {
    const std::lock_guard guard(lock);
    return totalBytes;
}

bool contains(const Blob& data) {
    const std::lock_guard guard(lock);
    return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.key == data; });
}

void removeAll() {
    const std::lock_guard guard(lock);
    entries.clear();
    totalBytes = 0;
}

} // namespace NamePortraitCache

} // namespace zb
