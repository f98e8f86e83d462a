#pragma once

#include <string>
#include <vector>

namespace zb::media {

// The presentation times of every picture of a movie's first video track, in seconds from the
// track's first frame, ascending, read from the container without decoding (it still reads the
// whole file). Pictures the container marks as not shown and those without a time are left
// out; of a file cut short (MovieInfo::missingFrom), only the pictures before the missing ones.
// Throws MediaError when the file cannot be read to its end or holds no timed picture.
struct SampleTimes {
    std::vector<double> times;
    double fps = 0; // the track's nominal frame rate
};
SampleTimes readSampleTimes(const std::string& path);

// The same times from the picture on screen at `from` through the one on screen at `to` (a
// picture counts from a quarter frame before its time, as MovieDecoder counts it; before the
// first picture, the first), read from the keyframe before `from`, found through the container's
// index where it has one, to the packets past `to`: what the whole listing holds there, for the
// reading of that stretch alone.
SampleTimes readSampleTimes(const std::string& path, double from, double to);

} // namespace zb::media
