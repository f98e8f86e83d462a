// One lock guards the whole cache: lookups are a pointer compare in the common case, while
// decoding and scaling (tens of milliseconds) run outside it. Two threads missing on the same
// picture at once may both decode it; the first to finish stays.
//
// Entries are found by the address of the bytes first: every copy of a project shares one
// buffer per picture, so a frame finds its picture without reading the bytes. A buffer seen for
// the first time is hashed once and compared by content, so the same picture loaded twice (two
// copies of one image, a project opened again) is still one entry. An entry keeps the buffers it
// was found under alive, so an address can never be reused for other bytes while it is known.

#include "materials/PictureCache.h"

#include "render/ImageReadLimit.h"
#include "repair/StoredPng.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zb::PictureCache {

namespace {

constexpr std::int64_t kBudget = 67'108'864; // 64 MiB: one 4,096-pixel square picture
constexpr int kDrawnLongestSide = 4096;
// Enough for a picture of 4,096 pixels a side at 8 bytes a pixel (16-bit PNG).
constexpr int kDecodeLimitMegabytes = 129;
// A kept copy is used while it is at most this much larger than the size drawn; a new copy made
// while the drawn size changes gets this much room, so a zoom does not rescale every frame.
constexpr double kCopySlack = 1.09;
constexpr std::size_t kCopiesPerPicture = 2;
constexpr std::size_t kAliasesPerPicture = 8;
// Refused pictures cost no pixels but hold their bytes; this bounds how many are remembered.
constexpr std::size_t kMaxEntries = 256;

struct Copy {
    QRect crop;
    QImage image;
    std::uint64_t used = 0;
    double turn = 0; // degrees a turned copy is turned by
    QSize drawn;     // a turned copy: the size it was scaled to before turning
    std::vector<RowSpan> rows; // a turned copy: where each row is not transparent
    bool framed = false;       // scaled to `drawn` inside a one-pixel transparent frame
};

struct Entry {
    Blob png;
    std::size_t hash = 0;
    QSize size;            // the picture's own
    QImage image;          // null when refused; the whole picture, or reduced (see drawable())
    bool reducible = true; // not reduced yet, nor decoded again after a reduction
    std::vector<Copy> copies;
    std::vector<Blob> aliases;
    std::uint64_t used = 0;

