#pragma once

#include <stdexcept>
#include <string>

namespace zb::media {

// A failure of the media layer, with what went wrong and the file it concerns. The layer above
// turns it into a translated message for the user; `what()` is an English description for
// logs and developer tools.
class MediaError : public std::runtime_error {
  public:
    enum class Kind {
        cannotOpen,   // missing, unreadable, or not a movie container we read
        noVideoTrack, // opened, but no moving picture in it (audio only, a still image)
        unsupported,  // a video track we cannot decode (unknown codec, absurd picture size)
        unreadable,   // the track is there but yields no picture (corrupt data)
        truncated,    // the file ends before the data of a picture its index lists
        damaged,      // pictures inside the file cannot be decoded (bytes overwritten or lost)
    };

    MediaError(Kind kind, std::string path, const std::string& detail);

    Kind kind() const { return kind_; }
    const std::string& path() const { return path_; }
    // The last path component, as messages name the file.
    std::string fileName() const;

  private:
    Kind kind_;
    std::string path_;
};

// FFmpeg's text for an error code.
std::string errorText(int code);

} // namespace zb::media
