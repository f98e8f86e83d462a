#include "render/SequentialFrames.h"

#include "model/Localization.h"
#include "render/SourceMovie.h"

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
    try {
        decoder_ = std::make_unique<media::MovieDecoder>(*media.path, options);
        decoder_->start(start, end);
    } catch (const media::MediaError& error) {
        throw renderError(error);
    }
}

SequentialFrames::~SequentialFrames() = default;

QImage SequentialFrames::frame(double seconds) {
    try {
        const AVFrame* current = decoder_->advance(seconds);
        if (!current) throw RenderError(L10n::text("映像フレームを読み込めませんでした。"));
        const double time = *decoder_->currentTime();
        lastPresentationTime_ = time;
        if (cachedTime_ == time && !cachedImage_.isNull()) return cachedImage_;
        cachedImage_ = converter_.convert(*current, decoder_->info().rotation, maximumSize_);
        cachedTime_ = time;
        return cachedImage_;
    } catch (const media::MediaError& error) {
        throw renderError(error);
    }
}

const AVFrame& SequentialFrames::picture(double seconds, int& rotation) {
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

} // namespace zb
