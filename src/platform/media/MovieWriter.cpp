/*
 * Encodes pictures with libx264 and sound with FFmpeg's AAC encoder and muxes both into an MP4
 * file through callbacks on a stdio stream. The constructor sets up muxer, encoders and streams;
 * start() must then open the file and write the header before anything is appended, because
 * packets go to the muxer as soon as an encoder releases them. Pictures pass from appendVideo()
 * through drainVideo() to mux(); sound first waits in a queue that encodeQueued() cuts into
 * encoder frames. finishVideo() and finishAudio() push out what the encoders still hold, so they
 * belong before finish(), which writes the trailer. The two tracks meet only at the muxer and the
 * position counters, under muxLock.
 */
#include "platform/media/MovieWriter.h"

#include "platform/media/EncoderPictures.h"
#include "platform/media/MediaError.h"
#include "platform/media/MovieFile.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

#include <unistd.h>

namespace zb::media {

namespace {

constexpr int kIoBufferSize = 1 << 16;

// A write the file refused, by the errno it gave.
WriterError::Kind writeFailure(int error) {
    // A used-up quota counts as a full disk, since the user's remedy is the same: free some space.
    return error == ENOSPC || error == EDQUOT ? WriterError::Kind::diskFull : WriterError::Kind::writeFailed;
}

} // namespace

WriterError::WriterError(Kind kind, const std::string& detail)
    : std::runtime_error(detail), kind_(kind), detail_(detail) {}

// The file is written through our own I/O callbacks so that a write failure (and, in tests, an
// injected one) is seen exactly where it happens.
struct MovieWriter::State {
    struct AudioFifoFreer {
        void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
    };
    using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoFreer>;

    // Drops the result of the close, which suits an abandoned file; finish() takes the stream out
    // of its owner and checks fclose itself.
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

    struct IoContextFreer {
        // The buffer is freed through the context, not through the pointer start() allocated,
        // because FFmpeg may have replaced it meanwhile; avio_context_free leaves the buffer to
        // the caller.
        void operator()(AVIOContext* c) const {
            av_freep(&c->buffer);
            avio_context_free(&c);
        }
    };
    using IoContextPtr = std::unique_ptr<AVIOContext, IoContextFreer>;

    // The output context of a muxer is freed, not closed: its file belongs to us.
    struct OutputContextFreer {
        void operator()(AVFormatContext* c) const { avformat_free_context(c); }
    };
    using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputContextFreer>;

    std::string path;
    VideoEncoding video;
    std::optional<AudioEncoding> audio;

    OutputContextPtr format;
    CodecContextPtr videoCodec;
    CodecContextPtr audioCodec;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;

    FilePtr file;
    IoContextPtr io;
    // Bytes handed to the file in total. Parts rewritten after a seek count again, so this can
    // exceed the file's size.
    std::int64_t written = 0;
    // Limit on `written` for tests; negative means no limit.
    std::int64_t failAfter = -1;
    bool failSync = false;
    int writeError = 0; // errno of a write the file refused (0: none)

    // Guards the muxer and the position counters; the encoders each have one caller.
    mutable std::mutex muxLock;
    // Set once the header is written; finish() refuses to write a trailer without it.
    bool started = false;
    // Set by finish() after the trailer, or by cancel(); from then on cancel() does nothing and
    // finish() throws.
    bool closed = false;
    double videoSeconds = 0;
    double audioSeconds = 0;
    // Video times are counted in ticks of the track timescale (numerator × 1000 per second),
    // so a frame period is a whole number of ticks.
    std::int64_t framePeriod = 0;

    // Audio: samples wait here until a whole encoder frame is there.
    AudioFifoPtr fifo;
    FramePtr audioFrame;
    // Samples per channel sent to the encoder so far, which is also the next frame's timestamp, as
    // the audio time base is one sample.
    std::int64_t audioPts = 0;
    bool audioFinished = false;
    bool videoFinished = false;
    PacketPtr videoPacket = makePacket();
    PacketPtr audioPacket = makePacket();

