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

struct FreeBuffers {
    std::mutex lock; // guards buffers
    std::vector<std::pair<std::size_t, std::unique_ptr<std::uint32_t[]>>> buffers;
};

FreeBuffers& freeBuffers() {
    static FreeBuffers* pool = new FreeBuffers; // outlives images freed at exit
    return *pool;
}

struct Lent {
    std::size_t pixels;
    std::uint32_t* data;
};

void giveBack(void* info) {
    std::unique_ptr<Lent> lent(static_cast<Lent*>(info));
    std::unique_ptr<std::uint32_t[]> data(lent->data);
    FreeBuffers& pool = freeBuffers();
    const std::lock_guard hold(pool.lock);
    if (pool.buffers.size() >= keptBuffers) pool.buffers.erase(pool.buffers.begin());
    pool.buffers.emplace_back(lent->pixels, std::move(data));
}

std::unique_ptr<std::uint32_t[]> take(std::size_t pixels) {
    FreeBuffers& pool = freeBuffers();
    const std::lock_guard hold(pool.lock);
    for (auto it = pool.buffers.rbegin(); it != pool.buffers.rend(); ++it)
        if (it->first == pixels) {
            auto data = std::move(it->second);
            pool.buffers.erase(std::next(it).base());
            return data;
        }
    return nullptr;
}

} // namespace

QImage recycledFrame(QSize size) {
    if (size.isEmpty()) return QImage(size, QImage::Format_ARGB32_Premultiplied);
    const auto pixels = std::size_t(size.width()) * std::size_t(size.height());
    auto data = take(pixels);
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

struct SparseBuffers {
    std::mutex lock; // guards buffers
    std::vector<std::unique_ptr<SparseLayer::Buffer>> buffers;
};

SparseBuffers& sparseBuffers() {
    static SparseBuffers* pool = new SparseBuffers; // outlives layers freed at exit
    return *pool;
}

void giveBackSparse(void* info) {
    std::unique_ptr<SparseLayer::Buffer> buffer(static_cast<SparseLayer::Buffer*>(info));
    SparseBuffers& pool = sparseBuffers();
    const std::lock_guard hold(pool.lock);
    if (pool.buffers.size() >= keptBuffers) pool.buffers.erase(pool.buffers.begin());
    pool.buffers.push_back(std::move(buffer));
}

} // namespace

SparseLayer::SparseLayer(QSize size) : size_(size) {
    const auto pixels = std::size_t(std::max(size.width(), 0)) * std::size_t(std::max(size.height(), 0));
    {
        SparseBuffers& pool = sparseBuffers();
        const std::lock_guard hold(pool.lock);
        for (auto it = pool.buffers.rbegin(); it != pool.buffers.rend(); ++it)
            if ((*it)->pixels == pixels && (*it)->written && (*it)->written->width == size.width() &&
                (*it)->written->height() == size.height()) {
                buffer_ = std::move(*it);
                pool.buffers.erase(std::next(it).base());
                break;
            }
    }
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
