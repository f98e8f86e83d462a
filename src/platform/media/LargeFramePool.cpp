#include "platform/media/LargeFramePool.h"

#include "platform/memory/LargePages.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <cstdint>
#include <new>

namespace zb::media {

namespace {

// Rows and planes start on this boundary, as the widest vector loads of the codecs want; each
// plane has this much and 16 bytes more behind it, for loads that read past the last pixel.
constexpr int kAlign = 64;
constexpr std::size_t kHugePage = std::size_t(2) << 20;

std::size_t aligned(std::size_t n, std::size_t to) {
    return (n + to - 1) / to * to;
}

// What a picture handed out needs to find its way back: the shelf, and the bytes it maps.
struct Lease {
    std::shared_ptr<LargeFramePool::Shelf> shelf;
    std::size_t bytes;
};

void letGo(void* opaque, std::uint8_t* data) {
    const std::unique_ptr<Lease> lease(static_cast<Lease*>(opaque));
    {
        LargeFramePool::Shelf& shelf = *lease->shelf;
        std::lock_guard guard(shelf.lock);
        if (!shelf.closed && lease->bytes == shelf.bytes) {
            try {
                shelf.idle.push_back(data);
                return;
            } catch (const std::bad_alloc&) {
            }
        }
        shelf.mapped -= lease->bytes;
    }
    LargePages::release(data, lease->bytes);
}

// Unmaps the pictures on the shelf. Its lock held.
void unmapIdle(LargeFramePool::Shelf& shelf) {
    for (std::uint8_t* data : shelf.idle)
        LargePages::release(data, shelf.bytes);
    shelf.mapped -= shelf.idle.size() * shelf.bytes;
    shelf.idle.clear();
}

} // namespace

LargeFramePool::LargeFramePool(Pages pages) : pages_(pages) {}

LargeFramePool::~LargeFramePool() {
    // Pictures still held elsewhere keep their memory until they are let go.
    std::lock_guard guard(shelf_->lock);
    shelf_->closed = true;
    unmapIdle(*shelf_);
}

void LargeFramePool::releaseIdle() {
    std::lock_guard guard(shelf_->lock);
    unmapIdle(*shelf_);
}

std::size_t LargeFramePool::mappedBytes() const {
    std::lock_guard guard(shelf_->lock);
    return shelf_->mapped;
}

void LargeFramePool::install(AVCodecContext& codec, LargeFramePool& pool) {
    if (!codec.codec || !(codec.codec->capabilities & AV_CODEC_CAP_DR1) ||
        codec.codec_type != AVMEDIA_TYPE_VIDEO)
        return;
    codec.opaque = &pool;
    codec.get_buffer2 = picture;
}

bool LargeFramePool::layOut(const AVCodecContext& codec, const AVFrame& frame) {
    if (format_ >= 0 && frame.format == format_ && frame.width == width_ && frame.height == height_)
        return true;
    const auto format = AVPixelFormat(frame.format);
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    if (!d || (d->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM)) ||
        frame.width <= 0 || frame.height <= 0)
        return false;
    // The codec's own padding of the picture (whole macroblocks and the rows its filters read),
    // then rows widened until every plane's rows start on the boundary.
    int w = frame.width, h = frame.height;
    int strideAlign[AV_NUM_DATA_POINTERS];
    avcodec_align_dimensions2(const_cast<AVCodecContext*>(&codec), &w, &h, strideAlign);
    int linesize[4];
    for (int tries = 0;; ++tries) {
        if (tries > 16 || av_image_fill_linesizes(linesize, format, w) < 0) return false;
        bool unaligned = false;
        for (int i = 0; i < 4; ++i)
            unaligned |= linesize[i] % kAlign != 0;
        if (!unaligned) break;
        w += w & ~(w - 1);
    }
    const ptrdiff_t strides[4] = {linesize[0], linesize[1], linesize[2], linesize[3]};
    std::size_t sizes[4];
    if (av_image_fill_plane_sizes(sizes, format, h, strides) < 0) return false;
    std::size_t total = 0;
    int planes = 0;
    for (int i = 0; i < 4 && sizes[i] > 0; ++i, ++planes) {
        offset_[i] = total;
        total = aligned(total + sizes[i] + 16 + kAlign, kAlign);
    }
    {
        // Pictures of the old layout are unmapped, now or when let go.
        std::lock_guard guard(shelf_->lock);
        unmapIdle(*shelf_);
        // A whole number of large pages, or the tail of a picture in small pages would take most
        // of the faults again.
        shelf_->bytes = pages_ == Pages::whole ? aligned(total, kHugePage) : total;
    }
    size_ = total;
    for (int i = 0; i < 4; ++i)
        linesize_[i] = i < planes ? linesize[i] : 0;
    planes_ = planes;
    format_ = frame.format;
    width_ = frame.width;
    height_ = frame.height;
    return true;
}

AVBufferRef* LargeFramePool::take() {
    std::uint8_t* data = nullptr;
    std::size_t bytes = 0;
    {
        std::lock_guard guard(shelf_->lock);
        bytes = shelf_->bytes;
        if (!shelf_->idle.empty()) {
            data = shelf_->idle.back();
            shelf_->idle.pop_back();
        }
    }
    try {
        if (!data) {
            data = static_cast<std::uint8_t*>(LargePages::allocate(bytes));
            std::lock_guard guard(shelf_->lock);
            shelf_->mapped += bytes;
        }
        auto lease = std::make_unique<Lease>(Lease{shelf_, bytes});
        AVBufferRef* buffer = av_buffer_create(data, size_, letGo, lease.get(), 0);
        if (!buffer) throw std::bad_alloc();
        lease.release();
        return buffer;
    } catch (const std::bad_alloc&) {
        if (data) {
            std::lock_guard guard(shelf_->lock);
            shelf_->mapped -= bytes;
            LargePages::release(data, bytes);
        }
        return nullptr;
    }
}

int LargeFramePool::picture(AVCodecContext* codec, AVFrame* frame, int flags) {
    auto* self = static_cast<LargeFramePool*>(codec->opaque);
    {
        std::lock_guard guard(self->lock_);
        if (self->layOut(*codec, *frame)) {
            frame->buf[0] = self->take();
            if (!frame->buf[0]) return AVERROR(ENOMEM);
            for (int i = 0; i < self->planes_; ++i) {
                frame->data[i] = frame->buf[0]->data + self->offset_[i];
                frame->linesize[i] = self->linesize_[i];
            }
            frame->extended_data = frame->data;
            return 0;
        }
    }
    return avcodec_default_get_buffer2(codec, frame, flags);
}

} // namespace zb::media