    // Called by FFmpeg when its buffer is to be written. An exception must not pass through C
    // code, so the errno is kept in writeError, and the method that called FFmpeg turns it into a
    // WriterError.
    static int writePacket(void* opaque, const std::uint8_t* data, int size) {
        auto* s = static_cast<State*>(opaque);
        // A block that would cross the limit is refused whole: with a limit of 100000 and blocks
        // of 65536, the first is written and the second refused, as 131072 is over the limit.
        if (s->failAfter >= 0 && s->written + size > s->failAfter) {
            s->writeError = ENOSPC;
            return AVERROR(ENOSPC);
        }
        if (std::fwrite(data, 1, std::size_t(size), s->file.get()) != std::size_t(size)) {
            // A short write that left errno at 0 becomes EIO, because 0 in writeError means that
            // nothing failed.
            s->writeError = errno != 0 ? errno : EIO;
            return AVERROR(s->writeError);
        }
        s->written += size;
        return size;
    }
#if LIBAVFORMAT_VERSION_MAJOR < 61
    // Before libavformat 61 the write callback takes a pointer to non-const data; this adapter
    // gives it that signature.
    static int writePacketMutable(void* opaque, std::uint8_t* data, int size) {
        return writePacket(opaque, data, size);
    }
#endif
    // The muxer needs to seek because it goes back to fill in sizes it could not know when it
    // first wrote them.
    static std::int64_t seekFile(void* opaque, std::int64_t offset, int whence) {
        auto* s = static_cast<State*>(opaque);
        // With this flag FFmpeg asks for the file's size and expects the position to stay put, so
        // the position is saved, the end looked up and the position restored.
        if (whence & AVSEEK_SIZE) {
            const auto here = ftello(s->file.get());
            if (fseeko(s->file.get(), 0, SEEK_END) != 0) return AVERROR(EIO);
            const auto size = ftello(s->file.get());
            fseeko(s->file.get(), here, SEEK_SET);
            return size;
        }
        // AVSEEK_FORCE is FFmpeg's own flag, which fseeko does not know, so it is masked out to
        // leave a plain SEEK_ value.
        if (fseeko(s->file.get(), offset, whence & ~AVSEEK_FORCE) != 0) return AVERROR(EIO);
        return ftello(s->file.get());
    }

    // Muxes one packet of an encoder; the caller holds muxLock.
    void mux(AVPacket* packet, AVCodecContext* codec, AVStream* stream) {
        // The rescaling is done for each packet because the muxer may change a stream's time base
        // when it writes the header.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // Takes over the packet's data and leaves the packet blank, so the caller can reuse it.
        // The muxer may hold the data back until the other track has caught up, so an error here
        // can stem from an earlier packet.
        const int result = av_interleaved_write_frame(format.get(), packet);
        if (result < 0)
            throw WriterError(writeError != 0 ? writeFailure(writeError) : WriterError::Kind::encodingFailed,
                              "write: " + errorText(result));
    }

    // Sends one picture, or null to flush, then takes packets until the encoder wants more input
    // (EAGAIN) or is empty (EOF). x264 looks ahead and reorders, so one picture may yield no
    // packet, and the flush may yield many. Emptying the encoder each time leaves it ready to
    // accept the next picture.
    void drainVideo(AVFrame* input) {
        int result = avcodec_send_frame(videoCodec.get(), input);
        if (result < 0) throw WriterError(WriterError::Kind::encodingFailed, "video: " + errorText(result));
        for (;;) {
            result = avcodec_receive_packet(videoCodec.get(), videoPacket.get());
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
            if (result < 0)
                throw WriterError(WriterError::Kind::encodingFailed, "video: " + errorText(result));
            // The muxer gives the last sample the duration of its packet: without one, the last
            // frame of the movie would be on screen for no time at all.
            videoPacket->duration = framePeriod;
            // Held only while muxing, so that the other track's thread can encode in the meantime.
            std::lock_guard guard(muxLock);
            mux(videoPacket.get(), videoCodec.get(), videoStream);
        }
    }

    void drainAudio(AVFrame* input) {
        int result = avcodec_send_frame(audioCodec.get(), input);
        if (result < 0) throw WriterError(WriterError::Kind::encodingFailed, "audio: " + errorText(result));
        for (;;) {
            result = avcodec_receive_packet(audioCodec.get(), audioPacket.get());
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
            if (result < 0)
                throw WriterError(WriterError::Kind::encodingFailed, "audio: " + errorText(result));
            std::lock_guard guard(muxLock);
            mux(audioPacket.get(), audioCodec.get(), audioStream);
        }
    }

