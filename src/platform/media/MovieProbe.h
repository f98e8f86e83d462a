#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zb::media {

// What a movie file says about its first video track, read from the container without decoding.
// Times are seconds; frame n of the movie is the frame on screen `n / fps` seconds after the
// track's first frame.
struct MovieInfo {
    int streamIndex = -1;
    double fps = 0; // nominal frame rate
    int fpsNumerator = 0;
    int fpsDenominator = 1;
    double duration = 0;         // of the video track; of its intact part when the file ends early
    std::int64_t frameCount = 0; // framesIn(fps, duration)
    int width = 0;               // picture as stored, before rotation
    int height = 0;
    int rotation = 0;     // clockwise degrees that show the picture upright: 0, 90, 180 or 270
    double startTime = 0; // file time of the first frame, which counts as time 0
    std::string codec;
    // Set when the file ends before the data of pictures its index lists, or before the extent
    // its header declares (a download or copy cut short): the time from which the pictures are
    // missing. Frames before it all read.
    std::optional<double> missingFrom;

    int displayWidth() const { return rotation % 180 == 0 ? width : height; }
    int displayHeight() const { return rotation % 180 == 0 ? height : width; }
};

// The frames of a track of `fps` frames per second that lasts `duration` seconds:
// max(1, ⌊fps × (duration + 1 ms)⌋). A movie that ends on a frame gives a product a hair either
// side of a whole number: containers round durations to their time base (Matroska to
// milliseconds) and 29.97 fps is no exact binary fraction. The millisecond keeps its last frame.
// `fps` is the exact rate (fpsNumerator / fpsDenominator), not a rounded copy of it.
std::int64_t framesIn(double fps, double duration);

// Reads a local movie file's first video track. Throws MediaError: `cannotOpen` for a missing
// or unreadable file or one that is no container we read, `noVideoTrack` for audio files,
// still images and files whose only pictures are cover art, `unsupported` for a track we
// cannot decode, `truncated` for a file that ends before the data of its first picture or, for
// the QuickTime family, before the index that was to follow its data.
MovieInfo probeMovie(const std::string& path);

} // namespace zb::media
