/*
 * Composes the text of media errors and turns FFmpeg's error codes and null allocations into
 * strings and std::bad_alloc.
 */
#include "platform/media/MediaError.h"

#include "platform/media/FFmpegOwners.h"

#include <new>

namespace zb::media {

namespace {

const char* kindText(MediaError::Kind kind) {
    switch (kind) {
    case MediaError::Kind::cannotOpen:
        return "cannot open";
    case MediaError::Kind::noVideoTrack:
        return "no video track";
    case MediaError::Kind::unsupported:
        return "unsupported video";
    case MediaError::Kind::unreadable:
        return "unreadable video";
    case MediaError::Kind::truncated:
        return "video file cut short";
    case MediaError::Kind::damaged:
        return "damaged video";
    }
    // Reached only by a value outside the enumerators; without a default case, compilers can warn
    // about a Kind lacking text.
    return "media error";
}

} // namespace

// The base class is built before path_, so the message reads `path` before it is moved from.
MediaError::MediaError(Kind kind, std::string path, const std::string& detail)
    : std::runtime_error(std::string(kindText(kind)) + ": " + path +
                         (detail.empty() ? "" : " (" + detail + ")")),
      kind_(kind), path_(std::move(path)) {}

std::string MediaError::fileName() const {
    // "/a/b.mov" gives "b.mov"; a path without a slash is returned whole.
    const auto slash = path_.find_last_of('/');
    return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // For an unknown code av_strerror reports failure but still writes a generic text, so its
    // result is not needed.
    av_strerror(code, text, sizeof text);
    return text;
}

FramePtr makeFrame() {
    FramePtr frame(av_frame_alloc());
    if (!frame) throw std::bad_alloc();
    return frame;
}

PacketPtr makePacket() {
    PacketPtr packet(av_packet_alloc());
    if (!packet) throw std::bad_alloc();
    return packet;
}

} // namespace zb::media