    // Encodes whole frames from the queue; with `all`, also the last partial one.
    void encodeQueued(bool all) {
        // The encoder sets its frame size when it is opened; 1024 stands in if it reports none.
        const int frameSize = audioCodec->frame_size > 0 ? audioCodec->frame_size : 1024;
        // With frames of 1024 and 2500 samples queued, two frames are encoded and 452 samples wait
        // for the next call; with `all`, those 452 go out as a shorter last frame.
        while (av_audio_fifo_size(fifo.get()) >= frameSize || (all && av_audio_fifo_size(fifo.get()) > 0)) {
            const int count = std::min(frameSize, av_audio_fifo_size(fifo.get()));
            // A new frame for each round, since the encoder may still hold a reference to the
            // previous one's samples.
            audioFrame.reset(av_frame_alloc());
            if (!audioFrame) throw std::bad_alloc();
            audioFrame->format = audioCodec->sample_fmt;
            audioFrame->sample_rate = audioCodec->sample_rate;
            av_channel_layout_copy(&audioFrame->ch_layout, &audioCodec->ch_layout);
            // Format, channel layout and sample count must be set before av_frame_get_buffer,
            // which works out the size of the planes from them.
            audioFrame->nb_samples = count;
            if (av_frame_get_buffer(audioFrame.get(), 0) < 0) throw std::bad_alloc();
            if (av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(audioFrame->data), count) != count)
                throw WriterError(WriterError::Kind::encodingFailed, "audio queue");
            audioFrame->pts = audioPts;
            audioPts += count;
            drainAudio(audioFrame.get());
        }
    }
};

MovieWriter::MovieWriter(std::string path, const VideoEncoding& video,
                         const std::optional<AudioEncoding>& audio)
    : state_(std::make_unique<State>()) {
    installMediaLogging();
    State& s = *state_;
    s.path = std::move(path);
    s.video = video;
    s.audio = audio;

    // The muxer gets no file name; start() gives it the I/O context it writes to.
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, "mp4", nullptr) < 0 || !format)
        throw WriterError(WriterError::Kind::cannotStart, "no mp4 muxer");
    s.format.reset(format);

    // Looked up by name, so that no other H.264 encoder built into FFmpeg is picked.
    const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
    if (!x264) throw WriterError(WriterError::Kind::videoEncoderUnavailable, "libx264 is missing");
    s.videoCodec.reset(avcodec_alloc_context3(x264));
    if (!s.videoCodec) throw std::bad_alloc();
    AVCodecContext& v = *s.videoCodec;
    v.width = video.width;
    v.height = video.height;
    v.pix_fmt = AV_PIX_FMT_YUV420P;
    // At 30000/1001 frames per second a tick is 1/30000000 s and a frame period 1001 × 1000 =
    // 1001000 ticks, so picture 2 gets the timestamp 2002000 exactly, with no rounding that could
    // add up.
    v.time_base = AVRational{1, video.rateNumerator * 1000};
    s.framePeriod = std::int64_t(video.rateDenominator) * 1000;
    v.framerate = AVRational{video.rateNumerator, video.rateDenominator};
    v.bit_rate = video.bitRate;
    v.color_primaries = AVCOL_PRI_BT709;
    v.color_trc = AVCOL_TRC_BT709;
    v.colorspace = AVCOL_SPC_BT709;
    v.color_range = AVCOL_RANGE_MPEG;
    v.thread_count = 0; // as many as x264 finds useful
    // MP4 keeps the codec's parameter sets in the track's header instead of in the packets, so the
    // encoder has to be told before it is opened.
    v.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The preset is an option of x264's own, hence priv_data, and takes effect only if set before
    // avcodec_open2.
    if (av_opt_set(v.priv_data, "preset", video.preset.c_str(), 0) < 0)
        throw WriterError(WriterError::Kind::videoEncoderUnavailable, "unknown preset " + video.preset);
    int opened = avcodec_open2(&v, x264, nullptr);
    if (opened < 0)
        throw WriterError(WriterError::Kind::videoEncoderUnavailable, "libx264: " + errorText(opened));
    s.videoStream = avformat_new_stream(format, nullptr);
    if (!s.videoStream) throw std::bad_alloc();
    // Copied after opening, because only then does the encoder's extradata, which the MP4 header
    // needs, exist.
    if (avcodec_parameters_from_context(s.videoStream->codecpar, &v) < 0)
        throw WriterError(WriterError::Kind::videoEncoderUnavailable, "video parameters");
    s.videoStream->time_base = AVRational{1, video.rateNumerator * 1000};
    s.videoStream->avg_frame_rate = v.framerate;
    s.videoStream->r_frame_rate = v.framerate;

    if (audio) {
        const AVCodec* aac = avcodec_find_encoder_by_name("aac");
        if (!aac) throw WriterError(WriterError::Kind::audioEncoderUnavailable, "the AAC encoder is missing");
        s.audioCodec.reset(avcodec_alloc_context3(aac));
        if (!s.audioCodec) throw std::bad_alloc();
        AVCodecContext& a = *s.audioCodec;
        a.sample_fmt = AV_SAMPLE_FMT_FLTP;
        a.sample_rate = audio->sampleRate;
        av_channel_layout_default(&a.ch_layout, audio->channels);
        a.bit_rate = audio->bitRate;
        a.time_base = AVRational{1, audio->sampleRate};
        a.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        opened = avcodec_open2(&a, aac, nullptr);
        if (opened < 0)
            throw WriterError(WriterError::Kind::audioEncoderUnavailable, "aac: " + errorText(opened));
        s.audioStream = avformat_new_stream(format, nullptr);
        if (!s.audioStream) throw std::bad_alloc();
        if (avcodec_parameters_from_context(s.audioStream->codecpar, &a) < 0)
            throw WriterError(WriterError::Kind::audioEncoderUnavailable, "audio parameters");
        s.audioStream->time_base = a.time_base;
        // 4096 samples is only the starting capacity; the queue grows when more is written.
        s.fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, audio->channels, 4096));
        if (!s.fifo) throw std::bad_alloc();
    }
}

