#pragma once

#include "platform/media/FrameConverter.h"
#include "platform/media/MovieDecoder.h"

#include <QImage>
#include <QSize>

#include <optional>
#include <string>

namespace zb::media {

// Exact frames at any time of one movie, upright and scaled down to a maximum size. Requests
// that move forward within reach keep decoding from where the last one stopped, so reading
// consecutive frames costs one decode each; anything else seeks to the keyframe before the
// time and decodes forward from there.
//
// Not thread-safe: one owner at a time.
class FrameGenerator {
  public:
    // Throws MediaError.
    explicit FrameGenerator(const std::string& path, const DecoderOptions& options = {});

    const MovieInfo& info() const { return decoder_.info(); }

    // The frame on screen at `seconds` (see MovieDecoder): the first frame for times before it,
    // the last for times after the end. Throws MediaError when no frame can be decoded there.
    QImage image(double seconds, QSize maximumSize);

  private:
    MovieDecoder decoder_;
    FrameConverter converter_;
    bool started_ = false;
    std::optional<double> convertedTime_;
    QSize convertedMaximum_;
    QImage converted_;
};

} // namespace zb::media
