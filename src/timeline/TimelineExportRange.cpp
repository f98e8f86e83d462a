#include "timeline/TimelineExportRange.h"

#include "model/Model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zb {

namespace {

std::string minutesSecondsFrames(long long minutes, long long seconds, long long frames) {
    char text[64];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", minutes, seconds, frames);
    return text;
}

// Seconds from which a frame count cannot overflow; larger times never occur in a valid project.
double boundedSeconds(double seconds) {
    constexpr double limit = 1e12;
    return std::isfinite(seconds) ? std::clamp(seconds, 0.0, limit) : 0.0;
}

} // namespace

std::optional<TimelineExportRange> TimelineExportRange::normalized(double duration) const {
    if (!std::isfinite(start) || !std::isfinite(end) || !std::isfinite(duration) || duration <= 0)
        return std::nullopt;
    const double lo = std::clamp(std::min(start, end), 0.0, duration);
    const double hi = std::clamp(std::max(start, end), 0.0, duration);
    if (!(lo < hi)) return std::nullopt;
    return TimelineExportRange{lo, hi};
}

std::optional<TimelineExportRange>
TimelineExportRange::selection(std::optional<double> in, std::optional<double> out, double duration) {
    if (!in && !out) return std::nullopt;
    return TimelineExportRange{in.value_or(0), out.value_or(duration)}.normalized(duration);
}

std::string TimelineExportRange::timecode(double seconds) {
    const auto frames = static_cast<long long>(std::round(boundedSeconds(seconds) * 30)); // halves up
    return minutesSecondsFrames(frames / 1800, frames / 30 % 60, frames % 30);
}

std::string TimelineExportRange::timecode(double seconds, const FrameRate& rate) {
    const double t = boundedSeconds(seconds);
    // A rate no project can hold counts at 30, as a project without a rate does; within the
    // rates a project holds the products below cannot overflow.
    const FrameRate counted = FrameRateSettings{false, rate}.valid() ? rate : FrameRate{30, 1};
    // Whole seconds, then the frames of the fraction truncated: the small addend keeps an exact
    // frame time from falling one frame short.
    const double fps = double(counted.numerator) / double(counted.denominator);
    auto s = static_cast<long long>(std::trunc(t));
    auto f = static_cast<long long>(std::trunc(fps * (t - double(s)) + 0.0000001));
    // Within the addend of a whole second the fraction counts a full second's frames: that is
    // the next second's first frame, not a frame number the second never reaches.
    if (f >= static_cast<long long>(std::ceil(fps))) {
        ++s;
        f = 0;
    }
    return minutesSecondsFrames(s / 60, s % 60, f);
}

std::set<Uuid> exportMediaIDs(const Project& project, const std::optional<TimelineExportRange>& range) {
    std::set<Uuid> ids;
    if (!range) {
        for (const Segment& s : project.segments)
            ids.insert(s.mediaID);
        return ids;
    }
    const auto usable = range->normalized(project.duration());
    if (!usable) return ids;
    double start = 0;
    for (const Segment& s : project.segments) {
        const Media* m = project.mediaFor(s);
        double d = s.duration(m ? m->fps : 0);
        if (!std::isfinite(d) || d < 0) d = 0; // a clip without its medium takes no time
        if (start < usable->end && start + d > usable->start) ids.insert(s.mediaID);
        start += d;
    }
    return ids;
}

} // namespace zb
