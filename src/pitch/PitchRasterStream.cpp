#include "pitch/PitchRasterStream.h"

#include "platform/media/FrameConverter.h"
#include "platform/memory/LargePages.h"
#include "store/AnalysisJob.h"
#include "tracking/TrackingFrames.h"

#include <QImage>

#include <chrono>
#include <map>
#include <memory>

namespace zb {

namespace {

// Rasters built ahead of the matching: enough to cover the jitter of either side, few enough
// that a run that ends early has wasted little (each raster is some 8 MB).
constexpr std::size_t kRastersAhead = 3;
// Decoded pictures waiting for the raster thread: the decoder runs on while a raster is built,
// and its pool holds only these few pictures more (some 3 MB each at 1080p).
constexpr std::size_t kPicturesAhead = 2;
// Decoding threads, each with a frame in flight: while this thread converts a frame and builds its
// raster, the decoder goes on with the next ones instead of waiting to be fed (with as many
// threads as cores it stalled while the reader worked, and a core sat idle).
constexpr int kDecoderThreads = 4;

using StreamClock = std::chrono::steady_clock;

// Pictures of one size in one block of large pages, handed out as images over their slot.
class KeptPictures {
  public:
    KeptPictures(QSize size, std::size_t count)
        : size_(size), stride_(std::size_t(size.width()) * 4),
          bytes_(stride_ * std::size_t(size.height()) * count),
          block_(static_cast<uchar*>(LargePages::allocate(std::max<std::size_t>(1, bytes_)))) {}
    ~KeptPictures() { LargePages::release(block_, std::max<std::size_t>(1, bytes_)); }
    KeptPictures(const KeptPictures&) = delete;
    KeptPictures& operator=(const KeptPictures&) = delete;

    // Slot `i`: valid while the block lives.
    QImage slot(std::size_t i) const {
        const std::size_t at = stride_ * std::size_t(size_.height()) * i;
        if (at >= bytes_) return {};
        return QImage(block_ + at, size_.width(), size_.height(), qsizetype(stride_),
                      QImage::Format_ARGB32_Premultiplied);
    }

  private:
    QSize size_;
    std::size_t stride_, bytes_;
    uchar* block_;
};

double streamSecondsSince(StreamClock::time_point t) {
    return std::chrono::duration<double>(StreamClock::now() - t).count();
}

} // namespace

PitchRasterStream::PitchRasterStream(const Media& media, std::vector<std::int64_t> frames, std::int64_t step,
                                     QSize frameSize, int rasterWidth, std::size_t backwardStretch,
                                     const RingTrackingJob& job)
    : media_(media), frames_(std::move(frames)), backwards_(frames_.size() > 1 && frames_[1] < frames_[0]),
      step_(step), frameSize_(frameSize), rasterWidth_(rasterWidth),
      backwardStretch_(std::max<std::size_t>(1, backwardStretch)), job_(job) {
    if (!backwards_) decoder_ = std::thread([this] { decode(); });
    try {
        reader_ = std::thread([this] { read(); });
    } catch (...) {
        // No raster thread: the decoding thread is stopped and joined before the error leaves.
        {
            std::lock_guard guard(lock_);
            stopping_ = true;
        }
        picturesChanged_.notify_all();
        if (decoder_.joinable()) decoder_.join();
        throw;
    }
}

PitchRasterStream::~PitchRasterStream() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    readyChanged_.notify_all();
    picturesChanged_.notify_all();
    reader_.join();
    if (decoder_.joinable()) decoder_.join();
}

PitchRasterStream::Item PitchRasterStream::next() {
    std::unique_lock guard(lock_);
    readyChanged_.wait(guard, [&] { return !ready_.empty() || error_ || finished_; });
    if (ready_.empty()) {
        if (error_) std::rethrow_exception(error_);
        return {};
    }
    Item item = std::move(ready_.front());
    ready_.pop_front();
    guard.unlock();
    readyChanged_.notify_all();
    return item;
}

