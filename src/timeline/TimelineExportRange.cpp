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
    const double whole = std::trunc(t);
    const double perSecond = rate.denominator > 0 ? double(rate.numerator) / rate.denominator : 0;
    const auto frames = static_cast<long long>(std::trunc(perSecond * (t - whole) + 0.0000001));
    const auto s = static_cast<long long>(whole);
    return minutesSecondsFrames(s / 60, s % 60, frames);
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
