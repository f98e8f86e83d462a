#pragma once

#include "platform/media/AudioDecoder.h"

#include <cstddef>
#include <memory>
#include <vector>

struct AVFilterGraph;
struct AVFilterContext;

namespace zb::media {

// Plays sound faster or slower without changing its pitch (libavfilter's `atempo`, chained
// for factors below one half). A tempo of 1 passes the samples through untouched.
//
// Not thread-safe: one owner at a time.
class TempoFilter {
  public:
    // Throws MediaError for a tempo that is not finite and positive or a filter that cannot
    // be built.
    TempoFilter(AudioFormat format, double tempo);
    ~TempoFilter();
    TempoFilter(const TempoFilter&) = delete;
    TempoFilter& operator=(const TempoFilter&) = delete;

    double tempo() const { return tempo_; }
    const AudioFormat& format() const { return format_; }

    // Feeds interleaved samples in the filter's format.
    void push(const std::vector<float>& samples);
    // Ends the input: what the filter still holds comes out at the next `pull`.
    void finish();
    // Every sample the filter has ready, interleaved (possibly none).
    std::vector<float> pull();

  private:
    struct GraphFreer {
        void operator()(AVFilterGraph* g) const;
    };

    AudioFormat format_;
    double tempo_;
    std::unique_ptr<AVFilterGraph, GraphFreer> graph_;
    AVFilterContext* source_ = nullptr; // owned by the graph
    AVFilterContext* sink_ = nullptr;   // owned by the graph
    std::int64_t pushed_ = 0;           // sample frames fed, the time stamp of the next input
    std::vector<float> passed_;         // tempo 1: samples waiting for `pull`
};

} // namespace zb::media
