#include "platform/media/SampleTimes.h"

#include "platform/media/MediaError.h"
#include "platform/media/MovieDecoder.h"
#include "platform/media/MovieFile.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string_view>

namespace zb::media {

namespace {

struct Read {
    std::vector<double> times; // ascending
    std::vector<double> keys;  // the keyframes' times, in the order read
};

// Reads the track's packets from where the file stands, keeping the times of its shown pictures,
// until `stop` says the reading may end (given each packet read).
template <class Stop> Read readTimes(MovieFile& file, Stop&& stop) {
    const AVStream& stream = *file.stream();
    const std::int64_t base = stream.start_time != AV_NOPTS_VALUE ? stream.start_time : 0;
    const double unit = av_q2d(stream.time_base);
    const std::optional<double> missing = file.info().missingFrom;
    Read result;
    std::vector<double>& times = result.times;
    PacketPtr packet = makePacket();
    for (int retries = 0;;) {
        const int read = av_read_frame(file.format(), packet.get());
        if (read == AVERROR_EOF) break;
        if (read == AVERROR(EAGAIN) && ++retries < 1000) continue;
        // A file cut short ends where its data does; its missing pictures are the readers' to report.
        if (read < 0 && missing) break;
        if (read < 0) throw MediaError(MediaError::Kind::unreadable, file.path(), errorText(read));
        if (packet->stream_index == file.info().streamIndex) {
            if (packet->size > 0 && !(packet->flags & (AV_PKT_FLAG_DISCARD | AV_PKT_FLAG_CORRUPT)) &&
                packet->pts != AV_NOPTS_VALUE) {
                const double time = double(packet->pts - base) * unit;
                if (std::isfinite(time) && (!missing || time < *missing)) {
                    times.push_back(time);
                    if (packet->flags & AV_PKT_FLAG_KEY) result.keys.push_back(time);
                }
            }
            const auto seconds = [&](std::int64_t stamp) {
                return stamp == AV_NOPTS_VALUE ? std::optional<double>() : double(stamp - base) * unit;
            };
            if (stop(seconds(packet->dts), seconds(packet->pts), (packet->flags & AV_PKT_FLAG_KEY) != 0)) {
                av_packet_unref(packet.get());
                break;
            }
        }
        av_packet_unref(packet.get());
    }
    std::sort(times.begin(), times.end());
    return result;
}

} // namespace

SampleTimes readSampleTimes(const std::string& path) {
    MovieFile file(path);
    SampleTimes result;
    result.fps = file.info().fps;
    result.times = readTimes(file, [](auto, auto, bool) { return false; }).times;
    if (result.times.empty()) throw MediaError(MediaError::Kind::unreadable, path, "no timed picture");
    return result;
}

SampleTimes readSampleTimes(const std::string& path, double from, double to) {
    if (!(from > 0)) from = 0;
    if (!(to >= from)) to = from;
    auto file = std::make_unique<MovieFile>(path);
    SampleTimes result;
    result.fps = file->info().fps;
    // A picture counts as on screen from a quarter frame before its time, as in decoding.
    from += onScreenTolerance(result.fps);
    to += onScreenTolerance(result.fps);

    // Pictures are stored in decoding order, and none is shown before it is decoded: once a
    // packet's decoding time is past `to`, no later one is shown by then. Without decoding times
    // (Matroska gives none), the second keyframe shown after `to` ends it: the pictures stored
    // after a keyframe are shown after the one before it.
    int keysAfter = 0;
    const auto past = [&](std::optional<double> dts, std::optional<double> pts, bool key) {
        if (dts && *dts > to) return true;
        return key && pts && *pts > to && ++keysAfter >= 2;
    };
    // The keyframe a seek lands on can be shown after `from` (an index of decoding times, a
    // transport stream searched by its timestamps): then it seeks again from further back, until
    // a picture at or before `from` is read, or reads the file as opened, from its start.
    bool fromStart = from <= 0;
    bool moved = false; // the file no longer stands where it was opened
    // A demuxer without an index (a transport stream) finds where a picture starts only by
    // reading on: the pictures stored just after where a seek lands can be lost or cut. From the
    // second keyframe read on, everything is as a reading from the start finds it.
    const std::string_view container = file->format()->iformat->name;
    const bool indexed = container.starts_with("mov,") || container.starts_with("matroska");
    for (double back = 0;; back = back == 0 ? 1 : back * 2) {
        if (!fromStart) {
            const AVStream& stream = *file->stream();
            const std::int64_t base = stream.start_time != AV_NOPTS_VALUE ? stream.start_time : 0;
            const double ticks =
                std::clamp(std::floor(std::max(0.0, from - back) / av_q2d(stream.time_base)), -4e18, 4e18);
            moved = true;
            if (av_seek_frame(file->format(), file->info().streamIndex, base + std::int64_t(ticks),
                              AVSEEK_FLAG_BACKWARD) < 0)
                fromStart = true;
        }
        if (fromStart && moved) file = std::make_unique<MovieFile>(path);
        keysAfter = 0;
        const Read read = readTimes(*file, past);
        const std::vector<double>& times = read.times;
        const std::size_t settle = fromStart || indexed ? 0 : 1;
        const std::optional<double> settled =
            read.keys.size() > settle ? read.keys[settle] : std::optional<double>();
        if (fromStart || (settled && *settled <= from && !times.empty() && times.front() <= from)) {
            // From the picture on screen at `from` (the first when none is yet) through `to`.
            auto first = std::upper_bound(times.begin(), times.end(), from);
            if (first != times.begin()) --first;
            result.times.assign(first, std::upper_bound(first, times.end(), to));
            break;
        }
        if (from - back <= 0) fromStart = true;
    }
    if (result.times.empty()) throw MediaError(MediaError::Kind::unreadable, path, "no timed picture");
    return result;
}

} // namespace zb::media
