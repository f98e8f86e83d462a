#include "platform/media/SampleTimes.h"

#include "platform/media/MediaError.h"
#include "platform/media/MovieFile.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace zb::media {

SampleTimes readSampleTimes(const std::string& path) {
    MovieFile file(path);
    const AVStream& stream = *file.stream();
    const std::int64_t base = stream.start_time != AV_NOPTS_VALUE ? stream.start_time : 0;
    const double unit = av_q2d(stream.time_base);
    SampleTimes result;
    result.fps = file.info().fps;
    const std::optional<double> missing = file.info().missingFrom;
    PacketPtr packet = makePacket();
    for (int retries = 0;;) {
        const int read = av_read_frame(file.format(), packet.get());
        if (read == AVERROR_EOF) break;
        if (read == AVERROR(EAGAIN) && ++retries < 1000) continue;
        // A file cut short ends where its data does; its missing pictures are the readers' to report.
        if (read < 0 && missing) break;
        if (read < 0) throw MediaError(MediaError::Kind::unreadable, path, errorText(read));
        if (packet->stream_index == file.info().streamIndex && packet->size > 0 &&
            !(packet->flags & (AV_PKT_FLAG_DISCARD | AV_PKT_FLAG_CORRUPT)) && packet->pts != AV_NOPTS_VALUE) {
            const double time = double(packet->pts - base) * unit;
            if (std::isfinite(time) && (!missing || time < *missing)) result.times.push_back(time);
        }
        av_packet_unref(packet.get());
    }
    if (result.times.empty()) throw MediaError(MediaError::Kind::unreadable, path, "no timed picture");
    std::sort(result.times.begin(), result.times.end());
    return result;
}

} // namespace zb::media