void PitchRasterStream::recycle(PitchTrackingRaster&& spare) {
    std::lock_guard guard(lock_);
    // As many as can be in flight at once (ahead, being built, and the run's two): fewer would
    // free rasters only for the reader to clear and map new ones a moment later.
    if (spares_.size() < kRastersAhead + 3) spares_.push_back(std::move(spare));
}

double PitchRasterStream::decodeSeconds() const {
    std::lock_guard guard(lock_);
    return decode_;
}

double PitchRasterStream::rasterSeconds() const {
    std::lock_guard guard(lock_);
    return raster_;
}

int PitchRasterStream::decodersOpened() const {
    std::lock_guard guard(lock_);
    return opened_;
}

int PitchRasterStream::picturesDecoded() const {
    std::lock_guard guard(lock_);
    return decoded_;
}

bool PitchRasterStream::stopped() {
    job_.throwIfStopped();
    std::lock_guard guard(lock_);
    return stopping_;
}

template <typename T>
bool PitchRasterStream::pushOnto(std::deque<T>& queue, std::condition_variable& changed, std::size_t limit, T&& value) {
    std::unique_lock guard(lock_);
    changed.wait(guard, [&] { return stopping_ || queue.size() < limit; });
    if (stopping_) return false;
    queue.push_back(std::move(value));
    guard.unlock();
    changed.notify_all();
    return true;
}

bool PitchRasterStream::push(Item&& item) {
    return pushOnto(ready_, readyChanged_, kRastersAhead, std::move(item));
}

bool PitchRasterStream::pushPicture(Picture&& picture) {
    return pushOnto(pictures_, picturesChanged_, kPicturesAhead, std::move(picture));
}

std::optional<PitchRasterStream::Picture> PitchRasterStream::takePicture() {
    std::unique_lock guard(lock_);
    picturesChanged_.wait(guard, [&] { return stopping_ || !pictures_.empty() || decodingEnded_; });
    if (stopping_) return std::nullopt;
    if (pictures_.empty()) {
        if (decodeError_) std::rethrow_exception(decodeError_);
        return std::nullopt;
    }
    Picture picture = std::move(pictures_.front());
    pictures_.pop_front();
    guard.unlock();
    picturesChanged_.notify_all();
    return picture;
}

PitchTrackingRaster PitchRasterStream::build(const QImage& image) {
    const auto t = StreamClock::now();
    PitchTrackingRaster spare;
    {
        std::lock_guard guard(lock_);
        if (!spares_.empty()) {
            spare = std::move(spares_.back());
            spares_.pop_back();
        }
    }
    PitchTrackingRaster raster(image, rasterWidth_, std::move(spare));
    const double seconds = streamSecondsSince(t);
    std::lock_guard guard(lock_);
    raster_ += seconds;
    return raster;
}

PitchRasterStream::Picture PitchRasterStream::decoded(TrackingFrames& frames, std::int64_t frame) {
    const auto t = StreamClock::now();
    Picture picture;
    int rotation = 0;
    if (const AVFrame* decoded = frames.picture(frame, rotation)) {
        const QSize display = rotation % 180 != 0 ? QSize(decoded->height, decoded->width)
                                                  : QSize(decoded->width, decoded->height);
        picture.decodedSize = media::FrameConverter::fittedSize(display, frameSize_);
        // The raster is a small fraction of the frame: scaled from the planes, the colours are
        // converted at its size instead of the frame's, and no full-size picture is made. Turned
        // pictures and other formats take the converter's way.
        if (rotation == 0 && media::PlaneShrink::handles(*decoded)) {
            // Another reference to the decoder's buffer, which the decoder no longer writes: the
            // decoder goes on while the raster thread reads it.
            picture.decoded = media::makeFrame();
            if (const int result = av_frame_ref(picture.decoded.get(), decoded); result < 0)
                throw std::bad_alloc();
        } else if (auto image = frames.frame(frame)) {
            picture.decodedSize = image->size();
            picture.converted = std::move(*image);
        }
    }
    const double seconds = streamSecondsSince(t);
    std::lock_guard guard(lock_);
    decode_ += seconds;
    return picture;
}

