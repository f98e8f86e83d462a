#include "tracking/RingTrack.h"

#include "model/JsonCodec.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace zb {

namespace {

bool unitPoint(const Point& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1;
}

bool validBox(const NormalizedRect& r) {
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.height))
        return false;
    if (r.width <= 0 || r.height <= 0) return false;
    return r.x >= 0 && r.y >= 0 && r.x + r.width <= 1 && r.y + r.height <= 1;
}

double clampUnit(double v) {
    if (std::isnan(v) || v < 0) return 0;
    return v > 1 ? 1 : v;
}

Point lerp(const Point& a, const Point& b, double t) {
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
}

void readPair(const Json& j, double& first, double& second) {
    if (!j.is_array() || j.size() != 2) json::wrongType(j, "array of two numbers");
    for (std::size_t i = 0; i < 2; ++i) {
        try {
            json::decodeValue(j[i], i == 0 ? first : second);
        } catch (const json::DecodeError& e) {
            throw e.within("[" + std::to_string(i) + "]");
        }
    }
}

} // namespace

void toJson(Json& out, const NormalizedRect& v) {
    out = Json::array({Json::array({json::encodeValue(v.x), json::encodeValue(v.y)}),
                       Json::array({json::encodeValue(v.width), json::encodeValue(v.height)})});
}

void fromJson(const Json& in, NormalizedRect& v) {
    if (!in.is_array() || in.size() != 2) json::wrongType(in, "rectangle [[x, y], [width, height]]");
    try {
        readPair(in[0], v.x, v.y);
    } catch (const json::DecodeError& e) {
        throw e.within("[0]");
    }
    try {
        readPair(in[1], v.width, v.height);
    } catch (const json::DecodeError& e) {
        throw e.within("[1]");
    }
}

void toJson(Json& out, const RingTrackSample& v) {
    json::Writer w(out);
    w.required("frame", v.frame);
    w.required("foot", v.foot);
    w.optional("bodyBox", v.bodyBox);
}

void fromJson(const Json& in, RingTrackSample& v) {
    json::Reader r(in, "RingTrackSample");
    r.required("frame", v.frame);
    r.required("foot", v.foot);
    r.optional("bodyBox", v.bodyBox);
}

void toJson(Json& out, const RingTrack& v) {
    json::Writer w(out);
    w.required("samples", v.samples);
    w.required("requestedEnd", v.requestedEnd);
    w.required("lost", v.lost);
    w.optional("breaks", v.breaks);
    w.optional("corrections", v.corrections);
    w.optional("lastBox", v.lastBox);
    w.optional("manualKeys", v.manualKeys);
}

void fromJson(const Json& in, RingTrack& v) {
    json::Reader r(in, "RingTrack");
    r.required("samples", v.samples);
    r.required("requestedEnd", v.requestedEnd);
    r.required("lost", v.lost);
    r.optional("breaks", v.breaks);
    r.optional("corrections", v.corrections);
    r.optional("lastBox", v.lastBox);
    r.optional("manualKeys", v.manualKeys);
}

void toJson(Json& out, const TrackingSizeKey& v) {
    json::Writer w(out);
    w.required("frame", v.frame);
    w.required("size", v.size);
}

void fromJson(const Json& in, TrackingSizeKey& v) {
    json::Reader r(in, "TrackingSizeKey");
    r.required("frame", v.frame);
    r.required("size", v.size);
}

std::optional<Point> RingTrack::rawPosition(std::int64_t frame) const {
    if (samples.empty() || frame < samples.front().frame || frame > samples.back().frame) return std::nullopt;
    const auto upper = std::lower_bound(samples.begin(), samples.end(), frame,
                                        [](const RingTrackSample& s, std::int64_t f) { return s.frame < f; });
    // At a sample's own frame its foot is the answer exactly, with no rounding from the
    // interpolation; this also covers a break frame and the first sample.
    if (upper->frame == frame) return upper->foot;
    if (breaks && std::find(breaks->begin(), breaks->end(), upper->frame) != breaks->end())
        return std::nullopt;
    const auto& lower = *(upper - 1);
    const double t =
        static_cast<double>(frame - lower.frame) / static_cast<double>(upper->frame - lower.frame);
    return lerp(lower.foot, upper->foot, t);
}