    std::int64_t cost() const {
        std::int64_t total = image.sizeInBytes();
        for (const Copy& copy : copies)
            total += copy.image.sizeInBytes();
        return total;
    }
};

// Guarded by `lock`.
std::mutex lock;
std::list<std::shared_ptr<Entry>> entries;
std::unordered_map<const void*, std::shared_ptr<Entry>> byAddress;
std::uint64_t tick = 0;
std::int64_t total = 0;
std::int64_t decodes = 0;

const void* addressOf(const Blob& png) {
    return png.bytes().data();
}

std::size_t contentHash(const Blob& png) {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

// Drops entries, least recently used first, until the budget holds; `keep` stays.
void evict(const Entry* keep) {
    while (total > kBudget || entries.size() > kMaxEntries) {
        auto oldest = entries.end();
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (it->get() != keep && (oldest == entries.end() || (*it)->used < (*oldest)->used)) oldest = it;
        if (oldest == entries.end()) {
            // Only `keep` is left: its copies go before the picture itself.
            for (const auto& e : entries)
                if (e.get() == keep && !e->copies.empty()) {
                    total -= e->copies.front().image.sizeInBytes();
                    e->copies.erase(e->copies.begin());
                }
            return;
        }
        total -= (*oldest)->cost();
        for (const Blob& alias : (*oldest)->aliases)
            byAddress.erase(addressOf(alias));
        entries.erase(oldest);
    }
}

// Keeps `copy` with its picture, in place of the least recently used one when the picture has
// its share, unless the entry was dropped meanwhile.
void keepCopy(const std::shared_ptr<Entry>& e, Copy copy) {
    const std::lock_guard guard(lock);
    if (std::ranges::find(entries, e) == entries.end()) return;
    if (e->copies.size() >= kCopiesPerPicture) {
        const auto oldest = std::ranges::min_element(e->copies, {}, &Copy::used);
        total -= oldest->image.sizeInBytes();
        e->copies.erase(oldest);
    }
    copy.used = ++tick;
    total += copy.image.sizeInBytes();
    e->copies.push_back(std::move(copy));
    evict(e.get());
}

// Under the lock: the entry for bytes whose content hash is known.
std::shared_ptr<Entry> byContent(const Blob& png, std::size_t hash) {
    for (const auto& e : entries)
        if (e->hash == hash && e->png == png) return e;
    return nullptr;
}

void remember(const std::shared_ptr<Entry>& e, const Blob& png) {
    if (byAddress.contains(addressOf(png))) return;
    if (e->aliases.size() >= kAliasesPerPicture) {
        byAddress.erase(addressOf(e->aliases.front()));
        e->aliases.erase(e->aliases.begin());
    }
    e->aliases.push_back(png);
    byAddress[addressOf(png)] = e;
}

// The picture decoded, or a null image when the header claims more than 4,096 pixels a side;
// none when the bytes are no picture.
std::optional<QImage> decode(const Blob& png) {
    const auto size = StoredPng::storedSize(png); // from the header; no pixel read yet
    if (!size || size->isEmpty()) return std::nullopt;
    if (size->width() > kDrawnLongestSide || size->height() > kDrawnLongestSide) return QImage();
    const auto image = withImageAllocationLimit(kDecodeLimitMegabytes, [&] {
        return StoredPng::read(png, kDrawnLongestSide, std::numeric_limits<qint64>::max());
    });
    if (!image) return std::nullopt;
    // Opaque pictures stay opaque: drawing them is a copy, not a blend.
    const QImage::Format format =
        image->hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    return image->convertToFormat(format);
}

// The entry for the bytes, decoding them on a miss. None for bytes that are no picture.
std::shared_ptr<Entry> entryFor(const Blob& png) {
    {
        const std::lock_guard guard(lock);
        if (const auto it = byAddress.find(addressOf(png)); it != byAddress.end()) {
            it->second->used = ++tick;
            return it->second;
        }
    }
    const std::size_t hash = contentHash(png);
    {
        const std::lock_guard guard(lock);
        if (auto e = byContent(png, hash)) {
            e->used = ++tick;
            remember(e, png);
            return e;
        }
    }
    std::optional<QImage> image = decode(png);
    const std::lock_guard guard(lock);
    ++decodes;
    if (!image) return nullptr;          // not remembered: tried again on the next frame
    if (auto e = byContent(png, hash)) { // another thread was quicker
        remember(e, png);
        return e;
    }
    auto e = std::make_shared<Entry>();
    e->png = png;
    e->hash = hash;
    e->size = image->size();
    e->image = std::move(*image);
    e->used = ++tick;
    entries.push_back(e);
    remember(e, png);
    total += e->cost();
    evict(e.get());
    return e;
}

// Where each row of a premultiplied picture has any alpha: the corners a turn leaves around the
// picture are skipped when it is drawn.
std::vector<RowSpan> opaqueRows(const QImage& image) {
    std::vector<RowSpan> rows(std::size_t(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int first = 0;
        int end = image.width();
        while (first < end && qAlpha(row[first]) == 0)
            ++first;
        while (end > first && qAlpha(row[end - 1]) == 0)
            --end;
        rows[std::size_t(y)] = {first, end};
    }
    return rows;
}

// The part `crop` of `image`, shared rather than copied when it is the whole picture: scaling
// reads it without changing it.
QImage part(const QImage& image, QRect crop) {
    return crop == image.rect() ? image : image.copy(crop);
}

QSize copySize(QSize crop, QSizeF device, double slack) {
    const double k = std::min(
        1.0, std::max(device.width() * slack / crop.width(), device.height() * slack / crop.height()));
    return {std::max(1, int(std::ceil(crop.width() * k))), std::max(1, int(std::ceil(crop.height() * k)))};
}

bool fits(const QImage& copy, QSizeF device) {
    return copy.width() + 0.5 >= device.width() && copy.height() + 0.5 >= device.height() &&
           copy.width() <= device.width() * kCopySlack + 1 &&
           copy.height() <= device.height() * kCopySlack + 1;
}

bool servedBy(QSize picture, QSizeF drawn) {
    return drawn.width() <= picture.width() + 0.5 && drawn.height() <= picture.height() + 0.5;
}

// Replaces the entry's picture, under the lock; false when it is no longer in the cache.
bool replacePicture(const std::shared_ptr<Entry>& e, QImage image) {
    if (std::ranges::find(entries, e) == entries.end()) return false;
    total += image.sizeInBytes() - e->image.sizeInBytes();
    e->image = std::move(image);
    evict(e.get());
    return true;
}

// The picture to draw the part `crop` of at `drawn` pixels from: the entry's own, reduced first
// to `reduction` (the size the caller draws at `largest`, see drawable()) where it may be, or
// decoded whole again where its reduction does not serve. Null when the bytes no longer decode.
QImage pictureFor(const std::shared_ptr<Entry>& e, QRect crop, QSizeF drawn, QSize reduction) {
    QImage picture;
    bool reducible = false;
    {
        const std::lock_guard guard(lock);
        picture = e->image;
        reducible = e->reducible;
    }
    const bool whole = crop == QRect(QPoint(), e->size);
    if (picture.size() != e->size) {
        if (whole && servedBy(picture.size(), drawn)) return picture;
        std::optional<QImage> decoded = decode(e->png);
        const std::lock_guard guard(lock);
        ++decodes;
        if (!decoded || decoded->size() != e->size) return {};
        e->reducible = false;
        if (e->image.size() != e->size) replacePicture(e, *decoded);
        return *decoded;
    }
    if (!reducible || !whole || reduction.isEmpty() || reduction.width() >= e->size.width() ||
        reduction.height() >= e->size.height() || !servedBy(reduction, drawn))
        return picture;
    QImage smaller = picture.scaled(reduction, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const std::lock_guard guard(lock);
    if (!e->reducible || e->image.cacheKey() != picture.cacheKey()) return picture;
    e->reducible = false;
    replacePicture(e, smaller);
    return smaller;
}

bool valid(QSizeF size) {
    return size.width() > 0 && size.height() > 0 && size.width() <= kDrawnLongestSide &&
           size.height() <= kDrawnLongestSide;
}

// The part `crop` (pixels of the whole picture) of `picture`, which is whole or a reduction of
// the whole picture drawn whole.
QImage partOf(const QImage& picture, QSize whole, QRect crop) {
    return picture.size() == whole ? part(picture, crop) : picture;
}

} // namespace

std::optional<QSize> pictureSize(const Blob& png) {
    const auto e = entryFor(png);
    if (!e || e->size.isEmpty()) return std::nullopt;
    return e->size;
}

std::optional<Drawable> drawable(const Blob& png, QRect crop, QSizeF deviceSize, QSizeF largest) {
    const auto e = entryFor(png);
    if (!e || e->size.isEmpty()) return std::nullopt;
    crop &= QRect(QPoint(), e->size);
    if (crop.isEmpty()) return std::nullopt;
    // Drawn at its own size or larger, the part is drawn as it is: cut out, so that smoothing
    // at its edges does not pull in pixels cropped away.
    const bool enlarged = !(deviceSize.width() < crop.width()) || !(deviceSize.height() < crop.height()) ||
                          !(deviceSize.width() >= 1) || !(deviceSize.height() >= 1);
    if (enlarged && crop == QRect(QPoint(), e->size)) {
        const QImage picture = pictureFor(e, crop, deviceSize, {});
        if (picture.isNull()) return std::nullopt;
        return Drawable{picture, QRectF(picture.rect())};
    }
    const auto usable = [&](const Copy& copy) {
        return copy.crop == crop && copy.turn == 0 && !copy.framed &&
               (enlarged ? copy.image.size() == crop.size() : fits(copy.image, deviceSize));
    };
    bool changing = false;
    {
        const std::lock_guard guard(lock);
        for (Copy& copy : e->copies)
            if (usable(copy)) {
                copy.used = ++tick;
                return Drawable{copy.image, QRectF(copy.image.rect())};
            }
        changing = std::ranges::any_of(
            e->copies, [&](const Copy& c) { return c.crop == crop && c.turn == 0 && !c.framed; });
    }
    // First drawn at this size: exactly that size, so an unturned picture is copied pixel for
    // pixel. Drawn at a size that keeps changing: with room, so the copy serves several frames.
    // Reduced to the copy the largest drawing would make.
    const QImage picture =
        pictureFor(e, crop, deviceSize, valid(largest) ? copySize(e->size, largest, 1.0) : QSize());
    if (picture.isNull()) return std::nullopt;
    QImage scaled = partOf(picture, e->size, crop);
    if (!enlarged) {
        QSize size = copySize(crop.size(), deviceSize, changing ? kCopySlack : 1.0);
        // Room is never made by enlarging a reduction.
        if (picture.size() != e->size) size = size.boundedTo(picture.size());
        scaled = scaled.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    keepCopy(e, {crop, scaled});
    return Drawable{scaled, QRectF(scaled.rect())};
}

std::optional<Drawable> turned(const Blob& png, QRect crop, QSizeF deviceSize, double degrees,
                               QSizeF largest) {
    const auto e = entryFor(png);
    if (!e || e->size.isEmpty()) return std::nullopt;
    crop &= QRect(QPoint(), e->size);
    const QSize size(int(std::lround(deviceSize.width())), int(std::lround(deviceSize.height())));
    if (crop.isEmpty() || size.width() < 1 || size.height() < 1) return std::nullopt;
    if (size.width() > kDrawnLongestSide || size.height() > kDrawnLongestSide) return std::nullopt;
    {
        const std::lock_guard guard(lock);
        for (Copy& copy : e->copies)
            if (copy.crop == crop && copy.turn == degrees && copy.drawn == size) {
                copy.used = ++tick;
                return Drawable{copy.image, QRectF(copy.image.rect()), copy.rows};
            }
    }
    // Reduced to the size the largest drawing turns, so that one is made from it unfiltered.
    const QImage picture = pictureFor(
        e, crop, QSizeF(size),
        valid(largest) ? QSize(int(std::lround(largest.width())), int(std::lround(largest.height())))
                       : QSize());
    if (picture.isNull()) return std::nullopt;
    QImage image =
        partOf(picture, e->size, crop).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                .transformed(QTransform().rotate(degrees), Qt::SmoothTransformation);
    std::vector<RowSpan> rows = opaqueRows(image);
    keepCopy(e, {crop, image, 0, degrees, size, rows});
    return Drawable{image, QRectF(image.rect()), std::move(rows)};
}

std::optional<Drawable> framed(const Blob& png, QRect crop, QSizeF largest) {
    const auto e = entryFor(png);
    if (!e || e->size.isEmpty()) return std::nullopt;
    crop &= QRect(QPoint(), e->size);
    const QSize size(int(std::lround(largest.width())), int(std::lround(largest.height())));
    if (crop.isEmpty() || size.width() < 1 || size.height() < 1) return std::nullopt;
    if (size.width() > kDrawnLongestSide || size.height() > kDrawnLongestSide) return std::nullopt;
    const QRectF inside(1, 1, size.width(), size.height());
    {
        const std::lock_guard guard(lock);
        for (Copy& copy : e->copies)
            if (copy.framed && copy.crop == crop && copy.drawn == size) {
                copy.used = ++tick;
                return Drawable{copy.image, inside};
            }
    }
    const QImage picture = pictureFor(e, crop, QSizeF(size), size);
    if (picture.isNull()) return std::nullopt;
    QImage part = partOf(picture, e->size, crop);
    if (part.size() != size) part = part.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage image(size + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return std::nullopt;
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QPoint(1, 1), part);
    }
    keepCopy(e, {crop, image, 0, 0, size, {}, true});
    return Drawable{image, inside};
}

std::int64_t decodeCount() {
    const std::lock_guard guard(lock);
    return decodes;
}

std::int64_t cost() {
    const std::lock_guard guard(lock);
    return total;
}

void clear() {
    const std::lock_guard guard(lock);
    entries.clear();
    byAddress.clear();
    total = 0;
}

} // namespace zb::PictureCache
