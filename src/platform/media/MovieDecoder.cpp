#include "platform/media/MovieDecoder.h"

#include "platform/media/LargeFramePool.h"
#include "platform/media/MediaError.h"
#include "platform/media/StreamTime.h"

#include <QThread>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zb::media {

namespace {

// Consecutive decoding errors after which a file counts as unreadable rather than damaged.
constexpr int kErrorBudget = 500;
// Frames missing beyond a picture's duration, without any error, after which the container is
// taken to have dropped damaged data (see pictureLostAt).
constexpr double kSilentLossFrames = 4;

} // namespace

MediaError MovieDecoder::tooManyErrors(int code) const {
    // A track that gave pictures before is damaged from here on; one that never did is unreadable.
    return MediaError(picturesDecoded_ > 0 ? MediaError::Kind::damaged : MediaError::Kind::unreadable,
                      file_.path(), errorText(code));
}

int defaultDecodingThreads() {
    return std::clamp(QThread::idealThreadCount(), 1, 4);
}

double onScreenTolerance(double fps) {
    return std::isfinite(fps) && fps > 0 ? std::min(0.25 / fps, 0.25) : 1e-9;
}

MovieDecoder::MovieDecoder(const std::string& path, const DecoderOptions& options)
    : file_(path), packet_(makePacket()), wanted_(options.wanted), stopped_(options.stopped),
      decoded_(options.decoded) {
    const AVStream& stream = *file_.stream();
    const AVCodec* decoder = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!decoder) throw MediaError(MediaError::Kind::unsupported, path, "no decoder");
    codec_.reset(avcodec_alloc_context3(decoder));
    if (!codec_) throw std::bad_alloc();
    int result = avcodec_parameters_to_context(codec_.get(), stream.codecpar);
    if (result < 0) throw MediaError(MediaError::Kind::unsupported, path, errorText(result));
    codec_->thread_count = options.decodingThreads > 0 ? options.decodingThreads
                           : options.threads > 0       ? options.threads
                                                       : defaultDecodingThreads();
    codec_->pkt_timebase = stream.time_base;
    codec_->max_pixels = 8192LL * 8192LL; // as MovieFile allows; a damaged stream may claim more
    if (options.thumbnails) codec_->skip_loop_filter = AVDISCARD_ALL;
    if (options.largePages || options.releasablePictures) {
        framePool_ = std::make_unique<LargeFramePool>(options.largePages ? LargeFramePool::Pages::whole
                                                                         : LargeFramePool::Pages::fitted);
        LargeFramePool::install(*codec_, *framePool_);
    }
    result = avcodec_open2(codec_.get(), decoder, nullptr);
    if (result < 0) throw MediaError(MediaError::Kind::unsupported, path, errorText(result));

    const double fps = info().fps;
    frameStep_ = std::isfinite(fps) && fps > 0 ? 1 / fps : 0;
    tolerance_ = onScreenTolerance(fps);
    base_ = stream.start_time != AV_NOPTS_VALUE ? stream.start_time : 0;
}

MovieDecoder::~MovieDecoder() = default;

void MovieDecoder::releaseIdlePictures() {
    if (framePool_) framePool_->releaseIdle();
}

std::size_t MovieDecoder::pictureBytesMapped() const {
    return framePool_ ? framePool_->mappedBytes() : 0;
}

std::optional<double> MovieDecoder::currentTime() const {
    if (!hasCurrent_) return std::nullopt;
    return currentTime_;
}

std::int64_t MovieDecoder::streamTime(double seconds) const {
    const double ticks = seconds / av_q2d(file_.stream()->time_base);
    constexpr double limit = 4e18;
    return base_ + std::int64_t(std::clamp(std::isfinite(ticks) ? std::floor(ticks) : 0.0, -limit, limit));
}

