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

} // namespace zb::media
