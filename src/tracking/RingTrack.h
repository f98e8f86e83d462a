#pragma once

// Placeholder: filled in with the record, its JSON form and its validity predicate.

#include "model/Primitives.h"

namespace zb {

// Placeholder cases: replaced by the real enumeration.
enum class TrackingTarget { placeholder };
template <> struct EnumStrings<TrackingTarget> {
    static constexpr std::array<std::pair<TrackingTarget, std::string_view>, 1> table{{{TrackingTarget::placeholder, "placeholder"}}};
};

struct RingTrack {
    bool operator==(const RingTrack&) const = default;
};
void toJson(Json& out, const RingTrack& v);
void fromJson(const Json& in, RingTrack& v);

struct TrackingSizeKey {
    bool operator==(const TrackingSizeKey&) const = default;
};
void toJson(Json& out, const TrackingSizeKey& v);
void fromJson(const Json& in, TrackingSizeKey& v);

} // namespace zb