// Closes the file if neither finish() nor cancel() did. Locking a mutex can throw, and an
// exception must not leave a destructor.
MovieWriter::~MovieWriter() {
    try {
        cancel();
    } catch (...) {
    }
}

void MovieWriter::failWritesAfter(std::int64_t bytes) {
    state_->failAfter = bytes;
}

void MovieWriter::failSync() {
    state_->failSync = true;
}

void MovieWriter::start() {
    State& s = *state_;
    // An existing file of this name is emptied.
    s.file.reset(std::fopen(s.path.c_str(), "wb"));
    if (!s.file) throw WriterError(WriterError::Kind::cannotStart, "cannot create " + s.path);
    // Allocated with av_malloc because FFmpeg may free or replace the buffer itself. It belongs to
    // this function until avio_alloc_context succeeds, hence the av_free below.
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferSize));
    if (!buffer) throw std::bad_alloc();
#if LIBAVFORMAT_VERSION_MAJOR < 61
    AVIOContext* io = avio_alloc_context(buffer, kIoBufferSize, 1, &s, nullptr, &State::writePacketMutable,
                                         &State::seekFile);
#else
    AVIOContext* io =
        avio_alloc_context(buffer, kIoBufferSize, 1, &s, nullptr, &State::writePacket, &State::seekFile);
#endif
    if (!io) {
        av_free(buffer);
        throw std::bad_alloc();
    }
    s.io.reset(io);
    s.format->pb = io;
    // Marks the I/O context as ours, so that FFmpeg does not try to close it.
    s.format->flags |= AVFMT_FLAG_CUSTOM_IO;

    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "movie_timescale", 600000, 0);
    // Keeps the encoder's ticks as the track's timescale: 30000 per second at 30 fps, where a
    // frame lasts 1000.
    av_dict_set_int(&options, "video_track_timescale", std::int64_t(s.video.rateNumerator) * 1000, 0);
    const int result = avformat_write_header(s.format.get(), &options);
    // avformat_write_header leaves the options it did not use in the dictionary, so it is freed
    // whether or not the header was written.
    av_dict_free(&options);
    if (result < 0)
        throw WriterError(s.writeError != 0 ? writeFailure(s.writeError) : WriterError::Kind::cannotStart,
                          "header: " + errorText(result));
    s.started = true;
}

// Reads only the video size, which is fixed at construction, and so needs no lock.
FramePtr MovieWriter::picture(const QImage& frame, const QImage* unchanged,
                              const AVFrame* unchangedPicture) const {
    const State& s = *state_;
    const int w = s.video.width, h = s.video.height;
    if (frame.width() != w || frame.height() != h ||
        (frame.format() != QImage::Format_ARGB32_Premultiplied && frame.format() != QImage::Format_RGB32 &&
         frame.format() != QImage::Format_ARGB32))
        throw WriterError(WriterError::Kind::encodingFailed, "frame of the wrong size or format");
    FramePtr picture = encoderPicture(w, h);
    toEncoderPicture(frame, *picture, unchanged, unchangedPicture);
    return picture;
}

// Checks the picture and hands the same frame back without copying; null is refused like a wrong
// size.
FramePtr MovieWriter::picture(FramePtr read) const {
    const State& s = *state_;
    if (!read || read->width != s.video.width || read->height != s.video.height ||
        read->format != AV_PIX_FMT_YUV420P || read->colorspace != AVCOL_SPC_BT709 ||
        read->color_range != AVCOL_RANGE_MPEG)
        throw WriterError(WriterError::Kind::encodingFailed, "picture of the wrong size or format");
    return read;
}