double MovieDecoder::timeOf(const AVFrame& frame) {
    std::int64_t stamp = frame.best_effort_timestamp;
    if (stamp == AV_NOPTS_VALUE) stamp = frame.pts;
    double time;
    if (stamp != AV_NOPTS_VALUE)
        time = double(stamp - base_) * av_q2d(file_.stream()->time_base);
    else
        time = lastTime_ ? *lastTime_ + frameStep_ : 0;
    lastTime_ = time;
    return time;
}

bool MovieDecoder::decode(AVFrame* into, double& time) {
    int errors = 0;
    for (;;) {
        int result = avcodec_receive_frame(codec_.get(), into);
        if (result == 0) {
            ++picturesDecoded_;
            pulledAfterLoss_ = troubled_;
            troubled_ = false;
            time = timeOf(*into);
            if (decoded_) decoded_(*into, time);
            return true;
        }
        if (result == AVERROR_EOF) return false;
        if (result != AVERROR(EAGAIN)) {
            troubled_ = true;
            if (++errors > kErrorBudget) throw tooManyErrors(result);
            continue;
        }
        if (draining_) return false;

        if (!packetWaiting_) {
            if (stopped_ && stopped_()) return false;
            result = av_read_frame(file_.format(), packet_.get());
            fresh_ = false;
            if (result == AVERROR(EAGAIN)) {
                if (++errors > kErrorBudget) throw tooManyErrors(result);
                continue;
            }
            if (result < 0) {
                // End of file, or a file that ends early: hand out what the decoder still holds.
                avcodec_send_packet(codec_.get(), nullptr);
                draining_ = true;
                readPosition_ = std::numeric_limits<std::int64_t>::max();
                continue;
            }
            if (packet_->stream_index != file_.info().streamIndex) {
                av_packet_unref(packet_.get());
                continue;
            }
            // A demuxer that met bytes it could not use (a transport stream's lost packets)
            // hands on what it could still make out, marked.
            if (packet_->flags & AV_PKT_FLAG_CORRUPT) troubled_ = true;
            const std::int64_t stamp = packet_->dts != AV_NOPTS_VALUE ? packet_->dts : packet_->pts;
            if (stamp != AV_NOPTS_VALUE) readPosition_ = stamp;
            // The decoder itself tells reference pictures from others; it drops only the latter.
            if (wanted_) codec_->skip_frame = unwanted(*packet_) ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        }
        result = avcodec_send_packet(codec_.get(), packet_.get());
        packetWaiting_ = result == AVERROR(EAGAIN);
        if (packetWaiting_) continue;
        av_packet_unref(packet_.get());
        // A damaged packet is skipped; the decoder recovers at the next picture it can use, and
        // the pictures in between are the damaged ones.
        if (result < 0) {
            troubled_ = true;
            if (++errors > kErrorBudget) throw tooManyErrors(result);
        }
    }
}

bool MovieDecoder::unwanted(const AVPacket& packet) const {
    // Without its time and duration a picture's time on screen is unknown: it is decoded.
    if (packet.pts == AV_NOPTS_VALUE || packet.duration <= 0) return false;
    const double base = av_q2d(file_.stream()->time_base);
    const double from = double(packet.pts - base_) * base - tolerance_;
    return !wanted_(from, from + double(packet.duration) * base);
}

bool MovieDecoder::pull(AVFrame* into, double& time) {
    if (hasPending_) {
        av_frame_unref(into);
        av_frame_move_ref(into, pending_.get());
        time = pendingTime_;
        pulledAfterLoss_ = pendingAfterLoss_;
        hasPending_ = false;
    } else if (rangeEnded_ || !decode(into, time)) {
        if (!rangeEnded_) endsAfterLoss_ = troubled_;
        rangeEnded_ = true;
        return false;
    }
    if (time >= end_ - tolerance_) {
        av_frame_unref(into);
        rangeEnded_ = true;
        return false;
    }
    return true;
}

