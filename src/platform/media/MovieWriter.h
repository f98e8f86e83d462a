#pragma once

#include "platform/media/FFmpegOwners.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace zb::media {

// The H.264 stream of an exported movie.
struct VideoEncoding {
    int width = 1280;
    int height = 720;
    std::int64_t bitRate = 8'000'000; // average bit/s
    int rateNumerator = 30;           // frames per second as a fraction
    int rateDenominator = 1;
    // x264's speed preset. "veryfast" keeps the encoder well ahead of the composition at these
    // bit rates; slower presets buy little at 8–18 Mbit/s for 720p/1080p.
    std::string preset = "veryfast";
};

// The AAC stream of an exported movie.
struct AudioEncoding {
    int sampleRate = 48000;
    int channels = 2;
    std::int64_t bitRate = 192'000;
};

// A failure of the writer; the layer above turns the kind into a message for the user and may
// add `detail` (FFmpeg's own words) for the log.
class WriterError : public std::runtime_error {
  public:
    enum class Kind {
        videoEncoderUnavailable, // libx264 missing or refusing the settings
        audioEncoderUnavailable, // the AAC encoder missing or refusing the settings
        cannotStart,             // the file cannot be created or its header written
        encodingFailed,          // an encoder failed on a frame
        writeFailed,             // the file could not be written (an I/O error)
        diskFull,                // the file could not be written: no space left (or the quota used up)
        incomplete,              // the trailer could not be written
    };
    WriterError(Kind kind, const std::string& detail);
    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }

  private:
    Kind kind_;
    std::string detail_;
};

// Writes one MPEG-4 movie: an H.264 track (yuv420p, BT.709) and optionally an AAC track, with
// the movie timescale 600000 and the video media timescale rate numerator × 1000. Frame i is
// presented at i × denominator / numerator seconds and lasts one frame period, the last one too,
// so a movie of n frames lasts n periods. Packets of both tracks are interleaved by time in the
// file.
//
// Construction creates the encoders (nothing touches the disk); start() creates the file. The
// video and audio calls may come from two different threads; everything else from one.
class MovieWriter {
  public:
    // Throws WriterError (videoEncoderUnavailable, audioEncoderUnavailable).
    MovieWriter(std::string path, const VideoEncoding& video, const std::optional<AudioEncoding>& audio);
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // For tests: the file refuses every write once this many bytes were written.
    void failWritesAfter(std::int64_t bytes);
    // For tests: the written file cannot be flushed to the disk (as when the disk fills up while
    // the system writes it back).
    void failSync();

    // Creates the file and writes its header. Throws WriterError (cannotStart).
    void start();

    // Converts a composed frame (Format_ARGB32_Premultiplied or RGB32 at the video size, opaque)
    // into a picture the encoder takes. Given the full-colour image `unchanged` of a picture in
    // the encoder's form (`unchangedPicture`), the frame's pixels still equal to it keep that
    // picture's values (see toEncoderPicture). Safe to call from any thread, concurrently.
    FramePtr picture(const QImage& frame, const QImage* unchanged = nullptr,
                     const AVFrame* unchangedPicture = nullptr) const;
    // A picture read in the encoder's form at the video size (see EncoderPictures.h), as it is.
    // Throws WriterError (encodingFailed) for another size or form.
    FramePtr picture(FramePtr read) const;

    // Encodes picture `index` (0, 1, 2, … in order). Throws WriterError.
    void appendVideo(FramePtr picture, std::int64_t index);
    // No more pictures. Throws WriterError.
    void finishVideo();

    // Appends interleaved float samples of the audio format. Throws WriterError.
    void appendAudio(const float* samples, std::int64_t frames);
    // No more sound. Throws WriterError.
    void finishAudio();

    bool hasAudio() const;
    // Seconds of video and of sound handed to the writer so far.
    double videoSeconds() const;
    double audioSeconds() const;

    // Writes the index, flushes the file to the disk and closes it. Throws WriterError
    // (writeFailed, diskFull, incomplete).
    void finish();
    // Stops without finishing: the file is closed as it is (the caller deletes it).
    void cancel();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace zb::media
