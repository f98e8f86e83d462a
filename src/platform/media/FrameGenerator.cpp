/*
 * Positions the decoder for the asked time, converts the frame it yields and keeps that image for
 * repeated requests.
 */
#include "platform/media/FrameGenerator.h"

#include "platform/media/MediaError.h"

namespace zb::media {

FrameGenerator::FrameGenerator(const std::string& path, const DecoderOptions& options)
    : decoder_(path, options) {}

QImage FrameGenerator::image(double seconds, QSize maximumSize) {
    if (!started_ || !decoder_.reachesByDecoding(seconds)) {
        // Stays false if start() throws, so the next request seeks again.
        started_ = false;
        convertedTime_.reset();
        decoder_.start(seconds);
        started_ = true;
    }
    const AVFrame* frame = decoder_.advance(seconds);
    if (!frame) throw MediaError(MediaError::Kind::unreadable, decoder_.path(), "no frame");
    const double time = *decoder_.currentTime();
    // Two requested times within one frame yield the same frame time, so the second skips
    // conversion.
    if (convertedTime_ == time && convertedMaximum_ == maximumSize) return converted_;
    converted_ = converter_.convert(*frame, info().rotation, maximumSize);
    convertedTime_ = time;
    convertedMaximum_ = maximumSize;
    return converted_;
}

} // namespace zb::media