std::optional<Point> RingTrack::position(std::int64_t frame) const {
    const auto raw = rawPosition(frame);
    if (!raw) return std::nullopt;

    std::map<std::int64_t, Point> offsets{{samples.front().frame, {}}, {samples.back().frame, {}}};
    if (corrections) {
        for (const auto& correction : *corrections) {
            const auto at = rawPosition(correction.frame);
            if (!at) continue;
            offsets[correction.frame] = {correction.foot.x - at->x, correction.foot.y - at->y};
        }
    }

    // Keys at or before and at or after the frame; the raw position exists, so the frame lies
    // within the first and last sample and both keys are found.
    auto after = offsets.lower_bound(frame);
    if (after == offsets.end()) after = std::prev(offsets.end());
    auto before = offsets.upper_bound(frame);
    before = before == offsets.begin() ? offsets.begin() : std::prev(before);

    Point offset = before->second;
    if (before->first != after->first) {
        const double t =
            static_cast<double>(frame - before->first) / static_cast<double>(after->first - before->first);
        offset = lerp(before->second, after->second, t);
    }
    return Point{clampUnit(raw->x + offset.x), clampUnit(raw->y + offset.y)};
}

bool RingTrack::valid() const {
    if (samples.empty() || samples.size() > maxSamples) return false;
    if (requestedEnd < 0 || requestedEnd < samples.back().frame) return false;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto& s = samples[i];
        if (i == 0 ? s.frame < 0 : s.frame <= samples[i - 1].frame) return false;
        if (!unitPoint(s.foot)) return false;
    }
    for (const auto& s : samples)
        if (s.bodyBox && !validBox(*s.bodyBox)) return false;

    if (manualKeys) {
        const auto& keys = *manualKeys;
        if (keys.empty() || keys.size() > maxManualKeys) return false;
        if (lost || (breaks && !breaks->empty()) || (corrections && !corrections->empty()) || lastBox)
            return false;
        if (keys.front().frame != samples.front().frame || requestedEnd < keys.back().frame) return false;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (i == 0 ? keys[i].frame < 0 : keys[i].frame <= keys[i - 1].frame) return false;
            if (!unitPoint(keys[i].foot)) return false;
        }
        // The samples must be exactly what the keys rebuild to: the keys, then the last key's
        // foot held to requestedEnd.
        auto expected = keys;
        if (keys.back().frame < requestedEnd)
            expected.push_back({requestedEnd, keys.back().foot, std::nullopt});
        if (samples != expected) return false;
    }

    if (corrections) {
        for (const auto& c : *corrections)
            if (!unitPoint(c.foot) || !rawPosition(c.frame)) return false;
    }
    return !lastBox || validBox(*lastBox);
}

RingTrack RingTrack::manual(std::int64_t start, std::int64_t end, Point point) {
    RingTrack t;
    const std::int64_t first = std::max<std::int64_t>(start, 0);
    t.manualKeys = std::vector<RingTrackSample>{{first, point, std::nullopt}};
    t.requestedEnd = std::max(first, end);
    t.rebuildManualSamples();
    return t;
}

bool RingTrack::setManualPosition(std::int64_t frame, Point point) {
    if (!manualKeys || manualKeys->empty()) return false;
    if (frame < manualKeys->front().frame || frame > requestedEnd || !unitPoint(point)) return false;
    auto keys = *manualKeys;
    std::erase_if(keys, [&](const RingTrackSample& key) { return key.frame == frame; });
    if (keys.size() >= maxManualKeys) return false;
    keys.push_back({frame, point, std::nullopt});
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.frame < b.frame; });
    manualKeys = std::move(keys);
    rebuildManualSamples();
    return true;
}

void RingTrack::rebuildManualSamples() {
    if (!manualKeys || manualKeys->empty()) return;
    samples = *manualKeys;
    if (samples.back().frame < requestedEnd)
        samples.push_back({requestedEnd, samples.back().foot, std::nullopt});
    lost = false;
    corrections.reset();
    breaks.reset();
    lastBox.reset();
}

} // namespace zb
