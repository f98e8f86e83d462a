#include "platform/media/MovieFile.h"

#include "platform/media/MediaError.h"
#include "platform/media/StreamTime.h"

extern "C" {
#include <libavutil/display.h>
}

#include <QLoggingCategory>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

// Silent unless enabled (QT_LOGGING_RULES="zembrolite.media.warning=true").
Q_LOGGING_CATEGORY(lcMedia, "zembrolite.media", QtCriticalMsg)

namespace zb::media {

namespace {

// Demuxers a movie may come through. Audio and still-image demuxers are listed only so that
// those files open and are refused as having no video track; everything else (playlists,
// concatenation lists, image sequences, devices) is never opened.
constexpr const char* kFormatWhitelist =
    "mov,matroska,avi,mpegts,mpeg,mpegvideo,flv,asf,mxf,dv,nut,ogg,ivf,h264,hevc,m4v,wtv,rm,"
    "yuv4mpegpipe,obu,vc1,gxf,"
    "mp3,aac,wav,w64,flac,aiff,caf,ac3,eac3,wv,"
    "gif,apng,ico,bmp_pipe,dds_pipe,dpx_pipe,exr_pipe,gif_pipe,j2k_pipe,jpeg_pipe,jpegls_pipe,"
    "jpegxl_pipe,pam_pipe,pbm_pipe,pcx_pipe,pgm_pipe,ppm_pipe,png_pipe,psd_pipe,qoi_pipe,"
    "sgi_pipe,svg_pipe,tiff_pipe,webp_pipe,xbm_pipe,xpm_pipe,xwd_pipe";

// Larger pictures are refused: decoding them would need gigabytes.
constexpr int kMaximumSide = 16384;
constexpr std::int64_t kMaximumPixels = 8192LL * 8192LL;

bool isStillImageFormat(std::string_view name) {
    const auto endsWith = [&](std::string_view tail) {
        return name.size() >= tail.size() && name.substr(name.size() - tail.size()) == tail;
    };
    return endsWith("_pipe") || name == "gif" || name == "apng" || name == "ico";
}

void logLine(void* object, int level, const char* format, va_list arguments) {
    if (level > AV_LOG_WARNING || !lcMedia().isWarningEnabled()) return;
    char line[1024];
    int prefix = 1;
    av_log_format_line2(object, level, format, arguments, line, sizeof line, &prefix);
    qCWarning(lcMedia, "%s", line);
}

bool valid(AVRational r) {
    return r.num > 0 && r.den > 0;
}

// The nominal rate: the container's average, or the exact rational stream rate when it agrees
// with the average (a 29.97 fps file whose average was stored rounded still reads 30000/1001).
AVRational nominalRate(const AVStream& stream) {
    const AVRational average = stream.avg_frame_rate;
    const AVRational real = stream.r_frame_rate;
    if (valid(average) && valid(real) && std::abs(av_q2d(real) / av_q2d(average) - 1) < 0.002) return real;
    if (valid(average)) return average;
    if (valid(real)) return real;
    return {0, 1};
}

int rotationOf(const AVStream& stream) {
    const auto* matrix = reinterpret_cast<const std::int32_t*>(
        av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!matrix) return 0;
    const double angle = av_display_rotation_get(matrix); // counter-clockwise
    if (!std::isfinite(angle)) return 0;
    const long quarter = std::lround(-angle / 90.0);
    return int(((quarter % 4) + 4) % 4) * 90;
}

bool isPicture(const AVStream& stream) {
    return stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
           stream.codecpar->codec_id != AV_CODEC_ID_NONE &&
           !(stream.disposition & (AV_DISPOSITION_ATTACHED_PIC | AV_DISPOSITION_STILL_IMAGE));
}

// Whether the container's own index already says everything decoding and MovieInfo need, so
// that the stream-info probe, which decodes several frames on one thread before the first
// picture can be asked for, is skipped: the QuickTime family (mp4, mov) keeps the codec, picture
// size, decoder configuration, timestamps, duration and frame rates in its header, and derives
// the H.264 reordering depth from its composition offsets. Other containers, and a header
// missing any of these (an MPEG-4 part 2 track keeps its size in the decoder configuration),
// take the full probe.
bool headerSuffices(const AVFormatContext& format) {
    if (std::string_view(format.iformat->name).substr(0, 4) != "mov,") return false;
    const AVStream* picture = nullptr;
    for (unsigned i = 0; i < format.nb_streams && !picture; ++i)
        if (isPicture(*format.streams[i])) picture = format.streams[i];
    if (!picture) return false; // the probe decides what the file is
    const AVCodecParameters& parameters = *picture->codecpar;
    const bool needsConfiguration = parameters.codec_id == AV_CODEC_ID_H264 ||
                                    parameters.codec_id == AV_CODEC_ID_HEVC ||
                                    parameters.codec_id == AV_CODEC_ID_AV1;
    return parameters.width > 0 && parameters.height > 0 &&
           (!needsConfiguration || (parameters.extradata && parameters.extradata_size > 0)) &&
           valid(picture->r_frame_rate) && valid(picture->avg_frame_rate) &&
           picture->start_time != AV_NOPTS_VALUE && picture->duration != AV_NOPTS_VALUE &&
           picture->duration > 0;
}

double trackDuration(const AVFormatContext& format, const AVStream& stream, double start) {
    if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0)
        return seconds(stream.duration, stream.time_base);
    if (format.duration != AV_NOPTS_VALUE && format.duration > 0) {
        // The container's duration runs from its own start, which may lie before this track's.
        const double containerStart =
            format.start_time != AV_NOPTS_VALUE ? seconds(format.start_time, AV_TIME_BASE_Q) : start;
        return std::max(0.0, seconds(format.duration, AV_TIME_BASE_Q) - (start - containerStart));
    }
    return 0;
}

// A big-endian number of `bytes` bytes.
std::uint64_t bigEndian(const unsigned char* at, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | at[i];
    return value;
}

// Whether a file laid out as QuickTime boxes (mp4, mov) ends inside one of its top-level boxes
// before its index box (`moov`) is whole: a movie whose index was to follow its data, cut short.
// Only the top-level box headers are read.
bool quickTimeEndsEarly(const std::filesystem::path& file) {
    std::error_code error;
    const std::uint64_t size = std::filesystem::file_size(file, error);
    std::ifstream in(file, std::ios::binary);
    if (error || !in) return false;
    constexpr std::string_view kTopLevel[] = {"ftyp", "moov", "mdat", "free", "skip", "wide", "uuid", "pnot", "junk"};
    std::uint64_t at = 0;
    bool data = false;
    for (int boxes = 0; at < size && boxes < 100000; ++boxes) {
        unsigned char header[16];
        in.seekg(std::streamoff(at));
        in.read(reinterpret_cast<char*>(header), sizeof header);
        const auto read = in.gcount();
        in.clear();
        if (read < 8) return boxes > 0; // the file ends inside a box's header
        const std::string_view type(reinterpret_cast<const char*>(header + 4), 4);
        if (std::ranges::find(kTopLevel, type) == std::end(kTopLevel)) return false;
        std::uint64_t length = bigEndian(header, 4);
        if (length == 1) {
            if (read < 16) return true;
            length = bigEndian(header + 8, 8);
        }
        // A length of 0 runs to the end of the file: nothing can be missing after it.
        if (length < 8) return false;
        if (length > size - at) return true;
        if (type == "moov") return false; // the index is whole: the damage lies elsewhere
        data = data || type == "mdat";
        at += length;
    }
    return data && at == size; // the pictures are there, and the file ends where their index was to follow
}

// An EBML variable-length number at `at` (an element's ID with its length marker kept, a size
// without it); `unknown` is set for a size whose value bits are all ones.
std::optional<std::uint64_t> ebmlNumber(const unsigned char*& at, const unsigned char* end, bool id,
                                        bool* unknown = nullptr) {
    if (at >= end || *at == 0) return std::nullopt;
    const int length = std::countl_zero(*at) + 1; // 1 to 8 bytes, marked by the leading zero bits
    if (end - at < length) return std::nullopt;
    const std::uint64_t marker = std::uint64_t(1) << (7 * length);
    std::uint64_t value = bigEndian(at, length);
    at += length;
    if (id) return value;
    value &= marker - 1;
    if (unknown) *unknown = value == marker - 1;
    return value;
}

// The end of a Matroska file's segment as its header declares it; none when the header does not
// say (a segment of unknown size, as live recordings write it).
std::optional<std::uint64_t> matroskaExtent(const std::filesystem::path& file) {
    constexpr std::uint64_t kHeader = 0x1A45DFA3, kSegment = 0x18538067, kVoid = 0xEC;
    unsigned char bytes[4096];
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    const unsigned char* at = bytes;
    const unsigned char* const end = bytes + in.gcount();
    for (int element = 0; element < 16; ++element) {
        const auto id = ebmlNumber(at, end, true);
        bool unknown = false;
        const auto size = ebmlNumber(at, end, false, &unknown);
        if (!id || !size || unknown || (element == 0 && *id != kHeader)) return std::nullopt;
        if (*id == kSegment) return std::uint64_t(at - bytes) + *size;
        if (*id != kHeader && *id != kVoid) return std::nullopt;
        if (*size > std::uint64_t(end - at)) return std::nullopt;
        at += *size;
    }
    return std::nullopt;
}

// Whether a container that keeps no index of where each picture's bytes lie says, in what little
// it declares of its own extent, that the file is cut short: a Matroska segment that runs on past
// the file's end, an MPEG transport stream that ends inside one of its fixed-size packets.
bool endsBeforeItsExtent(const AVFormatContext& format, const std::filesystem::path& file) {
    const std::string_view name = format.iformat->name;
    std::error_code error;
    const std::uint64_t size = std::filesystem::file_size(file, error);
    if (error || size == 0) return false;
    if (name.substr(0, 8) == "matroska") {
        const auto extent = matroskaExtent(file);
        return extent && *extent > size;
    }
    if (name == "mpegts") return size % 188 != 0 && size % 192 != 0 && size % 204 != 0;
    return false;
}

// Counts the frames from the one at `from` seconds on, up to `limit`, while each one's picture is
// among `shown` (presentation times in seconds): the frames a file holds from there.
std::int64_t framesShownFrom(double from, std::vector<double> shown, double fps, std::int64_t limit) {
    std::ranges::sort(shown);
    const double tolerance = 0.25 / fps;
    const auto isShown = [&](std::int64_t n) {
        const double at = double(n) / fps;
        const auto near = std::ranges::lower_bound(shown, at - tolerance);
        return near != shown.end() && *near <= at + tolerance;
    };
    auto n = std::int64_t(std::max(0.0, std::ceil(from * fps - 0.25)));
    while (n < limit && isShown(n))
        ++n;
    return n;
}

// Opens a local file's container with only the movie, audio and still-image demuxers, reading
// the stream information the header lacks. Throws MediaError (`truncated` for a QuickTime file
// cut short before its index).
FormatContextPtr openContainer(const std::string& path, const std::filesystem::path& absolute) {
    using Kind = MediaError::Kind;
    // The "file:" prefix makes FFmpeg read the rest as a plain path even when it contains ':'.
    const std::string url = "file:" + absolute.string();
    AVDictionary* rawOptions = nullptr;
    av_dict_set(&rawOptions, "protocol_whitelist", "file", 0);
    av_dict_set(&rawOptions, "format_whitelist", kFormatWhitelist, 0);
    std::unique_ptr<AVDictionary, DictionaryFreer> options(rawOptions);

    AVFormatContext* raw = nullptr;
    rawOptions = options.release();
    const int opened = avformat_open_input(&raw, url.c_str(), nullptr, &rawOptions);
    options.reset(rawOptions);
    if (opened < 0) {
        if (quickTimeEndsEarly(absolute)) throw MediaError(Kind::truncated, path, "the file ends before its index");
        throw MediaError(Kind::cannotOpen, path, errorText(opened));
    }
    FormatContextPtr format(raw);

    if (isStillImageFormat(format->iformat->name)) throw MediaError(Kind::noVideoTrack, path, "still image");
    if (!headerSuffices(*format)) {
        const int found = avformat_find_stream_info(format.get(), nullptr);
        if (found < 0 && format->nb_streams == 0) throw MediaError(Kind::cannotOpen, path, errorText(found));
    }
    return format;
}

} // namespace

