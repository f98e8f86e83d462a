#pragma once

// Decoded pictures in pages of the pool's own, for decoders whose pictures the codec's own pool
// would handle badly. That pool clears every picture it adds and fills it a small page at a time,
// which on a fresh decoder cost about as much as decoding the first frames (analysis opens a
// decoder for one run and reads it through); and it keeps every picture it ever made until the
// codec closes, so a reader that held many of them for a while (the pictures forward playback
// keeps for turning back) could never give their memory back without closing the decoder.
// Pictures here are uncleared (a decoder writes every pixel it shows) and mapped on 2 MB
// boundaries (platform/memory/LargePages.h); pictures let go wait on the pool's shelf for the
// codec's next request, until `releaseIdle` gives them back to the system.

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace zb::media {

class LargeFramePool {
  public:
    // How much a picture maps: whole 2 MB pages (a fault per 2 MB where the kernel allows huge
    // pages: for a reader that runs through once, whose pool fills while it starts), or only the
    // small pages it needs (for a reader whose pool fills seldom and whose pictures are counted
    // by their bytes).
    enum class Pages { whole, fitted };

    explicit LargeFramePool(Pages pages = Pages::whole);
    ~LargeFramePool();
    LargeFramePool(const LargeFramePool&) = delete;
    LargeFramePool& operator=(const LargeFramePool&) = delete;

    // Makes `codec` (not opened yet) take its pictures from `pool`, which must outlive it.
    // Formats the pool does not lay out (hardware, palettes, codecs that do not take buffers
    // from outside) keep the codec's own buffers.
    static void install(AVCodecContext& codec, LargeFramePool& pool);

    // Gives the memory of the pictures nobody holds back to the system. Those still held (the
    // codec's references, pictures a reader keeps) go back to the shelf when let go, as before.
    void releaseIdle();

    // Bytes of every picture mapped now, on the shelf or held (for tests).
    std::size_t mappedBytes() const;

    // Pictures shelved or held, and where the pictures let go wait. Shared with every picture
    // handed out, so one let go after the pool is gone is unmapped then.
    struct Shelf {
        std::mutex lock;
        std::size_t bytes = 0;           // mapped per picture of the current layout
        std::vector<std::uint8_t*> idle; // pictures of `bytes` nobody holds
        bool closed = false;             // the pool is gone: pictures let go are unmapped
        std::size_t mapped = 0;          // bytes of every picture mapped, shelved or held
    };

  private:
    static int picture(AVCodecContext* codec, AVFrame* frame, int flags);
    bool layOut(const AVCodecContext& codec, const AVFrame& frame);
    AVBufferRef* take();

    const Pages pages_;
    std::mutex lock_; // the codec's threads ask for pictures at once; the layout below is under it
    std::shared_ptr<Shelf> shelf_ = std::make_shared<Shelf>();
    std::size_t size_ = 0; // of a picture's planes
    int format_ = -1, width_ = 0, height_ = 0;
    int linesize_[4] = {0, 0, 0, 0};
    std::size_t offset_[4] = {0, 0, 0, 0};
    int planes_ = 0;
};

} // namespace zb::media
