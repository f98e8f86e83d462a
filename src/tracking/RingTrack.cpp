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

std::size_t RingTrack::upperSample(std::int64_t frame) const {
    const auto it = std::lower_bound(samples.begin(), samples.end(), frame,
                                     [](const RingTrackSample& s, std::int64_t f) { return s.frame < f; });
    return static_cast<std::size_t>(it - samples.begin());
}

std::optional<Point> RingTrack::rawPosition(std::int64_t frame) const {
    if (samples.empty() || frame < samples.front().frame || frame > samples.back().frame) return std::nullopt;
    const auto upper = samples.begin() + static_cast<std::ptrdiff_t>(upperSample(frame));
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

// The offsets of a track's corrections by frame, with what they were computed from: the
// corrections, the breaks, the first and last sample frames and, per correction inside the
// samples, the one or two samples its raw position was interpolated from.
struct RingTrack::CorrectionOffsets {
    struct Anchor {
        std::int64_t frame = 0; // the correction's
        std::size_t lower = 0;  // index of the sample at or before the correction
        std::size_t upper = 0;  // index of the sample at or after it (== lower on a sample)
        std::int64_t lowerFrame = 0, upperFrame = 0;
        Point lowerFoot, upperFoot;
    };

    std::optional<std::vector<RingTrackSample>> corrections;
    std::vector<std::int64_t> breaks;
    std::size_t sampleCount = 0;
    std::int64_t first = 0, last = 0;
    std::vector<Anchor> anchors; // by frame

    std::vector<std::int64_t> keyFrames; // ascending
    std::vector<Point> keyOffsets;

    explicit CorrectionOffsets(const RingTrack& track) {
        corrections = track.corrections;
        if (track.breaks) breaks = *track.breaks;
        sampleCount = track.samples.size();
        first = track.samples.front().frame;
        last = track.samples.back().frame;

        std::map<std::int64_t, Point> offsets{{first, {}}, {last, {}}};
        for (const auto& correction : *track.corrections) {
            const std::int64_t c = correction.frame;
            if (c < first || c > last) continue;
            const auto upper = track.upperSample(c);
            const std::size_t lower = track.samples[upper].frame == c ? upper : upper - 1;
            anchors.push_back({c, lower, upper, track.samples[lower].frame, track.samples[upper].frame,
                               track.samples[lower].foot, track.samples[upper].foot});
            const auto at = track.rawPosition(c);
            if (!at) continue; // inside a break gap: nothing to pull
            offsets[c] = {correction.foot.x - at->x, correction.foot.y - at->y};
        }
        std::stable_sort(anchors.begin(), anchors.end(),
                         [](const Anchor& a, const Anchor& b) { return a.frame < b.frame; });
        for (const auto& [frame, offset] : offsets) {
            keyFrames.push_back(frame);
            keyOffsets.push_back(offset);
        }
    }

    // Whatever decides which frames carry a key, apart from the samples under the corrections.
    bool sameShape(const RingTrack& track) const {
        if (track.samples.size() != sampleCount || track.samples.front().frame != first ||
            track.samples.back().frame != last)
            return false;
        if (track.corrections != corrections) return false;
        const std::size_t breakCount = track.breaks ? track.breaks->size() : 0;
        return breakCount == breaks.size() &&
               (breakCount == 0 || std::equal(breaks.begin(), breaks.end(), track.breaks->begin()));
    }

    // Whether the samples under the corrections from `from` to `to` are still those the keys
    // were computed from. Only they decide the offsets between two neighbouring keys (and
    // whether a correction between them, ignored in a gap, still is), so a lookup checks just
    // these instead of every correction.
    bool anchorsHold(const RingTrack& track, std::int64_t from, std::int64_t to) const {
        auto it = std::lower_bound(anchors.begin(), anchors.end(), from,
                                   [](const Anchor& a, std::int64_t f) { return a.frame < f; });
        for (; it != anchors.end() && it->frame <= to; ++it) {
            const auto& lo = track.samples[it->lower];
            const auto& hi = track.samples[it->upper];
            if (lo.frame != it->lowerFrame || hi.frame != it->upperFrame || !(lo.foot == it->lowerFoot) ||
                !(hi.foot == it->upperFoot))
                return false;
        }
        return true;
    }

    // The offset at a frame within the samples: the keys' offsets interpolated between the
    // nearest keys at or before and at or after the frame. None when the samples under those
    // keys changed since the table was built.
    std::optional<Point> at(const RingTrack& track, std::int64_t frame) const {
        const auto after = std::lower_bound(keyFrames.begin(), keyFrames.end(), frame);
        const std::size_t hi = after == keyFrames.end() ? keyFrames.size() - 1
                                                        : static_cast<std::size_t>(after - keyFrames.begin());
        const std::size_t lo = (after != keyFrames.end() && *after == frame) || hi == 0 ? hi : hi - 1;
        if (!anchorsHold(track, keyFrames[lo], keyFrames[hi])) return std::nullopt;
        if (lo == hi || keyFrames[lo] > frame) return keyOffsets[lo];
        const double t =
            static_cast<double>(frame - keyFrames[lo]) / static_cast<double>(keyFrames[hi] - keyFrames[lo]);
        return lerp(keyOffsets[lo], keyOffsets[hi], t);
    }
};

std::shared_ptr<const RingTrack::CorrectionOffsets> RingTrack::OffsetCache::load() const noexcept {
    std::lock_guard lock(mutex_);
    return table_;
}

void RingTrack::OffsetCache::store(std::shared_ptr<const CorrectionOffsets> table) const noexcept {
    std::lock_guard lock(mutex_);
    table_ = std::move(table);
}

std::shared_ptr<const RingTrack::CorrectionOffsets> RingTrack::correctionOffsets(bool rebuild) const {
    if (!corrections || corrections->empty() || samples.empty()) return nullptr;
    if (!rebuild)
        if (auto table = offsetCache_.load(); table && table->sameShape(*this)) return table;
    auto table = std::make_shared<const CorrectionOffsets>(*this);
    offsetCache_.store(table);
    return table;
}

std::optional<Point> RingTrack::unclampedPosition(std::int64_t frame) const {
    const auto raw = rawPosition(frame);
    if (!raw) return std::nullopt; // corrections never make a position where the samples have none
    auto table = correctionOffsets(false);
    if (!table) return raw;
    auto offset = table->at(*this, frame);
    if (!offset) offset = correctionOffsets(true)->at(*this, frame); // a fresh table always holds
    return Point{raw->x + offset->x, raw->y + offset->y};
}

std::optional<Point> RingTrack::position(std::int64_t frame) const {
    const auto p = unclampedPosition(frame);
    if (!p) return std::nullopt;
    return Point{clampUnit(p->x), clampUnit(p->y)};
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
