#include "platform/media/SampleTimes.h"

#include "platform/media/MediaError.h"
#include "platform/media/MovieFile.h"

#include <algorithm>
#include <cmath>

namespace zb::media {

SampleTimes readSampleTimes(const std::string& path) {
    MovieFile file(path);
    const AVStream& stream = *file.stream();
    const std::int64_t base = stream.start_time != AV_NOPTS_VALUE ? stream.start_time : 0;
    const double unit = av_q2d(stream.time_base);
    SampleTimes result;
    result.fps = file.info().fps;
    PacketPtr packet = makePacket();
    for (int retries = 0;;) {
        const int read = av_read_frame(file.format(), packet.get());
        if (read == AVERROR_EOF) break;
        if (read == AVERROR(EAGAIN) && ++retries < 1000) continue;
        if (read < 0) throw MediaError(MediaError::Kind::unreadable, path, errorText(read));
        if (packet->stream_index == file.info().streamIndex && packet->size > 0 &&
            !(packet->flags & AV_PKT_FLAG_DISCARD) && packet->pts != AV_NOPTS_VALUE) {
            const double time = double(packet->pts - base) * unit;
            if (std::isfinite(time)) result.times.push_back(time);
        }
        av_packet_unref(packet.get());
    }
    if (result.times.empty()) throw MediaError(MediaError::Kind::unreadable, path, "no timed picture");
    std::sort(result.times.begin(), result.times.end());
    return result;
}

} // namespace zb::media