std::optional<QImage> PitchRasterStream::scaled(const Picture& picture, QImage& into) {
    const auto t = StreamClock::now();
    std::optional<QImage> result;
    if (picture.decoded) {
        shrink_.shrink(*picture.decoded, frameSize_,
                       PitchTrackingRaster::sizeFor(picture.decodedSize, rasterWidth_), into);
        result = into;
    } else if (picture.converted) {
        result = PitchTrackingRaster::shrunk(*picture.converted, rasterWidth_);
    }
    const double seconds = streamSecondsSince(t);
    std::lock_guard guard(lock_);
    raster_ += seconds;
    return result;
}

void PitchRasterStream::decode() {
    try {
        TrackingFrames frames(media_, frameSize_, step_);
        frames.decoderThreads(kDecoderThreads);
        frames.onlyFrames(frames_);
        for (const std::int64_t f : frames_) {
            if (stopped()) break;
            Picture picture = decoded(frames, f);
            {
                std::lock_guard guard(lock_);
                opened_ = frames.decodersOpened();
                decoded_ = frames.picturesDecoded();
            }
            if (!pushPicture(std::move(picture))) break;
        }
    } catch (...) {
        std::lock_guard guard(lock_);
        decodeError_ = std::current_exception();
    }
    {
        std::lock_guard guard(lock_);
        decodingEnded_ = true;
    }
    picturesChanged_.notify_all();
}

void PitchRasterStream::readForwards() {
    QImage scratch;
    while (!stopped()) {
        auto picture = takePicture();
        if (!picture) break;
        Item item;
        item.decodedSize = picture->decodedSize;
        if (const auto image = scaled(*picture, scratch)) item.raster = build(*image);
        picture.reset(); // the decoder's buffer goes back to its pool
        if (!push(std::move(item))) break;
    }
}

void PitchRasterStream::readBackwards() {
    // Every frame of a stretch is decoded once, forwards, and kept as small as its raster
    // needs: decoding in short blocks would start each block again from the keyframe
    // before it.
    for (std::size_t first = 0; first < frames_.size() && !stopped(); first += backwardStretch_) {
        const std::size_t end = std::min(frames_.size(), first + backwardStretch_);
        // The kept pictures live in one block, taken once the first frame gives their
        // size: tens of megabytes filled at once, in large pages rather than a fresh
        // small page after another. They never leave this stretch: rasters copy them.
        std::unique_ptr<KeptPictures> block;
        std::map<std::int64_t, QImage> kept;
        QSize decodedSize;
        {
            TrackingFrames frames(media_, frameSize_);
            frames.decoderThreads(kDecoderThreads);
            frames.onlyFrames(
                {frames_.begin() + std::ptrdiff_t(first), frames_.begin() + std::ptrdiff_t(end)});
            for (std::size_t k = end; k-- > first;) {
                if (stopped()) break;
                QImage into = block ? block->slot(end - 1 - k) : QImage();
                const Picture picture = decoded(frames, frames_[k]);
                const auto image = scaled(picture, into);
                if (!image) continue;
                decodedSize = picture.decodedSize;
                kept[frames_[k]] = *image;
                if (!block && k > first) block = std::make_unique<KeptPictures>(image->size(), end - first);
            }
            std::lock_guard guard(lock_);
            opened_ += frames.decodersOpened();
            decoded_ += frames.picturesDecoded();
        }
        for (std::size_t k = first; k < end; ++k) {
            Item item;
            if (const auto it = kept.find(frames_[k]); it != kept.end()) {
                item.decodedSize = decodedSize;
                item.raster = build(it->second);
                kept.erase(it);
            }
            if (!push(std::move(item))) break;
        }
    }
}

void PitchRasterStream::read() {
    try {
        if (backwards_)
            readBackwards();
        else
            readForwards();
    } catch (...) {
        std::lock_guard guard(lock_);
        error_ = std::current_exception();
    }
    {
        std::lock_guard guard(lock_);
        finished_ = true;
    }
    readyChanged_.notify_all();
}

} // namespace zb
