#pragma once

// A stream's timestamps in seconds, shared by the movie and sound readers.

extern "C" {
#include <libavutil/rational.h>
}

#include <cstdint>

namespace zb::media {

inline double seconds(std::int64_t value, AVRational base) {
    return double(value) * av_q2d(base);
}

} // namespace zb::media
