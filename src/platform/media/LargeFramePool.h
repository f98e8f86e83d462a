#pragma once

// Decoded pictures in large pages, for a decoder whose reader opens it for one run and reads it
// through (analysis): the codec's own pool clears every picture it adds and fills it a small
// page at a time, which on a fresh decoder cost about as much as decoding the first frames.
// Pictures here are uncleared (a decoder writes every pixel it shows) and mapped in 2 MB pages
// (platform/memory/LargePages.h).

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <mutex>

namespace zb::media {

class LargeFramePool {
  public:
    LargeFramePool() = default;
    ~LargeFramePool();
    LargeFramePool(const LargeFramePool&) = delete;
    LargeFramePool& operator=(const LargeFramePool&) = delete;

    // Makes `codec` (not opened yet) take its pictures from `pool`, which must outlive it.
    // Formats the pool does not lay out (hardware, palettes, codecs that do not take buffers
    // from outside) keep the codec's own buffers.
    static void install(AVCodecContext& codec, LargeFramePool& pool);

  private:
    static int picture(AVCodecContext* codec, AVFrame* frame, int flags);
    bool layOut(const AVCodecContext& codec, const AVFrame& frame);

    std::mutex lock_; // the codec's threads ask for pictures at once
    AVBufferPool* pool_ = nullptr;
    int format_ = -1, width_ = 0, height_ = 0;
    int linesize_[4] = {0, 0, 0, 0};
    std::size_t offset_[4] = {0, 0, 0, 0};
    int planes_ = 0;
};

} // namespace zb::media