void installMediaLogging() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(logLine); });
}

MovieFile::MovieFile(const std::string& path) : path_(path) {
    installMediaLogging();
    using Kind = MediaError::Kind;
    std::error_code error;
    if (path.empty()) throw MediaError(Kind::cannotOpen, path, "no path");
    const auto absolute = std::filesystem::absolute(std::filesystem::path(path), error);
    // Only regular files: a pipe or device could block or never end.
    if (error || !std::filesystem::is_regular_file(absolute, error))
        throw MediaError(Kind::cannotOpen, path, "not a file");

    absolute_ = absolute.string();
    format_ = openContainer(path, absolute);

    for (unsigned i = 0; i < format_->nb_streams; ++i)
        if (isPicture(*format_->streams[i])) {
            info_.streamIndex = int(i);
            break;
        }
    if (info_.streamIndex < 0) throw MediaError(Kind::noVideoTrack, path, "");

    const AVStream& track = *format_->streams[info_.streamIndex];
    const AVCodecParameters& parameters = *track.codecpar;
    const AVCodec* decoder = avcodec_find_decoder(parameters.codec_id);
    info_.codec = avcodec_get_name(parameters.codec_id);
    if (!decoder) throw MediaError(Kind::unsupported, path, "no decoder for " + info_.codec);
    info_.width = parameters.width;
    info_.height = parameters.height;
    if (info_.width <= 0 || info_.height <= 0 || info_.width > kMaximumSide || info_.height > kMaximumSide ||
        std::int64_t(info_.width) * info_.height > kMaximumPixels)
        throw MediaError(Kind::unsupported, path,
                         "picture size " + std::to_string(info_.width) + "x" + std::to_string(info_.height));

    const AVRational rate = nominalRate(track);
    info_.fpsNumerator = rate.num;
    info_.fpsDenominator = rate.den;
    info_.fps = valid(rate) ? av_q2d(rate) : 0;
    info_.startTime = track.start_time != AV_NOPTS_VALUE ? seconds(track.start_time, track.time_base) : 0;
    info_.duration = trackDuration(*format_, track, info_.startTime);
    info_.frameCount = framesIn(info_.fps, info_.duration);
    info_.rotation = rotationOf(track);

    // Only the chosen track is read from here on.
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        if (int(i) != info_.streamIndex) format_->streams[i]->discard = AVDISCARD_ALL;

    std::optional<std::int64_t> present;
    if (const auto missing = firstMissingSample(); missing >= 0)
        present = framesBefore(missing);
    else if (valid(rate) && endsBeforeItsExtent(*format_, absolute))
        present = framesBeforeEnd();
    if (present) {
        if (*present < 1) throw MediaError(Kind::truncated, path, "no picture before the end of the file");
        if (*present < info_.frameCount) {
            info_.frameCount = *present;
            info_.missingFrom = double(*present) / info_.fps;
            info_.duration = *info_.missingFrom;
        }
    }
}

