#include "render/BackwardFrames.h"

#include "model/Localization.h"
#include "render/RenderError.h"
#include "render/SourceMovie.h"

#include <QThread>

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace zb {

namespace {

// `bytes` of fresh pages, given back to the system by `munmap` (never kept by the heap).
void* mappedPages(std::size_t bytes) {
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    return pages;
}

// A copy of `image` in pages of its own, handed back to the system the moment the last copy of
// it goes. Kept frames come and go by the window: from the heap, their freed pixels would stay
// with the process in between and its memory would grow past what it holds.
QImage mappedCopy(const QImage& image) {
    const std::size_t bytes = std::size_t(image.sizeInBytes());
    void* pixels = mappedPages(bytes);
    std::memcpy(pixels, image.constBits(), bytes);
    struct Mapping {
        void* pixels;
        std::size_t bytes;
    };
    auto* mapping = new Mapping{pixels, bytes};
    QImage copy(
        static_cast<uchar*>(pixels), image.width(), image.height(), image.bytesPerLine(), image.format(),
        [](void* m) {
            auto* mapping = static_cast<Mapping*>(m);
            munmap(mapping->pixels, mapping->bytes);
            delete mapping;
        },
        mapping);
    if (copy.isNull()) {
        munmap(pixels, bytes);
        delete mapping;
        throw std::bad_alloc();
    }
    return copy;
}

// A fresh frame in pages of its own for a picture of `format` and `size`, its planes laid out as
// mappedPicture() lays them out; its pixels are not written yet.
std::shared_ptr<AVFrame> mappedBlank(int format, QSize size) {
    const std::size_t bytes = media::pictureBytes(format, size);
    if (bytes == 0) throw std::bad_alloc();
    auto* pages = static_cast<std::uint8_t*>(mappedPages(bytes));
    AVBufferRef* buffer = av_buffer_create(
        pages, bytes,
        [](void* size, std::uint8_t* data) { munmap(data, reinterpret_cast<std::uintptr_t>(size)); },
        reinterpret_cast<void*>(std::uintptr_t(bytes)), 0);
    if (!buffer) {
        munmap(pages, bytes);
        throw std::bad_alloc();
    }
    std::shared_ptr<AVFrame> blank(av_frame_alloc(), [](AVFrame* frame) { av_frame_free(&frame); });
    if (!blank) {
        av_buffer_unref(&buffer);
        throw std::bad_alloc();
    }
    blank->buf[0] = buffer;
    blank->format = format;
    blank->width = size.width();
    blank->height = size.height();
    if (av_image_fill_arrays(blank->data, blank->linesize, pages, AVPixelFormat(format), size.width(),
                             size.height(), media::kPictureAlign) < 0)
        throw std::bad_alloc();
    return blank;
}

// A copy of decoded `picture` (its planes and what describes them) in pages of its own, which
// go back to the system with the last reference to it.
std::shared_ptr<AVFrame> mappedPicture(const AVFrame& picture) {
    if (media::decodedBytes(picture) == 0) throw std::bad_alloc();
    std::shared_ptr<AVFrame> copy = mappedBlank(picture.format, {picture.width, picture.height});
    if (av_frame_copy_props(copy.get(), &picture) < 0) throw std::bad_alloc();
    av_image_copy(copy->data, copy->linesize, const_cast<const std::uint8_t**>(picture.data),
                  picture.linesize, AVPixelFormat(picture.format), picture.width, picture.height);
    return copy;
}

} // namespace

BackwardFrames::BackwardFrames(const Media& media, QSize maximumSize, int windowFrames)
    : path_(media.path.value_or("")), fps_(media.fps), tolerance_(media::onScreenTolerance(media.fps)),
      maximumSize_(maximumSize), windowFrames_(std::max(windowFrames, 2)), aheadFrames_(windowFrames_) {
    if (!media.path || !std::isfinite(media.fps) || media.fps <= 0) throw ModelError();
    thread_ = std::thread([this] { run(); });
}

BackwardFrames::~BackwardFrames() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        quit_ = true;
        changed_.notify_all();
    }
    thread_.join();
}

bool BackwardFrames::covers(const Window& window, double seconds) const {
    if (window.frames.empty() || std::isnan(seconds)) return false;
    const double at = seconds + tolerance_;
    return (window.fromStart || at >= window.frames.front().time) && at < window.next;
}

