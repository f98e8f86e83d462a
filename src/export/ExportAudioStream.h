#pragma once

// Carries the export's audio composition into the movie's AAC track, a few buffers at a time,
// in step with the video frames, so the file is interleaved and no more than a fraction of a
// second of decoded sound is held at any time.

#include "export/ExportAudioTimeline.h"
#include "platform/media/AudioDecoder.h"
#include "platform/media/MovieWriter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zb {

// Reads an audio composition back as interleaved 48 kHz stereo float samples: the pieces'
// sound and silence between and after them, exactly as long as the composition.
class ExportAudioReader {
  public:
    static constexpr int sampleRate = 48000;
    static constexpr int channels = 2;
    static constexpr int bufferFrames = 1024;

    explicit ExportAudioReader(ExportAudioComposition composition);
    ~ExportAudioReader();

    // The next buffer of at most bufferFrames frames; false at the end. Throws RenderError when
    // a file cannot be decoded.
    bool next(std::vector<float>& samples);

    std::int64_t totalFrames() const { return total_; }

  private:
    ExportAudioComposition composition_;
    std::int64_t total_ = 0;
    std::int64_t position_ = 0;
    std::size_t piece_ = 0;
    std::unique_ptr<media::AudioDecoder> decoder_;
    std::int64_t pieceRead_ = 0; // frames of the current piece delivered so far
    std::vector<float> carry_;   // decoded samples not yet delivered
};

class ExportAudioStream {
  public:
    using Stage = std::function<void(const std::string&)>;

    // The stream of the range's sound, or none when nothing is heard (the movie then has no
    // audio track). Throws what the composition throws.
    static std::unique_ptr<ExportAudioStream> make(const Project& project,
                                                   const std::optional<TimelineExportRange>& range,
                                                   Stage stage, const ExportCancellation* cancellation);

    // The settings of the AAC track.
    static media::AudioEncoding encoding();

    void start();
    // Appends at most 8 buffers while the writer's sound is not ahead of its picture; true when
    // it appended any. Never waits.
    bool appendAvailable(media::MovieWriter& writer);
    // Appends the rest after the last video frame and ends the track.
    void finish(media::MovieWriter& writer);
    bool finished() const { return finished_; }

  private:
    ExportAudioStream(ExportAudioComposition composition, Stage stage,
                      const ExportCancellation* cancellation);
    bool ready(const media::MovieWriter& writer) const;

    ExportAudioReader reader_;
    Stage stage_;
    const ExportCancellation* cancellation_;
    bool requestedFirstSample_ = false;
    bool videoDone_ = false;
    bool finished_ = false;
    std::vector<float> pending_;
};

} // namespace zb