void MovieDecoder::seek(double seconds, bool firstByte) {
    AVFormatContext* format = file_.format();
    const int index = file_.info().streamIndex;
    int result = firstByte ? av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE) : -1;
    if (result < 0)
        result = av_seek_frame(format, index, streamTime(std::max(0.0, seconds)), AVSEEK_FLAG_BACKWARD);
    if (result < 0) result = av_seek_frame(format, index, streamTime(0), AVSEEK_FLAG_BACKWARD);
    if (result < 0) result = av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE);
    if (result < 0) throw MediaError(MediaError::Kind::unreadable, file_.path(), errorText(result));
    avcodec_flush_buffers(codec_.get());
    av_packet_unref(packet_.get());
    troubled_ = false;
    endsAfterLoss_ = false;
    packetWaiting_ = false;
    draining_ = false;
    hasPending_ = false;
    lastTime_.reset();
    readPosition_ = std::numeric_limits<std::int64_t>::min();
}

void MovieDecoder::start(double seconds, double end) {
    if (!std::isfinite(seconds)) seconds = seconds > 0 ? 1e12 : 0;
    const double target = seconds + tolerance_;
    end_ = end;
    hasCurrent_ = false;
    hasNext_ = false;
    shownClean_ = false;
    if (seconds >= end - tolerance_) {
        // An empty range: nothing to read.
        rangeEnded_ = true;
        hasPending_ = false;
        return;
    }
    // Seeking lands on the keyframe before a time; when the container's index counts decoding
    // times, that keyframe can still be shown after the target, so step back until the first
    // frame decoded is not later than the target or the seek reached the beginning. A transport
    // stream is searched by its timestamps, and a seek to its very start can still land on a later
    // keyframe: then it is read again from its first byte.
    bool fromFirstByte = false;
    for (double back = 0;; back = back == 0 ? 1 : back * 2) {
        const double from = seconds - back;
        const bool seeked = fromFirstByte || !fresh_ || !nearBeginning(from);
        if (seeked) seek(from, fromFirstByte);
        fresh_ = false;
        rangeEnded_ = false;
        hasNext_ = false;
        double time = 0;
        while (pull(scratch_.get(), time)) {
            if (hasNext_ && time > target) {
                std::swap(pending_, scratch_);
                pendingTime_ = time;
                pendingAfterLoss_ = pulledAfterLoss_;
                hasPending_ = true;
                break;
            }
            if (hasNext_ && !damaged(*next_)) shownClean_ = true;
            std::swap(next_, scratch_);
            nextTime_ = time;
            nextAfterLoss_ = pulledAfterLoss_;
            hasNext_ = true;
            if (time > target) break;
        }
        if (fromFirstByte || (hasNext_ && nextTime_ <= target)) return;
        if (from <= 0) {
            // Nothing is earlier when the file was read as opened; a seek to its start may not be.
            if (!seeked) return;
            fromFirstByte = true;
        }
        if (hasNext_) {
            // Found only later frames: drop them before reading again from further back.
            av_frame_unref(next_.get());
            hasNext_ = false;
        }
        if (hasPending_) {
            av_frame_unref(pending_.get());
            hasPending_ = false;
        }
    }
}

const AVFrame* MovieDecoder::advance(double seconds) {
    if (std::isnan(seconds)) seconds = -std::numeric_limits<double>::infinity();
    const double target = seconds + tolerance_;
    // The picture on screen then is not in the file: handing out the last one read instead would
    // pass a damaged file off as whole.
    if (const auto& missing = info().missingFrom;
        missing && target >= *missing && *missing < end_ - tolerance_)
        throw MediaError(MediaError::Kind::truncated, file_.path(), "the file ends before this picture");
    while (hasNext_) {
        if (hasCurrent_ && nextTime_ > target) break;
        if (hasCurrent_ && !damaged(*current_)) shownClean_ = true;
        std::swap(current_, next_);
        currentTime_ = nextTime_;
        hasCurrent_ = true;
        hasNext_ = false; // stays false when reading throws, so no stale frame is taken later
        hasNext_ = pull(next_.get(), nextTime_);
        nextAfterLoss_ = hasNext_ && pulledAfterLoss_;
    }
    // A picture the codec concealed errors in counts once a whole one came before it: the
    // pictures a stream starts with before its first keyframe (a recording begun inside a group
    // of pictures) are the file's own, not damage.
    if (hasCurrent_ && ((shownClean_ && damaged(*current_)) || pictureLostAt(target)))
        throw MediaError(MediaError::Kind::damaged, file_.path(), "a picture cannot be decoded");
    return current();
}

