#pragma once

#include <string>
#include <vector>

namespace zb {

// The sorted presentation times of every picture of a movie's first video track, in seconds from
// its first frame. Immutable once made, so decoders of one medium on any thread may share it.
class SourceSampleTiming {
  public:
    // Reads the whole track once, without decoding. Throws RenderError when the file cannot be
    // read to its end or holds no timed picture.
    explicit SourceSampleTiming(const std::string& path);
    // Known times of a track of `fps` frames per second; at least one.
    SourceSampleTiming(std::vector<double> times, double fps);

    const std::vector<double>& times() const { return times_; }

    // The time of the picture on screen at `seconds`: the latest at or before it (a picture
    // counts from a quarter frame before its own time, as in decoding), or the first picture
    // when `seconds` lies before every picture.
    double preceding(double seconds) const;

  private:
    std::vector<double> times_;
    double tolerance_ = 1e-9;
};

} // namespace zb
