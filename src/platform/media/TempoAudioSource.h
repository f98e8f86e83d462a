#pragma once

#include "platform/media/AudioDecoder.h"
#include "platform/media/TempoFilter.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace zb::media {

// The sound of a movie from any position at any tempo with the pitch kept: the samples a
// player hands to the sound card. Output sample k after a seek to p at tempo t belongs to
// movie time p + k × t ÷ sample rate.
//
// Not thread-safe: one owner at a time.
class TempoAudioSource {
  public:
    // Throws MediaError (see AudioDecoder).
    explicit TempoAudioSource(const std::string& path, AudioFormat format = {});

    const AudioFormat& format() const { return decoder_.format(); }
    double tempo() const { return tempo_; }

    // The next samples start exactly at `seconds` of the movie. Throws MediaError.
    void seek(double seconds);
    // Plays on from the current position at another tempo (finite, above 0). Throws MediaError.
    void setTempo(double tempo);

    // Up to `frames` sample frames, interleaved; fewer only at the end of the track, none
    // after it. Throws MediaError for a read failure.
    std::vector<float> read(std::size_t frames);

    // Movie time of the next sample `read` returns.
    double position() const;
    bool atEnd() const { return ended_ && pending_.empty(); }

  private:
    AudioDecoder decoder_;
    double tempo_ = 1;
    std::unique_ptr<TempoFilter> filter_;
    double origin_ = 0;         // where the last seek went
    std::int64_t produced_ = 0; // frames handed out since then
    std::vector<float> pending_;
    bool ended_ = false;
};

} // namespace zb::media