BackwardFrames::Kept& BackwardFrames::pick(Window& window, double seconds) const {
    const double at = seconds + tolerance_;
    // The last frame whose time has come; before the track's first frame, that one.
    const auto after = std::upper_bound(window.frames.begin(), window.frames.end(), at,
                                        [](double t, const Kept& k) { return t < k.time; });
    return after == window.frames.begin() ? *after : *std::prev(after);
}

QImage BackwardFrames::handOut(Kept& kept, int rotation, std::unique_lock<std::mutex>& guard) {
    if (kept.image.isNull()) {
        // Being converted ahead: that is sooner done than starting over.
        const AVFrame* picture = kept.decoded.get();
        changed_.wait(guard, [&] { return converting_ != picture; });
    }
    if (!kept.image.isNull()) return kept.image;
    // Only the owner changes the shown window, and it waits for this: `kept` stays where it is
    // while the reading thread goes on meanwhile.
    const std::shared_ptr<AVFrame> decoded = kept.decoded;
    if (ahead_ == decoded) { // asked ahead and not begun: converted here, once
        ahead_.reset();
        aheadAsked_ = false;
    }
    guard.unlock();
    QImage image;
    try {
        image = mappedCopy(handOutConverter_.convert(*decoded, rotation, maximumSize_));
    } catch (const media::MediaError& error) {
        guard.lock();
        throw renderError(error);
    }
    guard.lock();
    kept.image = image;
    converted(kept);
    return image;
}

void BackwardFrames::converted(Kept& kept) {
    kept.converted = ++shown_->conversions;
    const auto again = [](const Kept& k) { return !k.image.isNull() && k.decoded; };
    auto held = std::count_if(shown_->frames.begin(), shown_->frames.end(), again);
    // The last ones handed out and the one converted ahead.
    for (; held > kConvertedKept + 1; --held) {
        Kept* oldest = nullptr;
        for (Kept& k : shown_->frames)
            if (again(k) && (!oldest || k.converted < oldest->converted)) oldest = &k;
        oldest->image = QImage();
    }
}

QImage BackwardFrames::fromShown(double seconds, std::unique_lock<std::mutex>& guard) {
    readAhead();
    Kept& kept = pick(*shown_, seconds);
    const double time = kept.time;
    const QImage image = handOut(kept, shown_->rotation, guard);
    const double stride = lastHandedOut_ && *lastHandedOut_ > time ? *lastHandedOut_ - time : 1.0 / fps_;
    lastHandedOut_ = time;
    if (covers(*shown_, time - stride)) {
        const Kept& next = pick(*shown_, time - stride);
        if (next.image.isNull() && next.decoded) {
            ahead_ = next.decoded;
            aheadAsked_ = true;
            changed_.notify_all();
        }
    }
    return image;
}

void BackwardFrames::convertAhead(std::unique_lock<std::mutex>& guard) {
    aheadAsked_ = false;
    const std::shared_ptr<AVFrame> decoded = std::move(ahead_);
    ahead_.reset();
    if (!decoded || !shown_) return;
    const int rotation = shown_->rotation;
    converting_ = decoded.get();
    guard.unlock();
    QImage image;
    try {
        image = mappedCopy(converter_.convert(*decoded, rotation, maximumSize_));
    } catch (...) {
        // The owner converts it when it asks for it, and meets the error then.
    }
    guard.lock();
    converting_ = nullptr;
    if (!image.isNull() && shown_)
        for (Kept& kept : shown_->frames)
            if (kept.decoded == decoded) {
                kept.image = image;
                converted(kept);
                break;
            }
    changed_.notify_all();
}

bool BackwardFrames::holds(double seconds) const {
    std::lock_guard guard(lock_);
    return shown_ && covers(*shown_, seconds);
}

QImage BackwardFrames::frame(double seconds) {
    std::unique_lock guard(lock_);
    if (shown_ && covers(*shown_, seconds)) return fromShown(seconds, guard);
    const double at = seconds + tolerance_;
    if (job_ && at >= job_->from && seconds < job_->before) {
        Window window = await(guard);
        if (window.error) std::rethrow_exception(window.error);
        if (covers(window, seconds)) {
            shown_ = std::move(window);
            return fromShown(seconds, guard);
        }
    }
    // A jump: nothing kept is of use. Forget it before reading the new window, so that memory
    // never holds three.
    shown_.reset();
    earlier_.reset();
    ahead_.reset();
    aheadAsked_ = false;
    lastHandedOut_.reset();
    job_ = Job{++token_, seconds - (windowFrames_ - 1) / fps_, seconds, std::nextafter(seconds, HUGE_VAL),
               windowFrames_};
    changed_.notify_all();
    Window window = await(guard);
    if (window.error) std::rethrow_exception(window.error);
    if (!covers(window, seconds)) throw RenderError(L10n::text("映像フレームを読み込めませんでした。"));
    shown_ = std::move(window);
    return fromShown(seconds, guard);
}

