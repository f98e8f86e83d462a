#include "repair/RecycledFrames.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zb::GroundKey {

namespace {

// Enough for the layers in flight of the preview and of an export composing on several
// threads; beyond that, buffers are freed.
constexpr std::size_t keptBuffers = 8;

// Buffers nobody holds, newest last, for the next layer that fits one; beyond `keptBuffers`
// the oldest is freed. The shelves outlive images freed at exit.
template <class Item> struct Shelf {
    std::mutex lock; // guards items
    std::vector<Item> items;

    void put(Item item) {
        const std::lock_guard hold(lock);
        if (items.size() >= keptBuffers) items.erase(items.begin());
        items.push_back(std::move(item));
    }

    // The newest item `fits` accepts, taken off the shelf; an empty item when none does.
    template <class Fits> Item take(Fits fits) {
        const std::lock_guard hold(lock);
        for (auto it = items.rbegin(); it != items.rend(); ++it)
            if (fits(*it)) {
                Item item = std::move(*it);
                items.erase(std::next(it).base());
                return item;
            }
        return {};
    }
};

using FreeBuffer = std::pair<std::size_t, std::unique_ptr<std::uint32_t[]>>;

Shelf<FreeBuffer>& freeBuffers() {
    static auto* shelf = new Shelf<FreeBuffer>;
    return *shelf;
}

struct Lent {
    std::size_t pixels;
    std::uint32_t* data;
};

void giveBack(void* info) {
    std::unique_ptr<Lent> lent(static_cast<Lent*>(info));
    freeBuffers().put({lent->pixels, std::unique_ptr<std::uint32_t[]>(lent->data)});
}

} // namespace

QImage recycledFrame(QSize size) {
    if (size.isEmpty()) return QImage(size, QImage::Format_ARGB32_Premultiplied);
    const auto pixels = std::size_t(size.width()) * std::size_t(size.height());
    auto data = freeBuffers().take([&](const FreeBuffer& b) { return b.first == pixels; }).second;
    if (!data) data.reset(new std::uint32_t[pixels]);
    auto* lent = new Lent{pixels, data.get()};
    QImage image(reinterpret_cast<uchar*>(data.release()), size.width(), size.height(), size.width() * 4,
                 QImage::Format_ARGB32_Premultiplied, giveBack, lent);
    return image;
}

struct SparseLayer::Buffer {
    std::size_t pixels = 0;
    std::unique_ptr<std::uint32_t[]> data;
    // Where the last layer on it was not 0; none for a fresh buffer.
    std::optional<RowRuns> written;
};

namespace {

Shelf<std::unique_ptr<SparseLayer::Buffer>>& sparseBuffers() {
    static auto* shelf = new Shelf<std::unique_ptr<SparseLayer::Buffer>>;
    return *shelf;
}

void giveBackSparse(void* info) {
    sparseBuffers().put(std::unique_ptr<SparseLayer::Buffer>(static_cast<SparseLayer::Buffer*>(info)));
}

} // namespace

SparseLayer::SparseLayer(QSize size) : size_(size) {
    const auto pixels = std::size_t(std::max(size.width(), 0)) * std::size_t(std::max(size.height(), 0));
    buffer_ = sparseBuffers().take([&](const std::unique_ptr<Buffer>& b) {
        return b->pixels == pixels && b->written && b->written->width == size.width() &&
               b->written->height() == size.height();
    });
    if (!buffer_) {
        buffer_ = std::make_unique<Buffer>();
        buffer_->pixels = pixels;
        buffer_->data.reset(new std::uint32_t[std::max<std::size_t>(pixels, 1)]);
    }
}

SparseLayer::~SparseLayer() = default;

QRgb* SparseLayer::row(int y) const {
    return buffer_->data.get() + std::size_t(y) * std::size_t(size_.width());
}

const RowRuns* SparseLayer::stale() const {
    return buffer_->written ? &*buffer_->written : nullptr;
}

QImage SparseLayer::finish(const RowRuns& written) {
    if (size_.isEmpty()) return QImage(size_, QImage::Format_ARGB32_Premultiplied);
    buffer_->written = written;
    const auto* bits = reinterpret_cast<const uchar*>(buffer_->data.get());
    Buffer* lent = buffer_.release();
    return QImage(bits, size_.width(), size_.height(), size_.width() * 4, QImage::Format_ARGB32_Premultiplied,
                  giveBackSparse, lent);
}

} // namespace zb::GroundKey
