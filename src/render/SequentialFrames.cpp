#include "render/SequentialFrames.h"

#include "model/Localization.h"
#include "render/SourceMovie.h"

#include <algorithm>
#include <cmath>

namespace zb {

SequentialFrames::SequentialFrames(const Media& media, const Segment& segment, QSize maximumSize,
                                   std::shared_ptr<const SourceSampleTiming> timing,
                                   const media::DecoderOptions& options)
    : maximumSize_(maximumSize), startFrame_(segment.startFrame), converter_(options.threads) {
    if (!media.path || !std::isfinite(media.fps) || media.fps <= 0) throw ModelError();
    const double first = double(segment.startFrame) / media.fps;
    const double start = timing ? timing->preceding(first) : first;
    const double end = double(segment.endFrame) / media.fps;
    shownEnd_ = double(std::min(segment.endFrame, media.frameCount)) / media.fps;
    try {
        decoder_ = std::make_unique<media::MovieDecoder>(*media.path, options);
        decoder_->start(start, end);
    } catch (const media::MediaError& error) {
        throw renderError(error);
    }
}

SequentialFrames::~SequentialFrames() = default;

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