bool MovieDecoder::damaged(const AVFrame& picture) {
    return picture.decode_error_flags != 0 || (picture.flags & AV_FRAME_FLAG_CORRUPT);
}

bool MovieDecoder::pictureLostAt(double target) const {
    // The current picture is on screen until the next one. Past its own time on screen (its
    // duration, at least a frame), the frames in between were in the file when the decoder met
    // errors on the way to the next picture or in it. Without errors, a gap of several frames
    // beyond the duration the container gives the picture is lost as well: Matroska skips the
    // blocks it cannot parse, down to the next cluster, whose keyframe then decodes cleanly. The
    // margin keeps a variable-rate file remuxed with a constant frame duration, whose camera
    // dropped a frame or two, readable. A reader that declines pictures (`wanted`) leaves gaps of
    // its own: only the errors count for it.
    const double unit = av_q2d(file_.stream()->time_base);
    const double duration = current_->pkt_duration > 0 ? double(current_->pkt_duration) * unit : 0;
    if (!(frameStep_ > 0) || target < currentTime_ + std::max(duration, frameStep_)) return false;
    // Errors on the way to the next picture, or in the next picture itself.
    if (hasNext_ ? nextAfterLoss_ || damaged(*next_) : endsAfterLoss_) return true;
    return !wanted_ && hasNext_ && duration > 0 &&
           nextTime_ > currentTime_ + duration + kSilentLossFrames * frameStep_ + tolerance_;
}

const AVFrame* MovieDecoder::step() {
    if (!hasNext_) return nullptr;
    std::swap(current_, next_);
    currentTime_ = nextTime_;
    hasCurrent_ = true;
    hasNext_ = false;
    hasNext_ = pull(next_.get(), nextTime_);
    nextAfterLoss_ = hasNext_ && pulledAfterLoss_;
    return current_.get();
}

std::optional<double> MovieDecoder::upcomingTime() const {
    if (!hasNext_) return std::nullopt;
    return nextTime_;
}

bool MovieDecoder::nearBeginning(double seconds) const {
    AVStream* stream = file_.stream();
    const AVIndexEntry* keyframe =
        avformat_index_get_entry_from_timestamp(stream, streamTime(seconds), AVSEEK_FLAG_BACKWARD);
    const AVIndexEntry* first = avformat_index_get_entry(stream, 0);
    if (keyframe && first) return keyframe->timestamp <= first->timestamp;
    return seconds <= 1.0;
}

std::optional<double> MovieDecoder::keyframeBefore(double seconds) const {
    AVStream* stream = file_.stream();
    const AVIndexEntry* keyframe = avformat_index_get_entry_from_timestamp(
        stream, streamTime(std::max(0.0, seconds)), AVSEEK_FLAG_BACKWARD);
    const AVIndexEntry* first = avformat_index_get_entry(stream, 0);
    if (!keyframe || !first) return std::nullopt;
    return media::seconds(keyframe->timestamp - first->timestamp, stream->time_base);
}

bool MovieDecoder::reachesByDecoding(double seconds) const {
    if (!hasCurrent_ && !hasNext_) return false;
    const double at = hasCurrent_ ? currentTime_ : nextTime_;
    if (seconds + tolerance_ < at) return false;
    if (!hasNext_ && rangeEnded_) return true; // the current frame is the last one
    AVStream* stream = file_.stream();
    const AVIndexEntry* keyframe =
        avformat_index_get_entry_from_timestamp(stream, streamTime(seconds), AVSEEK_FLAG_BACKWARD);
    if (keyframe) return keyframe->timestamp <= readPosition_;
    return seconds - at <= 1.0;
}

} // namespace zb::media
