/*
 * Changes the speed of interleaved float sound by running it through a libavfilter graph: a buffer
 * source, a chain of atempo filters, a format step and a buffer sink. The constructor builds the
 * graph once for a fixed tempo; after that, samples go in with push, finish marks the end, and
 * pull drains what is ready. At a tempo of about 1 no graph exists, and the null graph_ is what
 * tells the other methods to pass samples along through passed_.
 */
#include "platform/media/TempoFilter.h"

#include "platform/media/FFmpegOwners.h"
#include "platform/media/MediaError.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <cstring>
#include <string>
#include <utility>

namespace zb::media {

namespace {

struct InOutFreer {
    void operator()(AVFilterInOut* io) const { avfilter_inout_free(&io); }
};
using InOutPtr = std::unique_ptr<AVFilterInOut, InOutFreer>;

bool passesThrough(double tempo) {
    return std::abs(tempo - 1) < 1e-6;
}

[[noreturn]] void fail(const std::string& detail) {
    throw MediaError(MediaError::Kind::unsupported, "", "tempo filter: " + detail);
}

std::string layoutName(int channels) {
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    char name[128] = {};
    av_channel_layout_describe(&layout, name, sizeof name);
    av_channel_layout_uninit(&layout);
    return name;
}

// One `atempo` takes factors from 0.5 up; slower tempos chain several.
std::string tempoChain(double tempo) {
    // Each 0.5 stage doubles what is left for the last one: 0.2 becomes 0.4, then 0.8, giving
    // "atempo=0.5,atempo=0.5,atempo=0.800000", whose product is 0.2 again.
    std::string chain;
    while (tempo < 0.5) {
        chain += "atempo=0.5,";
        tempo /= 0.5;
    }
    return chain + "atempo=" + std::to_string(tempo);
}

} // namespace

void TempoFilter::GraphFreer::operator()(AVFilterGraph* g) const {
    avfilter_graph_free(&g);
}

TempoFilter::TempoFilter(AudioFormat format, double tempo) : format_(format), tempo_(tempo) {
    if (!std::isfinite(tempo) || tempo <= 0 || tempo > 100) fail("tempo " + std::to_string(tempo));
    if (format.sampleRate <= 0 || format.channels <= 0) fail("format");
    if (passesThrough(tempo)) return;

    graph_.reset(avfilter_graph_alloc());
    if (!graph_) throw std::bad_alloc();
    graph_->nb_threads = 1;
    const std::string layout = layoutName(format.channels);
    // With a time base of one sample, a time stamp is simply a count of sample frames, which is
    // what push writes from pushed_.
    const std::string sourceArguments = "time_base=1/" + std::to_string(format.sampleRate) +
                                        ":sample_rate=" + std::to_string(format.sampleRate) +
                                        ":sample_fmt=flt:channel_layout=" + layout;
    if (avfilter_graph_create_filter(&source_, avfilter_get_by_name("abuffer"), "in", sourceArguments.c_str(),
                                     nullptr, graph_.get()) < 0)
        fail("source");
    if (avfilter_graph_create_filter(&sink_, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr,
                                     graph_.get()) < 0)
        fail("sink");

    InOutPtr outputs(avfilter_inout_alloc());
    InOutPtr inputs(avfilter_inout_alloc());
    if (!outputs || !inputs) throw std::bad_alloc();
    // The names are seen from outside the chain: the source's output feeds the chain's open input,
    // "in", and the sink takes its open output, "out". They are heap copies because
    // avfilter_inout_free frees them.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source_;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink_;
    // The chain ends in the format the rest of the sound path works in.
    const std::string description =
        tempoChain(tempo) + ",aformat=sample_fmts=flt:sample_rates=" + std::to_string(format.sampleRate) +
        ":channel_layouts=" + layout;
    // The parser consumes these lists and updates the pointers, so ownership is given up before
    // the call.
    AVFilterInOut* rawInputs = inputs.release();
    AVFilterInOut* rawOutputs = outputs.release();
    const int parsed =
        avfilter_graph_parse_ptr(graph_.get(), description.c_str(), &rawInputs, &rawOutputs, nullptr);
    // Whatever the parser left is owned again before the result is checked, so a throw below still
    // frees it.
    inputs.reset(rawInputs);
    outputs.reset(rawOutputs);
    if (parsed < 0) fail(errorText(parsed));
    const int configured = avfilter_graph_config(graph_.get(), nullptr);
    if (configured < 0) fail(errorText(configured));
}

TempoFilter::~TempoFilter() = default;

void TempoFilter::push(const std::vector<float>& samples) {
    // Rounds down to whole frames: 5 stereo samples count as 2 frames, and the fifth is left out.
    const auto frames = samples.size() / std::size_t(format_.channels);
    if (frames == 0) return;
    if (!graph_) {
        passed_.insert(passed_.end(), samples.begin(),
                       samples.begin() + std::ptrdiff_t(frames * format_.channels));
        return;
    }
    FramePtr frame = makeFrame();
    frame->format = AV_SAMPLE_FMT_FLT;
    frame->sample_rate = format_.sampleRate;
    av_channel_layout_default(&frame->ch_layout, format_.channels);
    frame->nb_samples = int(frames);
    frame->pts = pushed_;
    // The buffer is sized from the format, layout and frame count, so those are set first. Packed
    // float keeps all channels interleaved in data[0], hence the single copy below.
    if (av_frame_get_buffer(frame.get(), 0) < 0) throw std::bad_alloc();
    std::memcpy(frame->data[0], samples.data(), frames * std::size_t(format_.channels) * sizeof(float));
    pushed_ += std::int64_t(frames);
    // The source takes over the frame's data reference, leaving only an empty frame for the owner
    // to free.
    const int added = av_buffersrc_add_frame(source_, frame.get());
    if (added < 0) fail(errorText(added));
}

void TempoFilter::finish() {
    if (!graph_) return;
    // A filter that cannot take the end mark only keeps its last few milliseconds.
    [[maybe_unused]] const int ended = av_buffersrc_add_frame(source_, nullptr);
}

std::vector<float> TempoFilter::pull() {
    // Hands over the waiting samples and leaves passed_ empty, so none comes out twice.
    if (!graph_) return std::exchange(passed_, {});
    std::vector<float> out;
    FramePtr frame = makeFrame();
    for (;;) {
        const int got = av_buffersink_get_frame(sink_, frame.get());
        // Both are normal ends: EAGAIN means the graph needs more input, EOF that it is drained
        // after finish().
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) break;
        if (got < 0) fail(errorText(got));
        const auto* data = reinterpret_cast<const float*>(frame->data[0]);
        out.insert(out.end(), data, data + std::size_t(frame->nb_samples) * std::size_t(format_.channels));
        av_frame_unref(frame.get());
    }
    return out;
}

} // namespace zb::media