BackwardFrames::Window BackwardFrames::await(std::unique_lock<std::mutex>& guard) {
    const std::uint64_t token = job_->token;
    changed_.wait(guard, [&] { return earlier_ || !job_ || job_->token != token; });
    Window window;
    if (earlier_ && job_ && job_->token == token) {
        window = std::move(*earlier_);
        earlier_.reset();
        job_.reset();
    } else {
        window.error =
            std::make_exception_ptr(RenderError(L10n::text("映像フレームを読み込めませんでした。")));
    }
    return window;
}

void BackwardFrames::readAhead() {
    if (job_ || !shown_ || shown_->fromStart || shown_->frames.empty()) return;
    const double first = shown_->frames.front().time;
    if (first <= tolerance_) return;
    // The frames before the first kept one: the last is on screen half a frame before it.
    const double through = first - 0.5 / fps_;
    const int frames = aheadFrames_;
    double from = through - (frames - 1) / fps_;
    // The last few frames of the track would be left for a read of their own, from the same
    // keyframe again: this window takes them too.
    int startFrames = 0;
    if (const double left = std::ceil(from * fps_ - 0.25); left > 0 && left <= kConvertedKept + 1) {
        startFrames = int(left);
        from -= left / fps_;
    }
    job_ = Job{++token_, from, through, first - tolerance_, frames + startFrames, startFrames};
    changed_.notify_all();
}

void BackwardFrames::seed(SequentialFrames::Recent recent) {
    std::lock_guard guard(lock_);
    if (shown_ || job_ || recent.pictures.empty()) return;
    Window window;
    window.rotation = recent.rotation;
    window.next = recent.next;
    // The latest of them, as many as the memory of a window's frames converted holds (a large
    // movie's pictures as decoded may each take more), at least the last.
    const AVFrame& last = *recent.pictures.back().second;
    const QSize size = media::FrameConverter::scaledSize({last.width, last.height}, recent.rotation, maximumSize_);
    const std::size_t room = std::size_t(windowFrames_) * std::size_t(size.width()) * std::size_t(size.height()) * 4;
    auto first = recent.pictures.end();
    for (std::size_t bytes = 0; first != recent.pictures.begin();) {
        bytes += media::decodedBytes(*std::prev(first)->second);
        if (bytes > room && first != recent.pictures.end()) break;
        --first;
    }
    for (auto it = first; it != recent.pictures.end(); ++it)
        window.frames.push_back(Kept{it->first, {}, std::move(it->second)});
    window.fromStart = window.frames.front().time <= tolerance_;
    if (const AVFrame* picture = window.frames.front().decoded.get())
        aheadFrames_ = windowLength(*picture, window.rotation, likelyKeeping(*picture, window.rotation));
    shown_ = std::move(window);
}

void BackwardFrames::dropEarlier() {
    std::lock_guard guard(lock_);
    if (!job_) return;
    ++token_;
    job_.reset();
    earlier_.reset();
    changed_.notify_all();
}

std::size_t BackwardFrames::framesKept() const {
    std::lock_guard guard(lock_);
    return (shown_ ? shown_->frames.size() : 0) + (earlier_ ? earlier_->frames.size() : 0);
}

std::size_t BackwardFrames::bytesKept() const {
    std::lock_guard guard(lock_);
    std::size_t bytes = 0;
    for (const std::optional<Window>* window : {&shown_, &earlier_})
        if (*window)
            for (const Kept& kept : (*window)->frames)
                bytes += (kept.decoded ? media::decodedBytes(*kept.decoded) : 0) +
                         std::size_t(kept.image.sizeInBytes());
    return bytes;
}

std::size_t BackwardFrames::framesConverted() const {
    std::lock_guard guard(lock_);
    if (!shown_) return 0;
    return std::size_t(std::count_if(shown_->frames.begin(), shown_->frames.end(),
                                     [](const Kept& kept) { return !kept.image.isNull(); }));
}

int BackwardFrames::windowsRead() const {
    std::lock_guard guard(lock_);
    return windowsRead_;
}

