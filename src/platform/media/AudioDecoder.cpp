/*
 * Demuxes one audio track, decodes it and resamples it to interleaved float blocks stamped on the
 * movie's time axis. The constructor picks the track and opens its decoder; read() then alternates
 * between taking decoded frames and feeding packets, and hands each frame to decodeInto() for
 * conversion. seek() moves the demuxer, drops decoder and resampler state and sets target_, which
 * decodeInto() uses to cut the surplus before the wanted second. next_ carries the end of one
 * block forward as the start of a following frame without a timestamp.
 */
#include "platform/media/AudioDecoder.h"

#include "platform/media/MediaError.h"
#include "platform/media/StreamTime.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>

namespace zb::media {

namespace {

// AAC and similar codecs need the block before a position to decode it cleanly, so a seek
// lands this far early and the surplus is cut off.
constexpr double kPreRoll = 0.1;

} // namespace

struct AudioDecoder::Codec {
    struct ResamplerFreer {
        void operator()(SwrContext* c) const { swr_free(&c); }
    };
    using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerFreer>;

    CodecContextPtr context;
    ResamplerPtr resampler;
    // The input layout the resampler was made for; a stream may change it midway.
    int inputFormat = -1;
    int inputRate = 0;
    AVChannelLayout inputLayout{};
    FramePtr frame = makeFrame();
    PacketPtr packet = makePacket();

    // A channel layout can own allocated memory, so the stored copy has to be released by hand.
    ~Codec() { av_channel_layout_uninit(&inputLayout); }
};

AudioDecoder::AudioDecoder(const std::string& path, AudioFormat format)
    : file_(path), format_(format), codec_(std::make_unique<Codec>()) {
    if (format_.sampleRate <= 0 || format_.channels <= 0)
        throw MediaError(MediaError::Kind::unsupported, path, "bad output format");
    AVFormatContext* container = file_.format();
    for (unsigned i = 0; i < container->nb_streams; ++i) {
        const AVCodecParameters& parameters = *container->streams[i]->codecpar;
        // An audio track whose codec has no decoder is passed over, so a later one can still be
        // chosen.
        if (parameters.codec_type == AVMEDIA_TYPE_AUDIO && avcodec_find_decoder(parameters.codec_id)) {
            stream_ = int(i);
            break;
        }
    }
    if (stream_ < 0) throw MediaError(MediaError::Kind::unsupported, path, "no audio track");

    // The movie file reads only its picture track; from here on only the sound is demuxed.
    for (unsigned i = 0; i < container->nb_streams; ++i)
        container->streams[i]->discard = int(i) == stream_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    AVStream& track = *container->streams[stream_];
    const AVCodec* decoder = avcodec_find_decoder(track.codecpar->codec_id);
    codec_->context.reset(avcodec_alloc_context3(decoder));
    if (!codec_->context) throw std::bad_alloc();
    if (avcodec_parameters_to_context(codec_->context.get(), track.codecpar) < 0)
        throw MediaError(MediaError::Kind::unsupported, path, "audio parameters");
    // Lets the decoder correct timestamps when it trims samples from the start of the stream.
    codec_->context->pkt_timebase = track.time_base;
    codec_->context->thread_count = 1;
    const int opened = avcodec_open2(codec_->context.get(), decoder, nullptr);
    if (opened < 0) throw MediaError(MediaError::Kind::unsupported, path, "audio: " + errorText(opened));

    origin_ = file_.info().startTime;
    // Negative when the sound begins before the first picture: file time 1.0 with an origin_ of
    // 1.5 gives -0.5.
    if (track.start_time != AV_NOPTS_VALUE) start_ = seconds(track.start_time, track.time_base) - origin_;
    if (track.duration != AV_NOPTS_VALUE && track.duration > 0)
        duration_ = seconds(track.duration, track.time_base);
    else if (container->duration != AV_NOPTS_VALUE && container->duration > 0)
        duration_ = seconds(container->duration, AV_TIME_BASE_Q);
}

AudioDecoder::~AudioDecoder() = default;

void AudioDecoder::seek(double to) {
    if (!std::isfinite(to) || to < 0) to = 0;
    AVFormatContext* container = file_.format();
    const AVStream& track = *container->streams[stream_];
    const double fileTime = std::max(0.0, to - kPreRoll) + origin_;
    // For a target of 2 with an origin_ of 0.5 the seek aims at file time 2.4. Rounding down and
    // seeking backward both err on the early side, which can be cut later; a late landing would
    // lose sound.
    const auto timestamp = std::int64_t(std::floor(fileTime / av_q2d(track.time_base)));
    int result = av_seek_frame(container, stream_, timestamp, AVSEEK_FLAG_BACKWARD);
    // The second try leaves the choice of stream to libavformat, which then expects the time in
    // AV_TIME_BASE units instead of the track's own.
    if (result < 0)
        result = av_seek_frame(container, -1, std::int64_t(std::floor(fileTime * AV_TIME_BASE)),
                               AVSEEK_FLAG_BACKWARD);
    if (result < 0)
        throw MediaError(MediaError::Kind::unreadable, path(), "audio seek: " + errorText(result));
    // Drops frames of the old position and also ends a finished drain, so the decoder takes
    // packets again after read() had reached the end.
    avcodec_flush_buffers(codec_->context.get());
    // The resampler holds samples of the old position.
    codec_->resampler.reset();
    codec_->inputFormat = -1;
    target_ = to;
    next_ = to;
    endOfFile_ = false;
    drained_ = false;
}

std::optional<AudioBlock> AudioDecoder::read() {
    AVCodecContext* context = codec_->context.get();
    AVPacket* packet = codec_->packet.get();
    for (;;) {
        // Frames are taken before more input is fed, since one packet may yield several. EAGAIN
        // means the decoder needs another packet first.
        const int received = avcodec_receive_frame(context, codec_->frame.get());
        if (received == 0) {
            AudioBlock block;
            // False means the frame held nothing to keep, for example because it lies wholly
            // before the seek target, so the loop goes on to the next one.
            if (decodeInto(block)) return block;
            continue;
        }
        if (received == AVERROR_EOF) return std::nullopt;
        if (received != AVERROR(EAGAIN))
            throw MediaError(MediaError::Kind::unreadable, path(), "audio: " + errorText(received));
        if (drained_) return std::nullopt;
        if (endOfFile_) {
            // The null packet makes the decoder give out the frames it still holds. drained_ makes
            // sure it is sent once; the loop then runs until the decoder reports its end.
            avcodec_send_packet(context, nullptr);
            drained_ = true;
            continue;
        }
        const int got = av_read_frame(file_.format(), packet);
        if (got == AVERROR_EOF) {
            endOfFile_ = true;
            continue;
        }
        if (got < 0) throw MediaError(MediaError::Kind::unreadable, path(), "audio read: " + errorText(got));
        if (packet->stream_index == stream_) {
            const int sent = avcodec_send_packet(context, packet);
            // A damaged packet costs a moment of sound, not the rest of the track.
            if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN)) {
                av_packet_unref(packet);
                throw MediaError(MediaError::Kind::unreadable, path(), "audio: " + errorText(sent));
            }
        }
        // The same packet object is reused on each pass, so its data is released here, also for
        // packets of other streams.
        av_packet_unref(packet);
    }
}

