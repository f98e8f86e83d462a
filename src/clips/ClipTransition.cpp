/*
 * Display names, validity check and JSON form of a single stored transition.
 */
#include "clips/ClipTransition.h"

#include "model/JsonCodec.h"
#include "model/Localization.h"

#include <cmath>

namespace zb {

// Each case passes the Japanese text first and the English second. There is no default, so a
// compiler can warn when a new style lacks a name.
std::string name(TransitionStyle style) {
    switch (style) {
    case TransitionStyle::dissolve:
        return L10n::choose("クロスディゾルブ", "Cross Dissolve");
    case TransitionStyle::black:
        return L10n::choose("黒を経由", "Dip to Black");
    case TransitionStyle::white:
        return L10n::choose("白を経由", "Dip to White");
    case TransitionStyle::wipeLeft:
        return L10n::choose("ワイプ（左へ）", "Wipe Left");
    case TransitionStyle::wipeRight:
        return L10n::choose("ワイプ（右へ）", "Wipe Right");
    case TransitionStyle::pushLeft:
        return L10n::choose("プッシュ（左へ）", "Push Left");
    case TransitionStyle::pushRight:
        return L10n::choose("プッシュ（右へ）", "Push Right");
    case TransitionStyle::zoom:
        return L10n::choose("ズームディゾルブ", "Zoom Dissolve");
    }
    // Reached only by a value outside the enumeration, which gets an empty name.
    return {};
}

// Both limits are inclusive, and NaN or an infinity fails.
bool ClipTransition::valid() const {
    return std::isfinite(duration) && duration >= minimumDuration && duration <= maximumDuration;
}

void toJson(Json& out, const ClipTransition& v) {
    json::Writer w(out);
    w.required("style", v.style);
    w.required("duration", v.duration);
}

// Reads style and duration without checking the length; valid() is the separate test for that.
void fromJson(const Json& in, ClipTransition& v) {
    json::Reader r(in, "ClipTransition");
    r.required("style", v.style);
    r.required("duration", v.duration);
}

} // namespace zb