std::int64_t MovieFile::framesBeforeEnd() const {
    // Read from a little before the end on a container of its own, so that this one stays at the
    // beginning where its readers expect it. Matroska hands out a block only when all its bytes
    // are there; a transport stream's packet ends where the next begins, so its last one is cut.
    const bool lastMayBeCut = std::string_view(format_->iformat->name) == "mpegts";
    struct Sample {
        double time;
        bool key;
    };
    PacketPtr packet = makePacket();
    for (std::int64_t reach = std::int64_t(1) << 20;; reach *= 4) {
        FormatContextPtr tail = openContainer(path_, absolute_);
        if (int(tail->nb_streams) <= info_.streamIndex) return info_.frameCount;
        for (unsigned i = 0; i < tail->nb_streams; ++i)
            if (int(i) != info_.streamIndex) tail->streams[i]->discard = AVDISCARD_ALL;
        const AVStream& track = *tail->streams[info_.streamIndex];
        const double unit = av_q2d(track.time_base);
        const std::int64_t base = track.start_time != AV_NOPTS_VALUE ? track.start_time : 0;
        const std::int64_t size = tail->pb ? avio_size(tail->pb) : -1;
        std::int64_t from = std::max<std::int64_t>(0, size - reach);
        if (from > 0 && av_seek_frame(tail.get(), -1, from, AVSEEK_FLAG_BYTE) < 0) {
            tail = openContainer(path_, absolute_);
            from = 0;
        }
        std::vector<Sample> read;
        while (av_read_frame(tail.get(), packet.get()) >= 0) {
            if (packet->stream_index == info_.streamIndex && packet->size > 0 && packet->pts != AV_NOPTS_VALUE &&
                !(packet->flags & (AV_PKT_FLAG_CORRUPT | AV_PKT_FLAG_DISCARD)))
                read.push_back({double(packet->pts - base) * unit, (packet->flags & AV_PKT_FLAG_KEY) != 0});
            av_packet_unref(packet.get());
        }
        if (lastMayBeCut && !read.empty()) read.pop_back();
        // Every picture shown before the first keyframe read here was stored before it; from
        // there on, the frames count while each one's picture was read.
        const auto key = std::ranges::find_if(read, [](const Sample& s) { return s.key; });
        if (key == read.end()) {
            if (from == 0) return 0;
            continue;
        }
        std::vector<double> shown;
        for (auto s = key; s != read.end(); ++s)
            shown.push_back(s->time);
        return framesShownFrom(key->time, std::move(shown), info_.fps, info_.frameCount);
    }
}

