/*
 * Converts points, brush strokes and pitch covers to and from JSON, checks a cover's geometry and
 * supplies the document error's text. Each toJson and fromJson pair must use the same keys, or
 * saved values are not found again. Reading a cover does not call valid(), so out-of-range numbers
 * stay in the record until a caller checks it.
 */
#include "model/Primitives.h"

#include "model/JsonCodec.h"
#include "model/Localization.h"

#include <cmath>
#include <string>

namespace zb {

void toJson(Json& out, const Point& v) {
    json::Writer w(out);
    w.required("x", v.x);
    w.required("y", v.y);
}

void fromJson(const Json& in, Point& v) {
    json::Reader r(in, "Point");
    r.required("x", v.x);
    r.required("y", v.y);
}

void toJson(Json& out, const ProtectionStroke& v) {
    json::Writer w(out);
    w.required("points", v.points);
    w.required("width", v.width);
    w.required("mode", v.mode);
}

void fromJson(const Json& in, ProtectionStroke& v) {
    json::Reader r(in, "ProtectionStroke");
    r.required("points", v.points);
    r.required("width", v.width);
    r.required("mode", v.mode);
}

void toJson(Json& out, const PlayerPitchCover& v) {
    json::Writer w(out);
    w.required("source", v.source);
    w.required("center", v.center);
    w.required("size", v.size);
    w.required("feather", v.feather);
}

void fromJson(const Json& in, PlayerPitchCover& v) {
    json::Reader r(in, "PlayerPitchCover");
    r.required("source", v.source);
    r.required("center", v.center);
    r.required("size", v.size);
    // Reading through a local optional gives 12 for an absent key even if v already held another
    // value, such as 30.
    std::optional<double> feather;
    r.optional("feather", feather);
    v.feather = feather.value_or(12);
}

bool PlayerPitchCover::valid() const {
    const auto unit = [](double c) { return std::isfinite(c) && c >= 0 && c <= 1; };
    if (source.size() != 2) return false;
    for (const auto& p : source)
        if (!unit(p.x) || !unit(p.y)) return false;
    // The corners may come in either order, but must span an area: (0.2, 0.3) and (0.6, 0.3) have
    // no height and fail.
    if (source[0].x == source[1].x || source[0].y == source[1].y) return false;
    if (!std::isfinite(center.x) || !std::isfinite(center.y)) return false;
    // Unlike the source corners, the centre may lie outside the frame, up to 3 either way.
    if (std::abs(center.x) > 3 || std::abs(center.y) > 3) return false;
    const auto extent = [](double s) { return std::isfinite(s) && s > 0 && s <= 2; };
    if (!extent(size.x) || !extent(size.y)) return false;
    return std::isfinite(feather) && feather >= 0 && feather <= 60;
}

const char* ModelError::what() const noexcept {
    // The message follows the display language at the time it is shown; keep one buffer per
    // thread so the pointer stays valid while the caller uses it.
    thread_local std::string text;
    // The next what() on this thread, even on another ModelError, overwrites this text, so copy it
    // to keep it.
    text = L10n::text("プロジェクトの形式または編集範囲が不正です。");
    return text.c_str();
}

} // namespace zb
