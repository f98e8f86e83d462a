#pragma once

// The project's frame rate: the rate of the playback clock and of exported movies.

#include "model/JsonFwd.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zb {

// Whether a medium's frames per second can time anything: positive and finite.
inline bool usableRate(double fps) {
    return std::isfinite(fps) && fps > 0;
}

// An exact rational rate: `numerator` frames per `denominator` seconds.
struct FrameRate {
    std::int32_t numerator = 30;
    std::int32_t denominator = 1;

    // Frames per second as a double.
    double fps() const;
    // The number of frames a duration in seconds needs; one that ends past a whole number of
    // frames by no more than a ten-millionth of them needs no more. A negative duration needs none; a
    // non-finite duration or a non-positive denominator (never stored) also gives 0.
    std::int64_t frameCount(double duration) const;

    // The rate to use for a video measured at `fps` frames per second: the first standard rate
    // within 0.005 of it, else the measurement in thousandths; 30/1 for values outside 1…240.
    static FrameRate source(double fps);
    // The fixed choices of the frame-rate menu, in menu order.
    static const std::vector<FrameRate>& presets();
    // The rates a measured rate snaps to, in the order that decides ties.
    static const std::vector<FrameRate>& standardRates();

    bool operator==(const FrameRate&) const = default;
};
void toJson(Json& out, const FrameRate& v);
void fromJson(const Json& in, FrameRate& v);

// The rate a project runs at, as stored in the document.
struct FrameRateSettings {
    bool automatic = true;             // follows the first video of the project
    std::optional<FrameRate> resolved; // the rate in force; absent while automatic and no video

    bool valid() const;
    bool operator==(const FrameRateSettings&) const = default;
};
void toJson(Json& out, const FrameRateSettings& v);
void fromJson(const Json& in, FrameRateSettings& v);

// The rate in force: the resolved rate of the settings, else 30/1 (projects made before the
// setting existed and automatic projects still waiting for a video).
FrameRate effectiveFrameRate(const std::optional<FrameRateSettings>& settings);

// "30 fps" for whole rates, "29.97 fps" (two decimals) otherwise.
std::string frameRateText(const FrameRate& rate);
// The label of the project's frame-rate menu in the display language.
std::string frameRateLabel(const std::optional<FrameRateSettings>& settings);

} // namespace zb

template <> struct std::hash<zb::FrameRate> {
    std::size_t operator()(const zb::FrameRate& rate) const noexcept {
        const auto bits = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(rate.numerator)) << 32) |
                          static_cast<std::uint32_t>(rate.denominator);
        return std::hash<std::uint64_t>{}(bits);
    }
};