void MovieWriter::appendVideo(FramePtr picture, std::int64_t index) {
    State& s = *state_;
    picture->pts = index * s.framePeriod;
    s.drainVideo(picture.get());
    // Taken only after drainVideo() has returned: that function locks the same mutex, which is not
    // recursive.
    std::lock_guard guard(s.muxLock);
    // The end of this picture, not its start: picture 29 at 30 fps gives 30 × 1 / 30 = 1 second.
    // It counts pictures handed in, even those the encoder still holds.
    s.videoSeconds = double(index + 1) * s.video.rateDenominator / s.video.rateNumerator;
}

void MovieWriter::finishVideo() {
    State& s = *state_;
    if (s.videoFinished) return;
    // Set before the flush, so that the encoder is not sent a second end of stream, which it would
    // reject.
    s.videoFinished = true;
    s.drainVideo(nullptr);
}

void MovieWriter::appendAudio(const float* samples, std::int64_t frames) {
    State& s = *state_;
    // Without an audio track the samples are dropped silently, so callers need not check
    // hasAudio() first.
    if (!s.audioCodec || frames <= 0) return;
    const int channels = s.audio->channels;
    // The encoder takes planar samples.
    std::vector<std::vector<float>> planes(static_cast<std::size_t>(channels),
                                           std::vector<float>(static_cast<std::size_t>(frames)));
    // Splits the channels: stereo samples L0 R0 L1 R1 become the planes L0 L1 and R0 R1.
    for (std::int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            planes[std::size_t(c)][std::size_t(i)] = samples[i * channels + c];
    std::vector<void*> pointers;
    for (auto& plane : planes)
        pointers.push_back(plane.data());
    if (av_audio_fifo_write(s.fifo.get(), pointers.data(), int(frames)) != frames) throw std::bad_alloc();
    s.encodeQueued(false);
    std::lock_guard guard(s.muxLock);
    s.audioSeconds += double(frames) / s.audio->sampleRate;
}

void MovieWriter::finishAudio() {
    State& s = *state_;
    if (!s.audioCodec || s.audioFinished) return;
    s.audioFinished = true;
    // The queue's remainder has to go in before the null frame, as the encoder takes no samples
    // after the end of the stream.
    s.encodeQueued(true);
    s.drainAudio(nullptr);
}

bool MovieWriter::hasAudio() const {
    return state_->audioCodec != nullptr;
}

double MovieWriter::videoSeconds() const {
    std::lock_guard guard(state_->muxLock);
    return state_->videoSeconds;
}

double MovieWriter::audioSeconds() const {
    std::lock_guard guard(state_->muxLock);
    return state_->audioSeconds;
}

void MovieWriter::finish() {
    State& s = *state_;
    std::lock_guard guard(s.muxLock);
    if (!s.started || s.closed) throw WriterError(WriterError::Kind::incomplete, "not writing");
    // Writes the packets still waiting to be interleaved, then the index. If it fails, `closed`
    // stays false, so that cancel() or the destructor still closes the file.
    const int result = av_write_trailer(s.format.get());
    if (result < 0)
        throw WriterError(s.writeError != 0 ? writeFailure(s.writeError) : WriterError::Kind::incomplete,
                          "trailer: " + errorText(result));
    // Returns no result; a refused write shows only in writeError, which is checked from here on.
    // The order matters: FFmpeg's buffer goes to stdio, stdio's to the system and the system's to
    // the disk.
    avio_flush(s.io.get());
    s.closed = true;
    // Buffered bytes reach the disk here, so a full disk may show only now.
    if (std::fflush(s.file.get()) != 0 && s.writeError == 0) s.writeError = errno != 0 ? errno : EIO;
    // The movie is renamed into place next: on the disk first, so that after a power cut the name
    // holds the whole movie, never an empty file. Write-back errors surface here too.
    if (s.writeError == 0) {
        // The test's failure replaces the real fsync and is reported as writeFailed.
        if (s.failSync)
            s.writeError = EIO;
        else if (::fsync(::fileno(s.file.get())) != 0)
            s.writeError = errno != 0 ? errno : EIO;
    }
    // Released first so that the owner does not close the stream a second time. The file is closed
    // even after an earlier error, and the first errno is the one reported.
    if (std::fclose(s.file.release()) != 0 && s.writeError == 0) s.writeError = errno != 0 ? errno : EIO;
    if (s.writeError != 0) throw WriterError(writeFailure(s.writeError), "cannot write " + s.path);
}

void MovieWriter::cancel() {
    State& s = *state_;
    std::lock_guard guard(s.muxLock);
    if (s.closed) return;
    // Also set when the file was never created, so a cancelled writer cannot be finished.
    s.closed = true;
    // No trailer is written and whatever FFmpeg still buffers is dropped, so the file left behind
    // has no index.
    s.file.reset();
}

} // namespace zb::media
