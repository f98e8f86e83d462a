#include "render/SequentialFrames.h"

#include "model/Localization.h"
#include "render/SourceMovie.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace zb {

SequentialFrames::SequentialFrames(const Media& media, const Segment& segment, QSize maximumSize,
                                   std::shared_ptr<const SourceSampleTiming> timing,
                                   const media::DecoderOptions& options, int keptBehind)
    : maximumSize_(maximumSize), startFrame_(segment.startFrame), converter_(options.threads),
      keptBehind_(std::size_t(std::max(keptBehind, 0))) {
    if (!media.path || !std::isfinite(media.fps) || media.fps <= 0) throw ModelError();
    frameDuration_ = 1 / media.fps;
    media::DecoderOptions decoding = options;
    if (keptBehind_ > 0) {
        // Kept pictures let go return to the decoder's pool: one that gives back what nobody holds,
        // or their memory would stay with the codec until it closes.
        decoding.releasablePictures = true;
        decoding.decoded = [this, forward = options.decoded](const AVFrame& picture, double time) {
            if (forward) forward(picture, time);
            keep(picture, time);
        };
    }
    const double first = double(segment.startFrame) / media.fps;
    const double start = timing ? timing->preceding(first) : first;
    const double end = double(segment.endFrame) / media.fps;
    shownEnd_ = double(std::min(segment.endFrame, media.frameCount)) / media.fps;
    try {
        decoder_ = std::make_unique<media::MovieDecoder>(*media.path, decoding);
        decoder_->start(start, end);
    } catch (const media::MediaError& error) {
        throw renderError(error);
    }
}

SequentialFrames::~SequentialFrames() = default;

void SequentialFrames::keep(const AVFrame& picture, double time) {
    // A start that seeks again from further back, a gap in the frames or a picture on the
    // graphics card: what is kept no longer leads up to this one.
    if (picture.hw_frames_ctx || (!recent_.empty() && (time <= recent_.back().first ||
                                                       time - recent_.back().first > 1.5 * frameDuration_)))
        recent_.clear();
    if (picture.hw_frames_ctx) return;
    if (!keptCounted_) {
        // As many as a window of frames converted takes: more of a movie decoded smaller than its
        // converted frames, fewer of a large one.
        const QSize size = media::FrameConverter::scaledSize({picture.width, picture.height},
                                                             decoder_->info().rotation, maximumSize_);
        const double converted = 4.0 * size.width() * size.height();
        const double decoded = double(std::max<std::size_t>(media::decodedBytes(picture), 1));
        keptBehind_ = std::max<std::size_t>(1, std::size_t(double(keptBehind_) * converted / decoded));
        keptCounted_ = true;
    }
    AVFrame* reference = av_frame_clone(&picture);
    if (!reference) {
        recent_.clear();
        return;
    }
    recent_.emplace_back(time, std::shared_ptr<AVFrame>(reference, [](AVFrame* f) { av_frame_free(&f); }));
    // The decoder reads a few pictures past the one returned: those stay kept beyond the count.
    constexpr std::size_t kReadAhead = 3;
    while (recent_.size() > keptBehind_ + kReadAhead)
        recent_.pop_front();
}

SequentialFrames::Recent SequentialFrames::takeRecent() {
    Recent taken;
    if (!lastPresentationTime_ || recent_.empty()) return taken;
    const double shown = *lastPresentationTime_;
    auto end = recent_.begin();
    while (end != recent_.end() && end->first <= shown)
        ++end;
    // Only a run that reaches the picture returned leads up to it.
    if (end == recent_.begin() || std::prev(end)->first != shown) {
        recent_.clear();
        return taken;
    }
    taken.next =
        end != recent_.end() ? end->first : decoder_->upcomingTime().value_or(shown + frameDuration_);
    const auto count = std::min<std::size_t>(keptBehind_, std::size_t(end - recent_.begin()));
    taken.pictures.assign(std::make_move_iterator(end - std::ptrdiff_t(count)), std::make_move_iterator(end));
    taken.rotation = decoder_->info().rotation;
    recent_.clear();
    return taken;
}

void SequentialFrames::releaseRecent() {
    recent_.clear();
    decoder_->releaseIdlePictures();
    // Playing converts into a few images the viewer takes in turns; the one shown stays.
    converter_.releaseIdle();
}

QImage SequentialFrames::frame(double seconds) {
    int rotation = 0;
    const AVFrame& current = picture(seconds, rotation);
    try {
        const double time = *lastPresentationTime_;
        if (cachedTime_ == time && !cachedImage_.isNull()) return cachedImage_;
        cachedImage_ = converter_.convert(current, rotation, maximumSize_);
        cachedTime_ = time;
        return cachedImage_;
    } catch (const media::MediaError& error) {
        throw renderError(error);
    }
}

const AVFrame& SequentialFrames::picture(double seconds, int& rotation) {
    requirePictureInFile(decoder_->info(), decoder_->path(), seconds, shownEnd_);
    try {
        const AVFrame* current = decoder_->advance(seconds);
        if (!current) throw RenderError(L10n::text("映像フレームを読み込めませんでした。"));
        lastPresentationTime_ = *decoder_->currentTime();
        rotation = decoder_->info().rotation;
        return *current;
    } catch (const media::MediaError& error) {
        throw renderError(error);
    }
}

media::FramePtr SequentialFrames::encoderFrame(double seconds, QSize size) {
    int degrees = 0;
    const AVFrame& current = picture(seconds, degrees);
    try {
        const double time = *lastPresentationTime_;
        const int rotation = ((degrees % 360) + 360) % 360;
        if (rotation != 0 || !media::inEncoderColours(current) ||
            media::FrameConverter::fittedSize(QSize(current.width, current.height), maximumSize_) != size)
            return nullptr;
        if (cachedPictureTime_ != time || !cachedPicture_) {
            cachedPicture_ = encoderScaler_.scale(current, size);
            cachedPictureTime_ = time;
        }
        // A picture held on (a slowed clip) goes to the encoder more than once: each its own copy
        // of the frame, sharing the pixels, which nobody writes.
        media::FramePtr copy(av_frame_clone(cachedPicture_.get()));
        if (!copy) throw std::bad_alloc();
        return copy;
    } catch (const media::MediaError& error) {
        throw renderError(error);
    }
}

} // namespace zb
