/*
 * Holds picture times, read from a movie or handed in, and finds the one on screen by binary
 * search, which relies on their being sorted.
 */
#include "render/SourceSampleTiming.h"

#include "model/Localization.h"
#include "platform/media/MovieDecoder.h"
#include "platform/media/SampleTimes.h"
#include "render/SourceMovie.h"

#include <algorithm>

namespace zb {

namespace {

// Runs a media read for the path constructors; exceptions other than MediaError pass through
// unchanged.
template <class Read> media::SampleTimes read(Read&& reading) {
    try {
        return reading();
    } catch (const media::MediaError& error) {
        throw renderError(error);
    }
}

} // namespace

SourceSampleTiming::SourceSampleTiming(const std::string& path) {
    media::SampleTimes sampled = read([&] { return media::readSampleTimes(path); });
    times_ = std::move(sampled.times);
    tolerance_ = media::onScreenTolerance(sampled.fps);
}

// Keeps the bounds as asked for, so covers() answers for this stretch alone.
SourceSampleTiming::SourceSampleTiming(const std::string& path, double from, double to)
    : from_(from), to_(to) {
    media::SampleTimes sampled = read([&] { return media::readSampleTimes(path, from, to); });
    times_ = std::move(sampled.times);
    tolerance_ = media::onScreenTolerance(sampled.fps);
}

SourceSampleTiming::SourceSampleTiming(std::vector<double> times, double fps)
    : times_(std::move(times)), tolerance_(media::onScreenTolerance(fps)) {
    // preceding() indexes the list unchecked, so it must not be empty.
    if (times_.empty()) throw RenderError(L10n::text("映像フレームを読み込めませんでした。"));
    std::sort(times_.begin(), times_.end());
}

double SourceSampleTiming::preceding(double seconds) const {
    const auto after = std::upper_bound(times_.begin(), times_.end(), seconds + tolerance_);
    // Clamping to 1 before stepping back yields the first picture for early times. With times 0,
    // 0.04, 0.08 and tolerance 0.01, 0.035 gives 0.04.
    const auto shown = std::max<std::ptrdiff_t>(after - times_.begin(), 1) - 1;
    return times_[std::size_t(shown)];
}

} // namespace zb
