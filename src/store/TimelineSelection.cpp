#include "store/TimelineSelection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zb {

std::optional<TimelineExportRange>
TimelineExportRange::selection(std::optional<double> in, std::optional<double> out, double duration) {
    if (!in && !out) return std::nullopt;
    const double a = in.value_or(0);
    const double b = out.value_or(duration);
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(duration) || duration <= 0)
        return std::nullopt;
    const double lo = std::clamp(std::min(a, b), 0.0, duration);
    const double hi = std::clamp(std::max(a, b), 0.0, duration);
    if (!(lo < hi)) return std::nullopt;
    return TimelineExportRange{lo, hi};
}

std::string TimelineExportRange::timecode(double seconds) {
    const double t = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
    const auto frames = static_cast<long long>(std::round(t * 30)); // halves away from zero
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", frames / 1800, frames / 30 % 60, frames % 30);
    return text;
}

} // namespace zb
