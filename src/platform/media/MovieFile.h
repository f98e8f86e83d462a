#pragma once

#include "platform/media/FFmpegOwners.h"
#include "platform/media/MovieProbe.h"

#include <string>

namespace zb::media {

// An opened movie container and its first real video track. Outside input reaches FFmpeg only
// here, and only as a local regular file: the path is opened through the "file" protocol alone,
// and only with demuxers of movie, audio and still-image formats (the latter two so that they
// can be refused with the right message).
class MovieFile {
  public:
    // Throws MediaError (see probeMovie).
    explicit MovieFile(const std::string& path);

    const std::string& path() const { return path_; }
    const MovieInfo& info() const { return info_; }
    AVFormatContext* format() const { return format_.get(); }
    AVStream* stream() const { return format_->streams[info_.streamIndex]; }

  private:
    // The first sample of the track, in the index's order, whose data lies past the end of the
    // file; -1 when there is none or the index does not say.
    int firstMissingSample() const;
    // How many frames from the first are in the file when sample `missing` is the first absent.
    std::int64_t framesBefore(int missing);
    // How many frames from the first are in a file cut short whose container keeps no such index,
    // read from the pictures stored last.
    std::int64_t framesBeforeEnd() const;

    std::string path_;
    std::string absolute_; // the path made absolute
    FormatContextPtr format_;
    MovieInfo info_;
};

// Routes FFmpeg's log lines to the "zembrolite.media" logging category (silent by default).
void installMediaLogging();

} // namespace zb::media
