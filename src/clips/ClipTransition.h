#pragma once

#include "model/Primitives.h"

#include <string>

namespace zb {

// The look of a transition. Declaration order is the order of the transition library.
enum class TransitionStyle { dissolve, black, white, wipeLeft, wipeRight, pushLeft, pushRight, zoom };

template <> struct EnumStrings<TransitionStyle> {
    static constexpr std::array<std::pair<TransitionStyle, std::string_view>, 8> table{{
        {TransitionStyle::dissolve, "dissolve"},
        {TransitionStyle::black, "black"},
        {TransitionStyle::white, "white"},
        {TransitionStyle::wipeLeft, "wipeLeft"},
        {TransitionStyle::wipeRight, "wipeRight"},
        {TransitionStyle::pushLeft, "pushLeft"},
        {TransitionStyle::pushRight, "pushRight"},
        {TransitionStyle::zoom, "zoom"},
    }};
};

// The style's name in the display language ("Cross Dissolve" / "クロスディゾルブ", ...).
std::string name(TransitionStyle style);

// A transition stored on one side of a clip boundary (a clip's transitionIn or transitionOut).
struct ClipTransition {
    TransitionStyle style = TransitionStyle::dissolve;
    double duration = 0.6; // requested length in seconds; the neighbouring clips may shorten it

    static constexpr double minimumDuration = 0.1;
    static constexpr double maximumDuration = 3.0;

    // The duration is finite and within 0.1…3 seconds.
    bool valid() const;

    bool operator==(const ClipTransition&) const = default;
};
void toJson(Json& out, const ClipTransition& v);
void fromJson(const Json& in, ClipTransition& v);

} // namespace zb
