#pragma once

#include <cstdint>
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
    double duration = 0;         // of the video track
    std::int64_t frameCount = 0; // max(1, ⌊fps × (duration + 1 ms)⌋)
    int width = 0;               // picture as stored, before rotation
    int height = 0;
    int rotation = 0;     // clockwise degrees that show the picture upright: 0, 90, 180 or 270
    double startTime = 0; // file time of the first frame, which counts as time 0
    std::string codec;

    int displayWidth() const { return rotation % 180 == 0 ? width : height; }
    int displayHeight() const { return rotation % 180 == 0 ? height : width; }
};

// Reads a local movie file's first video track. Throws MediaError: `cannotOpen` for a missing
// or unreadable file or one that is no container we read, `noVideoTrack` for audio files,
// still images and files whose only pictures are cover art, `unsupported` for a track we
// cannot decode.
MovieInfo probeMovie(const std::string& path);

} // namespace zb::media
