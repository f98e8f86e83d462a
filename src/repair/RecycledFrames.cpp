#include "repair/RecycledFrames.h"

#include <cstdint>
#include <memory>
#include <mutex>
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

} // namespace zb::GroundKey
