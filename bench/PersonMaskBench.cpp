// The person mask runs on every frame of playback and export that protects players, next to the
// decode of that frame: it must cost at most half of decoding it. The reference decodes a second
// of the same synthetic match, encoded once in memory with libx264 at its default settings, and
// counts the average time per frame. Both sides run on one thread, so the ratio compares the CPU
// each needs, whatever the machine's core count.
#include "BenchSupport.h"

#include "platform/vision/GrassKeySegmenter.h"

// The bench programs link the libraries only; the fixture's one source file is compiled in here.
#include "support/SyntheticMatch.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <opencv2/core.hpp>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kClipFrames = 25;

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

void check(int result, const char* what) {
    if (result < 0) throw std::runtime_error(what);
}

const zb::test::SyntheticMatch& match() {
    static const zb::test::SyntheticMatch clip([] {
        zb::test::SyntheticMatchOptions o;
        o.panPerFrame = 3;
        return o;
    }());
    return clip;
}

std::vector<Packet> encodeClip() {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) throw std::runtime_error("no libx264 encoder");
    CodecContext enc(avcodec_alloc_context3(codec));
    enc->width = 1280;
    enc->height = 720;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->time_base = {1, 25};
    enc->framerate = {25, 1};
    enc->gop_size = kClipFrames;
    enc->thread_count = 1;
    check(avcodec_open2(enc.get(), codec, nullptr), "open encoder");
    std::unique_ptr<SwsContext, SwsFree> sws(sws_getContext(
        1280, 720, AV_PIX_FMT_BGRA, 1280, 720, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
    Frame yuv(av_frame_alloc());
    yuv->format = AV_PIX_FMT_YUV420P;
    yuv->width = 1280;
    yuv->height = 720;
    check(av_frame_get_buffer(yuv.get(), 0), "frame buffer");
    std::vector<Packet> packets;
    auto collect = [&] {
        for (;;) {
            Packet p(av_packet_alloc());
            if (avcodec_receive_packet(enc.get(), p.get()) < 0) return;
            packets.push_back(std::move(p));
        }
    };
    for (int i = 0; i < kClipFrames; ++i) {
        const QImage image = match().frame(i);
        const std::uint8_t* src[] = {image.constBits()};
        const int stride[] = {int(image.bytesPerLine())};
        check(av_frame_make_writable(yuv.get()), "writable frame");
        sws_scale(sws.get(), src, stride, 0, 720, yuv->data, yuv->linesize);
        yuv->pts = i;
        check(avcodec_send_frame(enc.get(), yuv.get()), "encode");
        collect();
    }
    check(avcodec_send_frame(enc.get(), nullptr), "flush encoder");
    collect();
    return packets;
}

const std::vector<Packet>& clipPackets() {
    static const std::vector<Packet> packets = encodeClip();
    return packets;
}

void BM_DecodeH264Frame(benchmark::State& state) {
    const auto& packets = clipPackets();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    CodecContext dec(avcodec_alloc_context3(codec));
    dec->thread_count = 1;
    check(avcodec_open2(dec.get(), codec, nullptr), "open decoder");
    Frame frame(av_frame_alloc());
    auto decodeClip = [&] {
        int decoded = 0;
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
    if (decodeClip() != kClipFrames) state.SkipWithError("frames lost in decoding");
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeClip());
    state.counters["frames"] = kClipFrames;
}
BENCHMARK(BM_DecodeH264Frame)->Unit(benchmark::kMillisecond);

void BM_PersonMask(benchmark::State& state) {
    const QImage frame = match().frame(12);
    zb::vision::GrassKeySegmenter segmenter;
    segmenter.mask(frame); // sizes the work buffers, as the first frame of a playback does
    for (auto _ : state) {
        QImage mask = segmenter.mask(frame);
        benchmark::DoNotOptimize(mask);
    }
}
BENCHMARK(BM_PersonMask)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    av_log_set_level(AV_LOG_ERROR);
    return zb::bench::runAll(argc, argv, [](const zb::bench::Times& t) {
        const double decodePerFrame = t.at("BM_DecodeH264Frame") / kClipFrames;
        zb::bench::printRatio("person-mask-vs-decode", t.at("BM_PersonMask") / decodePerFrame, "<=", 0.5);
    });
}