void BackwardFrames::run() {
    std::unique_lock guard(lock_);
    for (;;) {
        changed_.wait(guard, [&] { return stopping_ || aheadAsked_ || (job_ && !earlier_ && !reading_); });
        if (stopping_) return;
        if (aheadAsked_) {
            convertAhead(guard);
            continue;
        }
        const Job job = *job_;
        reading_ = true;
        guard.unlock();
        Window window;
        try {
            window = read(job);
        } catch (...) {
            window.error = std::current_exception();
        }
        guard.lock();
        reading_ = false;
        if (job_ && job_->token == job.token) {
            earlier_ = std::move(window);
            ++windowsRead_;
        }
        changed_.notify_all();
    }
}

BackwardFrames::Window BackwardFrames::read(const Job& job) {
    readingToken_ = job.token;
    keepFrom_ = job.from - tolerance_;
    const auto dropped = [this] { return quit_ || token_ != readingToken_; };
    Window window;
    bool trimmed = false;
    try {
        if (!decoder_) {
            media::DecoderOptions options;
            // Pictures on screen only before the window that nothing is predicted from are not
            // decoded at all: in a long group of pictures, most of the way to the window.
            options.wanted = [this](double, double to) { return to > keepFrom_; };
            options.stopped = [this] {
                // Between packets, the frame the owner asked for ahead is converted first.
                if (aheadAsked_) {
                    std::unique_lock guard(lock_);
                    convertAhead(guard);
                }
                return quit_ || token_ != readingToken_;
            };
            // A window deep in a long group of pictures decodes hundreds of pictures to keep a
            // few dozen: this reader decodes with more threads than one that plays forwards. At
            // least four: each decoding thread waits for the rows of the pictures it predicts from,
            // and on two cores two of them leave the cores idle meanwhile.
            options.threads = std::clamp(QThread::idealThreadCount(), 4, 8);
            // Opened for a run through many pictures: their pages come fresh from the system
            // and go back to it with the decoder.
            options.largePages = true;
            decoder_ = std::make_unique<media::MovieDecoder>(path_, options);
        }
        // As a forward decoder does: a picture the file ends before is an error, not the last
        // one read.
        const std::optional<double> missing = decoder_->info().missingFrom;
        if (missing && job.through + tolerance_ >= *missing)
            throw media::MediaError(media::MediaError::Kind::truncated, path_,
                                    "the file ends before this picture");
        window.rotation = decoder_->info().rotation;
        std::optional<Keeping> keep;
        int frames = job.frames;
        double through = job.through;
        double from = job.from;
        for (bool latest = true;; latest = false) {
            // A keyframe inside the window: the window starts there, as nothing before it is
            // needed to decode the rest. A jump back answers after decoding no more than a
            // forward start there would, and in short groups of pictures no picture is decoded
            // twice. A window read ahead goes on from the keyframe before, until it holds what it
            // may: a keyframe just before the playhead does not leave it short.
            if (const auto keyframe = decoder_->keyframeBefore(through);
                keyframe && *keyframe > from && *keyframe <= through)
                from = *keyframe + 0.5 / fps_;
            keepFrom_ = from - tolerance_;
            decoder_->start(from);
            const double last = through + tolerance_;
            std::vector<Kept> part;
            const auto room = [&] { return std::size_t(frames) - window.frames.size(); };
            trimmed = false;
            while (const AVFrame* picture = decoder_->step()) {
                if (dropped()) return {};
                if (!keep) {
                    // A jump's window holds no more than converted frames would: its pictures
                    // are kept as decoded, not shrunk first.
                    keep = keeping(*picture, window.rotation, job.frames > windowFrames_);
                    frames =
                        std::min(frames, windowLength(*picture, window.rotation, *keep) + job.startFrames);
                    const int ahead =
                        windowLength(*picture, window.rotation, keeping(*picture, window.rotation, true));
                    std::lock_guard guard(lock_);
                    aheadFrames_ = ahead;
                }
                Kept kept{*decoder_->currentTime()};
                if (*keep == Keeping::shrunk)
                    kept.decoded = shrink(*picture, media::FrameConverter::scaledSize(
                                                        {picture->width, picture->height}, window.rotation,
                                                        maximumSize_));
                else if (*keep == Keeping::decoded)
                    kept.decoded = mappedPicture(*picture);
                else
                    kept.image = mappedCopy(converter_.convert(*picture, window.rotation, maximumSize_));
                part.push_back(std::move(kept));
                if (part.size() > room()) {
                    part.erase(part.begin());
                    trimmed = true;
                }
                const auto upcoming = decoder_->upcomingTime();
                if (!upcoming || *upcoming > last) {
                    if (latest)
                        window.next = std::min(upcoming.value_or(std::numeric_limits<double>::infinity()),
                                               missing.value_or(std::numeric_limits<double>::infinity()));
                    break;
                }
            }
            window.frames.insert(window.frames.begin(), std::make_move_iterator(part.begin()),
                                 std::make_move_iterator(part.end()));
            if (part.empty() || trimmed || room() == 0 || job.frames <= windowFrames_) break;
            const double first = window.frames.front().time;
            if (first <= tolerance_ || first > keepFrom_ + 2 * tolerance_) break;
            through = first - 0.5 / fps_;
            from = through - double(room() - 1) / fps_;
        }
    } catch (const media::MediaError& error) {
        throw renderError(error);
    }
    if (dropped() || window.frames.empty()) return {};
    const double first = window.frames.front().time;
    // Nothing on screen at `from`: it lies before the track's first frame.
    window.fromStart = !trimmed && (first <= tolerance_ || first > keepFrom_ + 2 * tolerance_);
    return window;
}

