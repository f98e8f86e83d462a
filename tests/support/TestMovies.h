#pragma once

// Small movies made in-process with libx264 for media tests. Frame i of an index movie shows i
// as large colour blocks that survive compression, scaling and rotation back, so a test can
// tell which frame any reading path returned.

#include <QImage>
#include <QSize>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zb::test {

struct TestMovieOptions {
    int width = 320;
    int height = 180;
    int rateNumerator = 25; // frame rate as a fraction: 30000/1001 is 29.97 fps
    int rateDenominator = 1;
    int frames = 50;
    int bFrames = 0;            // most B-frames in a row
    bool steadyBFrames = false; // always that many, not as the encoder sees fit
    int keyframeInterval = 12;
    double startSeconds = 0;    // time stamp of the first frame
    int rotation = 0;           // clockwise display rotation stored in the file (mp4 only)
    std::string format = "mp4"; // FFmpeg muxer name: "mp4", "matroska", "mov", ...
    bool faststart = false;     // mp4: index before the data, as streaming files have it
    double toneHz = 0;          // a stereo AAC track with a sine tone of this pitch; 0: no sound
    int toneSampleRate = 48000;
};

// Encodes pictures into a movie file. Throws std::runtime_error on any failure.
class TestMovieWriter {
  public:
    TestMovieWriter(const std::string& path, const TestMovieOptions& options);
    ~TestMovieWriter();
    TestMovieWriter(const TestMovieWriter&) = delete;
    TestMovieWriter& operator=(const TestMovieWriter&) = delete;

    // Appends one frame; the picture is scaled to the movie's size when it differs.
    void add(const QImage& picture);
    // Flushes the encoder and closes the file; called by the destructor when not called before.
    void finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// The picture of frame `index` of an index movie.
QImage indexPicture(int index, QSize size);
// Writes an index movie of `options.frames` frames.
void writeIndexMovie(const std::string& path, const TestMovieOptions& options);
// Writes at `path` a movie of `frames` frames, each of them `picture`.
void writeStillMovie(const std::string& path, const QImage& picture, int frames = 25);
// Keeps the first `fraction` of a file's bytes, as `head -c` or a download broken off leaves it.
void cutShort(const std::string& path, double fraction);

// Overwrites the bytes from `from` to `to` (fractions of the file's size) with noise, as a bad
// sector or a broken copy leaves a file: its length and both ends stay as they were.
void overwriteMiddle(const std::string& path, double from, double to);

// The index an upright frame of an index movie shows; none when its blocks do not read as one.
std::optional<int> indexShown(const QImage& frame);
// The same for a frame shown turned clockwise by `rotation` degrees.
std::optional<int> indexShown(const QImage& frame, int rotation);

// Whether the `ffmpeg` command line is installed (it serves as the reference for frame identity).
bool ffmpegAvailable();
// Frames of a movie as the ffmpeg command line extracts them (`-vf select=eq(n\,N)`, rotation
// applied), by frame number; empty when ffmpeg fails. One run for all of them.
std::map<int, QImage> ffmpegFrames(const std::string& movie, std::vector<int> frames);

} // namespace zb::test
