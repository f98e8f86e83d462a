#include "repair/PlayerGroundRepair.h"

#include "model/Graphic.h"
#include "repair/RepairPatchCache.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// One process-wide cache of ground patches, shared by the preview, the export and the transition
// renderer. Its lock is held while a missing patch is made, so a second caller asking for the
// same patch waits and then finds it instead of searching for donors again; at most one patch
// is made at a time in the process. Entries hold the base frame and the cut-out they were made
// from, so the image identities in a key cannot pass to other images while the entry lives, and
// the byte budget counts those images too.

namespace zb::PlayerGroundRepair {

namespace {

constexpr std::size_t kMostRectangles = 256;

using RectangleKey = std::array<double, 4>;

struct Key {
    std::string sourceID;
    qint64 base = 0;
    qint64 sprite = 0;
    RectangleKey source{};
    std::vector<double> donor;
    std::vector<double> ground;
    std::vector<RectangleKey> exclusions;
    std::vector<RectangleKey> preserving;
    std::vector<qint64> preservedCutouts;
    bool operator==(const Key&) const = default;
};

// The entry holds the images of its key, so their identities cannot pass to other images while
// it lives.
struct Entry {
    QImage base;
    QImage sprite;
    std::vector<QImage> preservedCutouts;
    std::optional<Patch> patch;
};

RepairPatchCache<Key, Entry>& cache() {
    static RepairPatchCache<Key, Entry> instance; // made once, safely against concurrent first use
    return instance;
}

std::int64_t bytesOf(const QImage& image) {
    return std::int64_t(image.bytesPerLine()) * image.height();
}

bool unit(double v) {
    return std::isfinite(v) && v >= 0 && v <= 1;
}

bool validRectangles(const std::vector<QRectF>& rects) {
    return rects.size() <= kMostRectangles && std::all_of(rects.begin(), rects.end(), [](const QRectF& r) {
               return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) &&
                      std::isfinite(r.height()) && std::isfinite(r.right()) && std::isfinite(r.bottom()) &&
                      r.width() >= 0 && r.height() >= 0;
           });
}

std::vector<RectangleKey> keysOf(const std::vector<QRectF>& rects) {
    std::vector<RectangleKey> keys;
    keys.reserve(rects.size());
    for (const QRectF& r : rects)
        keys.push_back({r.x(), r.y(), r.width(), r.height()});
    return keys;
}

} // namespace

std::optional<Patch> cached(const QImage& base, const QImage& sprite, const Graphic& graphic,
                            const std::vector<QRectF>& excluding, const std::string& cacheID,
                            const std::vector<QRectF>* preserving,
                            const std::vector<QImage>& preservedCutouts) {
    if (!supportsGroundRepair(graphic.kind) || graphic.eraseOriginal != true) return std::nullopt;
    if (graphic.points.size() < 2) return std::nullopt;
    const Point p0 = graphic.points[0], p1 = graphic.points[1];
    if (!unit(p0.x) || !unit(p0.y) || !unit(p1.x) || !unit(p1.y)) return std::nullopt;
    const std::vector<QRectF>& preserved = preserving ? *preserving : excluding;
    const std::vector<QImage> cutouts = preserving ? preservedCutouts : std::vector<QImage>{};
    if (cutouts.size() > preserved.size()) return std::nullopt;
    if (!validRectangles(excluding) || !validRectangles(preserved)) return std::nullopt;
    if (graphic.repairSource && (!unit(graphic.repairSource->x) || !unit(graphic.repairSource->y)))
        return std::nullopt;
    if (graphic.groundRGB && (graphic.groundRGB->size() != 3 ||
                              !std::all_of(graphic.groundRGB->begin(), graphic.groundRGB->end(), unit)))
        return std::nullopt;
    const QRectF source(std::min(p0.x, p1.x) * 1280, std::min(p0.y, p1.y) * 720, std::abs(p1.x - p0.x) * 1280,
                        std::abs(p1.y - p0.y) * 720);
    if (!(source.width() > 0) || !(source.height() > 0)) return std::nullopt;

    Key key{cacheID,
            base.cacheKey(),
            sprite.cacheKey(),
            {source.x(), source.y(), source.width(), source.height()},
            graphic.repairSource ? std::vector<double>{graphic.repairSource->x, graphic.repairSource->y}
                                 : std::vector<double>{},
            graphic.groundRGB ? std::vector<double>(graphic.groundRGB->begin(), graphic.groundRGB->end())
                              : std::vector<double>{},
            keysOf(excluding),
            keysOf(preserved),
            {}};
    for (const QImage& cutout : cutouts)
        key.preservedCutouts.push_back(cutout.cacheKey());

    const auto entry = cache().get(key, [&]() -> std::optional<std::pair<Entry, std::int64_t>> {
        std::optional<std::array<double, 3>> ground;
        if (graphic.groundRGB)
            ground = std::array<double, 3>{(*graphic.groundRGB)[0], (*graphic.groundRGB)[1],
                                           (*graphic.groundRGB)[2]};
        Entry made{base, sprite, cutouts,
                   make(base, sprite, source, graphic.repairSource, ground, excluding, preserved, cutouts)};
        std::int64_t cost = bytesOf(base) + bytesOf(sprite) +
                                  (made.patch ? bytesOf(made.patch->image) + bytesOf(made.patch->mask) : 0);
        for (const QImage& cutout : cutouts)
            cost += bytesOf(cutout);
        return std::pair{std::move(made), cost};
    });
    return entry ? entry->patch : std::nullopt;
}

} // namespace zb::PlayerGroundRepair