BackwardFrames::Keeping BackwardFrames::likelyKeeping(const AVFrame& picture, int rotation) const {
    const QSize decoded(picture.width, picture.height);
    const QSize size = media::FrameConverter::scaledSize(decoded, rotation, maximumSize_);
    const std::size_t convertedBytes = std::size_t(size.width()) * std::size_t(size.height()) * 4;
    const std::size_t bytes = media::decodedBytes(picture);
    if (bytes == 0) return Keeping::converted;
    if (size != decoded && media::pictureBytes(picture.format, size) <= convertedBytes)
        return Keeping::shrunk;
    return bytes <= convertedBytes ? Keeping::decoded : Keeping::converted;
}

BackwardFrames::Keeping BackwardFrames::keeping(const AVFrame& picture, int rotation, bool shrinking) {
    const Keeping how = likelyKeeping(picture, rotation);
    if (how != Keeping::shrunk) return how;
    const QSize size =
        media::FrameConverter::scaledSize({picture.width, picture.height}, rotation, maximumSize_);
    try {
        shrinker(picture, size);
        if (shrinking) return how;
    } catch (const media::MediaError&) {
        // No scaler keeps this format.
    }
    const std::size_t converted = std::size_t(size.width()) * std::size_t(size.height()) * 4;
    return media::decodedBytes(picture) <= converted ? Keeping::decoded : Keeping::converted;
}

int BackwardFrames::windowLength(const AVFrame& picture, int rotation, Keeping how) const {
    const QSize size =
        media::FrameConverter::scaledSize({picture.width, picture.height}, rotation, maximumSize_);
    const std::size_t convertedBytes = std::size_t(size.width()) * std::size_t(size.height()) * 4;
    const std::size_t bytes = how == Keeping::shrunk    ? media::pictureBytes(picture.format, size)
                              : how == Keeping::decoded ? media::decodedBytes(picture)
                                                        : convertedBytes;
    // Kept unconverted, a window leaves room for the frames it holds converted beside them too.
    const int room = how == Keeping::converted ? windowFrames_ : windowFrames_ - int(kConvertedKept) - 1;
    const double frames = double(room) * double(convertedBytes) / double(std::max<std::size_t>(bytes, 1));
    return std::max(windowFrames_, int(std::min(frames, 1e4)));
}

SwsContext* BackwardFrames::shrinker(const AVFrame& picture, QSize size) {
    const QSize from(picture.width, picture.height);
    if (!shrinker_ || shrinkFrom_ != from || shrinkFormat_ != picture.format || shrinkTo_ != size) {
        shrinker_.reset();
        shrinker_ = media::areaScaler(picture, size, picture.format, 1);
        shrinkFrom_ = from;
        shrinkTo_ = size;
        shrinkFormat_ = picture.format;
    }
    return shrinker_.get();
}

std::shared_ptr<AVFrame> BackwardFrames::shrink(const AVFrame& picture, QSize size) {
    SwsContext* scaler = shrinker(picture, size);
    std::shared_ptr<AVFrame> small = mappedBlank(picture.format, size);
    if (av_frame_copy_props(small.get(), &picture) < 0) throw std::bad_alloc();
    // Untagged pictures are read by their height: the shrunk one keeps the colours of the large.
    if (media::colourCoefficients(*small) != media::colourCoefficients(picture))
        small->colorspace = picture.height >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
    if (const int scaled = sws_scale_frame(scaler, small.get(), &picture); scaled < 0)
        throw media::MediaError(media::MediaError::Kind::unreadable, path_, "the picture cannot be shrunk");
    return small;
}

} // namespace zb
