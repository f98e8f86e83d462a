#pragma once

#include "platform/media/MovieFile.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zb::media {

// The sample layout every part of the preview sound path works in: interleaved 32-bit float.
struct AudioFormat {
    int sampleRate = 48000;
    int channels = 2;
    bool operator==(const AudioFormat&) const = default;
};

// A run of interleaved samples starting at `start` seconds of the movie's time axis.
struct AudioBlock {
    double start = 0;
    std::vector<float> samples;

    std::size_t frames(const AudioFormat& format) const {
        return samples.size() / std::size_t(format.channels);
    }
};

// The sound of a movie file, decoded forward from any position and converted to one format.
// Times are on the movie's own axis: 0 is the first video frame (as for pictures), so sound
// and picture of the same second belong together even when the audio track starts earlier or
// later than the video track.
//
// Not thread-safe: one owner at a time.
class AudioDecoder {
  public:
    // Opens the first audio track of a movie. Throws MediaError: what MovieFile throws, and
    // `unsupported` for a movie without a decodable audio track.
    explicit AudioDecoder(const std::string& path, AudioFormat format = {});
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    const AudioFormat& format() const { return format_; }
    const std::string& path() const { return file_.path(); }
    // Length of the audio track in seconds (0 when the container does not say).
    double duration() const { return duration_; }
    // Where the audio track starts on the movie's time axis (0 when the container does not say).
    double start() const { return start_; }

    // Positions the decoder so that the next block starts exactly at `seconds` (negative
    // counts as 0). Throws MediaError when the file cannot be positioned.
    void seek(double seconds);

    // The next decoded block; none at the end of the track. A corrupt packet is skipped;
    // a read error throws MediaError.
    std::optional<AudioBlock> read();

  private:
    struct Codec;

    bool decodeInto(AudioBlock& block);

    MovieFile file_;
    AudioFormat format_;
    int stream_ = -1;
    double origin_ = 0; // file time of the movie's time 0
    double duration_ = 0;
    double start_ = 0;
    std::unique_ptr<Codec> codec_;
    std::optional<double> target_; // drop samples before this after a seek
    double next_ = 0;              // where the next block starts when a frame carries no time
    bool endOfFile_ = false;
    bool drained_ = false;
};

} // namespace zb::media
