#pragma once

// The decode reference of the drawing benches: frames of a synthetic match encoded once in
// memory with libx264 (default settings, one thread), then decoded on one thread, so that a
// ratio compares the CPU each side needs whatever the machine's core count.

#include "support/SyntheticMatch.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <stdexcept>
#include <vector>

namespace zb::bench {

struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;

inline void check(int result, const char* what) {
    if (result < 0) throw std::runtime_error(what);
}

// The first `frames` frames of the match as H.264 packets, one group of pictures.
inline std::vector<Packet> encodeMatch(const test::SyntheticMatch& match, int frames) {
    const QImage first = match.frame(0);
    const int w = first.width();
    const int h = first.height();
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) throw std::runtime_error("no libx264 encoder");
    CodecContext enc(avcodec_alloc_context3(codec));
    enc->width = w;
    enc->height = h;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->time_base = {1, 25};
    enc->framerate = {25, 1};
    enc->gop_size = frames;
    enc->thread_count = 1;
    check(avcodec_open2(enc.get(), codec, nullptr), "open encoder");
    std::unique_ptr<SwsContext, SwsFree> sws(sws_getContext(w, h, AV_PIX_FMT_BGRA, w, h, AV_PIX_FMT_YUV420P,
                                                            SWS_BILINEAR, nullptr, nullptr, nullptr));
    Frame yuv(av_frame_alloc());
    yuv->format = AV_PIX_FMT_YUV420P;
    yuv->width = w;
    yuv->height = h;
    check(av_frame_get_buffer(yuv.get(), 0), "frame buffer");
    std::vector<Packet> packets;
    auto collect = [&] {
        for (;;) {
            Packet p(av_packet_alloc());
            if (avcodec_receive_packet(enc.get(), p.get()) < 0) return;
            packets.push_back(std::move(p));
        }
    };
    for (int i = 0; i < frames; ++i) {
        const QImage image = match.frame(i);
        const std::uint8_t* src[] = {image.constBits()};
        const int stride[] = {int(image.bytesPerLine())};
        check(av_frame_make_writable(yuv.get()), "writable frame");
        sws_scale(sws.get(), src, stride, 0, h, yuv->data, yuv->linesize);
        yuv->pts = i;
        check(avcodec_send_frame(enc.get(), yuv.get()), "encode");
        collect();
    }
    check(avcodec_send_frame(enc.get(), nullptr), "flush encoder");
    collect();
    return packets;
}

// Times decoding all packets per iteration, `repeats` times over (the group of pictures starts
// with a keyframe, so the codec takes it as a stream that goes on), on `threads` decoding threads;
// the per-frame time is that divided by `frames` × `repeats` (reported as the "frames" counter).
// A codec of several threads hands its first picture out only once each thread has one: repeated,
// the time to fill them counts once per stretch, as for playback that goes on.
inline void decodeBenchmark(benchmark::State& state, const std::vector<Packet>& packets, int frames,
                            int threads = 1, int repeats = 1) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    CodecContext dec(avcodec_alloc_context3(codec));
    dec->thread_count = threads;
    check(avcodec_open2(dec.get(), codec, nullptr), "open decoder");
    Frame frame(av_frame_alloc());
    auto decodeClip = [&] {
        int decoded = 0;
        for (int r = 0; r < repeats; ++r)
            for (const auto& p : packets) {
                check(avcodec_send_packet(dec.get(), p.get()), "decode");
                while (avcodec_receive_frame(dec.get(), frame.get()) == 0)
                    ++decoded;
            }
        avcodec_send_packet(dec.get(), nullptr);
        while (avcodec_receive_frame(dec.get(), frame.get()) == 0)
            ++decoded;
        avcodec_flush_buffers(dec.get());
        return decoded;
    };
    if (decodeClip() != frames * repeats) state.SkipWithError("frames lost in decoding");
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeClip());
    state.counters["frames"] = frames * repeats;
}

// The reference most drawing benches measure against: the first `referenceFrames` frames of a
// 1080p match panning three pixels a frame, decoded on one thread per iteration.
inline constexpr int referenceFrames = 25;
inline void decodeReferenceClip(benchmark::State& state) {
    static const test::SyntheticMatch match([] {
        test::SyntheticMatchOptions o;
        o.width = 1920;
        o.height = 1080;
        o.panPerFrame = 3;
        return o;
    }());
    static const auto packets = encodeMatch(match, referenceFrames);
    decodeBenchmark(state, packets, referenceFrames);
}

} // namespace zb::bench
