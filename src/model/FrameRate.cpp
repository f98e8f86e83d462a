#include "model/FrameRate.h"

#include "model/JsonCodec.h"
#include "model/Localization.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace zb {

double FrameRate::fps() const {
    return static_cast<double>(numerator) / static_cast<double>(denominator);
}

std::int64_t FrameRate::frameCount(double duration) const {
    if (!std::isfinite(duration) || denominator <= 0) return 0;
    // The small subtraction keeps a duration of an exact number of frames from counting one
    // frame more through rounding error (10 s at 30000/1001 is 300 frames, not 301). Clips are
    // timed at their medium's rate as stored in single precision, up to 6e-8 of it off the
    // exact one: that error grows with the count, so the slack does too (180 frames of a
    // 29.97 fps medium come to 180.0000008 frames at 30000/1001, and are 180).
    const double counted = fps() * std::max(duration, 0.0);
    const double frames = std::ceil(counted - std::max(0.00000001, counted * 1e-7));
    if (frames <= 0) return 0;
    // Converting a double beyond the integer range is undefined; no real duration gets there.
    constexpr double limit = 9.0e18;
    if (frames >= limit) return static_cast<std::int64_t>(limit);
    return static_cast<std::int64_t>(frames);
}

FrameRate FrameRate::source(double fps) {
    if (!std::isfinite(fps) || fps < 1 || fps > 240) return {30, 1};
    for (const auto& rate : standardRates())
        if (std::abs(rate.fps() - fps) < 0.005) return rate;
    // std::round rounds halves away from zero; fps ≤ 240 keeps the numerator within Int32.
    return {static_cast<std::int32_t>(std::round(fps * 1000)), 1000};
}

const std::vector<FrameRate>& FrameRate::presets() {
    static const std::vector<FrameRate> rates{{30000, 1001}, {30, 1}, {60000, 1001}, {60, 1}};
    return rates;
}

const std::vector<FrameRate>& FrameRate::standardRates() {
    static const std::vector<FrameRate> rates{
        {24000, 1001}, {24, 1}, {25, 1},        {30000, 1001}, {30, 1},  {60000, 1001},
        {60, 1},       {50, 1}, {120000, 1001}, {120, 1},      {240, 1},
    };
    return rates;
}

void toJson(Json& out, const FrameRate& v) {
    json::Writer w(out);
    w.required("numerator", v.numerator);
    w.required("denominator", v.denominator);
}

void fromJson(const Json& in, FrameRate& v) {
    json::Reader r(in, "FrameRate");
    r.required("numerator", v.numerator);
    r.required("denominator", v.denominator);
}

bool FrameRateSettings::valid() const {
    if (!resolved) return automatic;
    const auto& rate = *resolved;
    if (rate.numerator < 1 || rate.numerator > 240000) return false;
    if (rate.denominator < 1 || rate.denominator > 1001) return false;
    const double fps = rate.fps();
    return fps >= 1 && fps <= 240;
}

void toJson(Json& out, const FrameRateSettings& v) {
    json::Writer w(out);
    w.required("automatic", v.automatic);
    w.optional("resolved", v.resolved);
}

void fromJson(const Json& in, FrameRateSettings& v) {
    json::Reader r(in, "FrameRateSettings");
    r.required("automatic", v.automatic);
    r.optional("resolved", v.resolved);
}

FrameRate effectiveFrameRate(const std::optional<FrameRateSettings>& settings) {
    if (settings && settings->resolved) return *settings->resolved;
    return {30, 1};
}

std::string frameRateText(const FrameRate& rate) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, rate.denominator == 1 ? "%.0f fps" : "%.2f fps", rate.fps());
    return buffer;
}

std::string frameRateLabel(const std::optional<FrameRateSettings>& settings) {
    if (settings && settings->automatic && !settings->resolved)
        return L10n::choose("AUTO · 映像待ち", "AUTO · Awaiting video");
    const std::string prefix = settings && settings->automatic ? "AUTO · " : "";
    return prefix + frameRateText(effectiveFrameRate(settings));
}

} // namespace zb