int MovieFile::firstMissingSample() const {
    // Only an index that says where each picture's bytes lie (the QuickTime family's, read from a
    // header at the front) can tell a file cut short from a whole one; the others are left be.
    if (!valid(AVRational{info_.fpsNumerator, info_.fpsDenominator})) return -1;
    const std::int64_t size = format_->pb ? avio_size(format_->pb) : -1;
    if (size <= 0) return -1;
    AVStream* track = stream();
    const int count = avformat_index_get_entries_count(track);
    for (int i = 0; i < count; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(track, i);
        if (entry && entry->size > 0 && entry->pos >= 0 && entry->pos + entry->size > size) return i;
    }
    return -1;
}

std::int64_t MovieFile::framesBefore(int missing) {
    // Pictures are stored in decoding order and none is shown before it is decoded, so every
    // picture shown before the first missing one's decoding time is in the file. Just after it
    // reordering can leave gaps: the pictures stored last are read to find the first one absent.
    AVStream* track = stream();
    const double unit = av_q2d(track->time_base);
    const std::int64_t base = track->start_time != AV_NOPTS_VALUE ? track->start_time : 0;
    const AVIndexEntry* first = avformat_index_get_entry(track, missing);
    const double decodedFrom = double(first->timestamp - base) * unit;

    constexpr int kReorderReach = 64; // samples read back: far beyond any encoder's reordering
    const AVIndexEntry* from = avformat_index_get_entry(track, std::max(0, missing - kReorderReach));
    std::vector<double> shown;
    PacketPtr packet = makePacket();
    if (av_seek_frame(format_.get(), info_.streamIndex, from->timestamp, AVSEEK_FLAG_ANY) >= 0) {
        while (av_read_frame(format_.get(), packet.get()) >= 0) {
            const bool whole = !(packet->flags & AV_PKT_FLAG_CORRUPT) && packet->size > 0;
            const bool stored = packet->dts != AV_NOPTS_VALUE && packet->dts < first->timestamp;
            if (packet->stream_index == info_.streamIndex && whole && stored && packet->pts != AV_NOPTS_VALUE)
                shown.push_back(double(packet->pts - base) * unit);
            av_packet_unref(packet.get());
        }
    }
    // Readers that open this file expect it at its beginning.
    av_seek_frame(format_.get(), info_.streamIndex, avformat_index_get_entry(track, 0)->timestamp,
                  AVSEEK_FLAG_BACKWARD);

    return framesShownFrom(decodedFrom, std::move(shown), info_.fps, info_.frameCount);
}

std::int64_t framesIn(double fps, double duration) {
    const double frames = std::floor(fps * (duration + 0.001));
    return std::isfinite(frames) && frames >= 1 ? std::int64_t(std::min(frames, 1e15)) : 1;
}

MovieInfo probeMovie(const std::string& path) {
    return MovieFile(path).info();
}

} // namespace zb::media
