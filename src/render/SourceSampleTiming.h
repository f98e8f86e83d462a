#pragma once

#include <limits>
#include <string>
#include <vector>

namespace zb {

// The sorted presentation times of the pictures of a movie's first video track, in seconds from
// its first frame: of every picture, or of those a stretch of source time shows. Immutable once
// made, so decoders of one medium on any thread may share it.
class SourceSampleTiming {
  public:
    // Reads the whole track once, without decoding. Throws RenderError when the file cannot be
    // read to its end or holds no timed picture.
    explicit SourceSampleTiming(const std::string& path);
    // Reads only the pictures on screen from `from` through `to` seconds (media::readSampleTimes),
    // so that a stretch of a long file costs what that stretch holds. Throws RenderError.
    SourceSampleTiming(const std::string& path, double from, double to);
    // Known times of a track of `fps` frames per second; at least one.
    SourceSampleTiming(std::vector<double> times, double fps);

    const std::vector<double>& times() const { return times_; }

    // Whether preceding(seconds) is answered from the times held: within the stretch read.
    bool covers(double seconds) const { return seconds >= from_ && seconds <= to_; }

    // The time of the picture on screen at `seconds`: the latest at or before it (a picture
    // counts from a quarter frame before its own time, as in decoding), or the first picture
    // when `seconds` lies before every picture.
    double preceding(double seconds) const;

  private:
    std::vector<double> times_;
    double tolerance_ = 1e-9;
    double from_ = -std::numeric_limits<double>::infinity();
    double to_ = std::numeric_limits<double>::infinity();
};

} // namespace zb