// Converts the decoded frame into `block`, cutting what lies before a pending seek target.
// False when nothing of it is left.
bool AudioDecoder::decodeInto(AudioBlock& block) {
    AVFrame* frame = codec_->frame.get();
    Codec& c = *codec_;
    // Some streams state only a channel count. The default layout for that count gives the
    // resampler, and the comparison below, a definite input.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&frame->ch_layout, frame->ch_layout.nb_channels);
    if (!c.resampler || c.inputFormat != frame->format || c.inputRate != frame->sample_rate ||
        av_channel_layout_compare(&c.inputLayout, &frame->ch_layout) != 0) {
        AVChannelLayout output{};
        av_channel_layout_default(&output, format_.channels);
        SwrContext* raw = nullptr;
        int made =
            swr_alloc_set_opts2(&raw, &output, AV_SAMPLE_FMT_FLT, format_.sampleRate, &frame->ch_layout,
                                AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&output);
        // Ownership is taken before swr_init(), so the throw below does not leak the resampler.
        c.resampler.reset(raw);
        if (made >= 0) made = swr_init(raw);
        if (made < 0)
            throw MediaError(MediaError::Kind::unsupported, path(), "audio conversion: " + errorText(made));
        c.inputFormat = frame->format;
        c.inputRate = frame->sample_rate;
        av_channel_layout_uninit(&c.inputLayout);
        av_channel_layout_copy(&c.inputLayout, &frame->ch_layout);
    }

    const AVStream& track = *file_.format()->streams[stream_];
    // A frame without a timestamp is taken to follow straight on from the previous block.
    double start = next_;
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
        start = seconds(frame->best_effort_timestamp, track.time_base) - origin_;

    // An upper bound that includes samples the resampler still holds, so the block is sized for it
    // first and shrunk to the converted count afterwards.
    const int capacity = swr_get_out_samples(c.resampler.get(), frame->nb_samples);
    if (capacity <= 0) {
        av_frame_unref(frame);
        return false;
    }
    block.samples.resize(std::size_t(capacity) * std::size_t(format_.channels));
    // Interleaved output has a single plane, hence one pointer for all channels.
    std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(block.samples.data())};
    const int converted =
        swr_convert(c.resampler.get(), out, capacity, const_cast<const std::uint8_t**>(frame->extended_data),
                    frame->nb_samples);
    // Released before the result is checked, so the throw below leaves no frame data held.
    av_frame_unref(frame);
    if (converted < 0)
        throw MediaError(MediaError::Kind::unreadable, path(), "audio conversion: " + errorText(converted));
    block.samples.resize(std::size_t(converted) * std::size_t(format_.channels));
    const double rate = format_.sampleRate;
    next_ = start + converted / rate;
    block.start = start;

    if (target_) {
        const double end = start + converted / rate;
        // With a target of 2 at 48000 Hz, 1024 samples per channel starting at 1.9 end near 1.921
        // and are dropped whole; target_ stays set for the next frame.
        if (end <= *target_) {
            block.samples.clear();
            return false;
        }
        // The same block starting at 1.99 loses 480 samples per channel, 960 floats in stereo, and
        // then starts at exactly 2. A block that starts after the target gives a negative cut and
        // keeps its own start.
        const auto cut = std::min<std::int64_t>(converted, std::llround((*target_ - start) * rate));
        if (cut > 0) {
            block.samples.erase(block.samples.begin(),
                                block.samples.begin() + std::ptrdiff_t(cut * format_.channels));
            block.start = *target_;
        }
        // Cleared once a block reaches past the target, so later blocks are not cut.
        target_.reset();
    }
    // Empty when the resampler gave nothing yet or rounding cut the whole block; read() then
    // carries on.
    return !block.samples.empty();
}

} // namespace zb::media
