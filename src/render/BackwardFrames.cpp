#include "render/BackwardFrames.h"

#include "model/Localization.h"
#include "render/RenderError.h"
#include "render/SourceMovie.h"

#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace zb {

namespace {

// A copy of `image` in pages of its own, handed back to the system the moment the last copy of
// it goes. Kept frames come and go by the window: from the heap, their freed pixels would stay
// with the process in between and its memory would grow past what it holds.
QImage mappedCopy(const QImage& image) {
    const std::size_t bytes = std::size_t(image.sizeInBytes());
    void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pixels == MAP_FAILED) throw std::bad_alloc();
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

} // namespace

BackwardFrames::BackwardFrames(const Media& media, QSize maximumSize, int windowFrames)
    : path_(media.path.value_or("")), fps_(media.fps), tolerance_(media::onScreenTolerance(media.fps)),
      maximumSize_(maximumSize), windowFrames_(std::max(windowFrames, 2)) {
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

QImage BackwardFrames::pick(const Window& window, double seconds) const {
    const double at = seconds + tolerance_;
    // The last frame whose time has come; before the track's first frame, that one.
    const auto after = std::upper_bound(window.frames.begin(), window.frames.end(), at,
                                        [](double t, const Kept& k) { return t < k.time; });
    return after == window.frames.begin() ? after->image : std::prev(after)->image;
}

bool BackwardFrames::holds(double seconds) const {
    std::lock_guard guard(lock_);
    return shown_ && covers(*shown_, seconds);
}

QImage BackwardFrames::frame(double seconds) {
    std::unique_lock guard(lock_);
    if (shown_ && covers(*shown_, seconds)) {
        readAhead();
        return pick(*shown_, seconds);
    }
    const double at = seconds + tolerance_;
    if (job_ && at >= job_->from && seconds < job_->before) {
        Window window = await(guard);
        if (window.error) std::rethrow_exception(window.error);
        if (covers(window, seconds)) {
            shown_ = std::move(window);
            readAhead();
            return pick(*shown_, seconds);
        }
    }
    // A jump: nothing kept is of use. Forget it before reading the new window, so that memory
    // never holds three.
    shown_.reset();
    earlier_.reset();
    job_ = Job{++token_, seconds - (windowFrames_ - 1) / fps_, seconds, std::nextafter(seconds, HUGE_VAL)};
    changed_.notify_all();
    Window window = await(guard);
    if (window.error) std::rethrow_exception(window.error);
    if (!covers(window, seconds)) throw RenderError(L10n::text("映像フレームを読み込めませんでした。"));
    shown_ = std::move(window);
    readAhead();
    return pick(*shown_, seconds);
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
    job_ = Job{++token_, through - (windowFrames_ - 1) / fps_, through, first - tolerance_};
    changed_.notify_all();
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

int BackwardFrames::windowsRead() const {
    std::lock_guard guard(lock_);
    return windowsRead_;
}

void BackwardFrames::run() {
    std::unique_lock guard(lock_);
    for (;;) {
        changed_.wait(guard, [&] { return stopping_ || (job_ && !earlier_ && !reading_); });
        if (stopping_) return;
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
            options.stopped = dropped;
            // A window deep in a long group of pictures decodes hundreds of pictures to keep a
            // few dozen: this reader decodes with more threads than one that plays forwards.
            options.threads = std::clamp(QThread::idealThreadCount(), 1, 8);
            decoder_ = std::make_unique<media::MovieDecoder>(path_, options);
        }
        // As a forward decoder does: a picture the file ends before is an error, not the last
        // one read.
        const std::optional<double> missing = decoder_->info().missingFrom;
        if (missing && job.through + tolerance_ >= *missing)
            throw media::MediaError(media::MediaError::Kind::truncated, path_,
                                    "the file ends before this picture");
        decoder_->start(job.from);
        const int rotation = decoder_->info().rotation;
        const double last = job.through + tolerance_;
        while (const AVFrame* picture = decoder_->step()) {
            if (dropped()) return {};
            window.frames.push_back(
                {*decoder_->currentTime(), mappedCopy(converter_.convert(*picture, rotation, maximumSize_))});
            if (int(window.frames.size()) > windowFrames_) {
                window.frames.erase(window.frames.begin());
                trimmed = true;
            }
            const auto upcoming = decoder_->upcomingTime();
            if (!upcoming || *upcoming > last) {
                window.next = std::min(upcoming.value_or(std::numeric_limits<double>::infinity()),
                                       missing.value_or(std::numeric_limits<double>::infinity()));
                break;
            }
        }
    } catch (const media::MediaError& error) {
        throw renderError(error);
    }
    if (dropped() || window.frames.empty()) return {};
    const double first = window.frames.front().time;
    // Nothing on screen at `from`: it lies before the track's first frame.
    window.fromStart = !trimmed && (first <= tolerance_ || first > job.from + tolerance_);
    return window;
}

} // namespace zb
