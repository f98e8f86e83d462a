#include "tracking/TrackingFrames.h"

#include "render/SequentialFrames.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zb {

TrackingFrames::TrackingFrames(const Media& media, QSize maximumSize, std::int64_t stride)
    : media_(media), maximumSize_(maximumSize), stride_(std::max<std::int64_t>(1, stride)) {}

TrackingFrames::~TrackingFrames() = default;

void TrackingFrames::onlyFrames(const std::vector<std::int64_t>& frames) {
    auto sorted = std::make_shared<std::vector<std::int64_t>>(frames);
    std::sort(sorted->begin(), sorted->end());
    asked_ = std::move(sorted);
}

void TrackingFrames::decoderThreads(int threads) {
    threads_ = std::max(0, threads);
}

int TrackingFrames::picturesDecoded() const {
    return picturesDecoded_ + (decoder_ ? decoder_->picturesDecoded() : 0);
}

void TrackingFrames::closeDecoder() {
    if (decoder_) picturesDecoded_ += decoder_->picturesDecoded();
    decoder_.reset();
}

void TrackingFrames::openAt(std::int64_t first) {
    closeDecoder();
    Segment stretch;
    stretch.mediaID = media_.id;
    stretch.startFrame = first;
    stretch.endFrame =
        media_.frameCount > first ? media_.frameCount : std::numeric_limits<std::int32_t>::max();
    media::DecoderOptions options;
    options.threads = threads_;
    // A run reads on through many frames from here: its first ones should not wait for the
    // decoder's pictures to be cleared a small page at a time.
    options.largePages = true;
    if (asked_)
        options.wanted = [asked = asked_, fps = media_.fps](double from, double to) {
            // The first asked frame shown at or after `from`, and whether it is shown before `to`.
            const auto it = std::lower_bound(asked->begin(), asked->end(), from,
                                             [fps](std::int64_t f, double t) { return double(f) / fps < t; });
            return it != asked->end() && double(*it) / fps < to;
        };
    decoder_ = std::make_unique<SequentialFrames>(media_, stretch, maximumSize_, nullptr, options);
    ++decodersOpened_;
    position_ = first - 1;
}

const AVFrame* TrackingFrames::picture(std::int64_t frame, int& rotation) {
    if (!media_.path) return nullptr;
    if (!std::isfinite(media_.fps) || media_.fps <= 0) throw ModelError();
    frame = std::max<std::int64_t>(frame, 0);
    block_.clear();
    last_ = frame;
    if (!decoder_ || frame < position_) openAt(frame);
    const AVFrame& picture = decoder_->picture(double(frame) / media_.fps, rotation);
    position_ = frame;
    return &picture;
}

std::optional<QImage> TrackingFrames::frame(std::int64_t frame) {
    if (!media_.path) return std::nullopt;
    if (!std::isfinite(media_.fps) || media_.fps <= 0) throw ModelError();
    frame = std::max<std::int64_t>(frame, 0);
    const bool backwards = last_ && frame < *last_;
    last_ = frame;
    if (!backwards && block_.empty()) {
        if (!decoder_ || frame < position_) openAt(frame);
        QImage image = decoder_->frame(double(frame) / media_.fps);
        position_ = frame;
        return image;
    }
    // Going backwards: serve from the block, decoding the block that ends at `frame` when it is
    // not there. A change of direction back to forwards starts a forward decoder again.
    if (!backwards) {
        block_.clear();
        openAt(frame);
        QImage image = decoder_->frame(double(frame) / media_.fps);
        position_ = frame;
        return image;
    }
    if (auto it = block_.find(frame); it != block_.end()) {
        QImage image = std::move(it->second);
        block_.erase(it, block_.end());
        return image;
    }
    block_.clear();
    const std::int64_t first = std::max<std::int64_t>(0, frame - (blockLength - 1) * stride_);
    openAt(first);
    for (std::int64_t f = first; f <= frame; ++f)
        if ((frame - f) % stride_ == 0) block_[f] = decoder_->frame(double(f) / media_.fps);
    closeDecoder();
    QImage image = std::move(block_[frame]);
    block_.erase(frame);
    return image;
}

} // namespace zb
