#include "pitch/PitchSpaceTracking.h"

#include "model/JsonCodec.h"
#include "pitch/PitchHomography.h"

#include <algorithm>
#include <cmath>

namespace zb {

namespace {

constexpr std::size_t kMaxSamples = 100'000;
constexpr std::size_t kMinPoints = 3;
constexpr std::size_t kMaxPoints = 128;
// A homography needs four correspondences: a triangle recording cannot carry other outlines.
constexpr std::size_t kFewestAnchorPoints = 4;

bool inBounds(const Point& p) {
    const auto ok = [](double c) { return std::isfinite(c) && c >= -3 && c <= 3; };
    return ok(p.x) && ok(p.y);
}

} // namespace

bool PitchSpaceTrack::valid() const {
    if (samples.empty() || samples.size() > kMaxSamples) return false;
    const std::size_t count = samples.front().points.size();
    if (count < kMinPoints || count > kMaxPoints) return false;
    if (samples.front().frame < 0) return false;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto& s = samples[i];
        if (s.points.size() != count) return false;
        if (i > 0 && s.frame <= samples[i - 1].frame) return false;
        if (!std::all_of(s.points.begin(), s.points.end(), inBounds)) return false;
    }
    return requestedEnd >= samples.back().frame;
}

std::optional<std::vector<Point>> PitchSpaceTrack::points(std::int64_t frame) const {
    if (samples.empty() || frame < samples.front().frame || frame > samples.back().frame) return std::nullopt;
    // Binary search for the first sample at or after the frame. Written out rather than
    // std::lower_bound so that an unsorted (invalid) track still gives a defined answer.
    std::size_t lo = 0;
    std::size_t hi = samples.size() - 1;
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (samples[mid].frame < frame)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == 0) return samples.front().points;
    const auto& a = samples[lo - 1];
    const auto& b = samples[lo];
    const double t = (static_cast<double>(frame) - static_cast<double>(a.frame)) /
                     (static_cast<double>(b.frame) - static_cast<double>(a.frame));
    // Only an invalid track has samples of different sizes; interpolate what both have.
    const std::size_t n = std::min(a.points.size(), b.points.size());
    std::vector<Point> result(n);
    for (std::size_t i = 0; i < n; ++i) {
        result[i].x = a.points[i].x + (b.points[i].x - a.points[i].x) * t;
        result[i].y = a.points[i].y + (b.points[i].y - a.points[i].y) * t;
    }
    return result;
}

PitchSpaceTrack PitchSpaceTrack::replacingSuffix(std::int64_t frame, const PitchSpaceTrack& tail) const {
    if (tail.samples.empty() || tail.samples.front().frame != frame || samples.empty() ||
        tail.samples.front().points.size() != samples.front().points.size())
        return *this;
    PitchSpaceTrack result;
    for (const auto& s : samples)
        if (s.frame < frame) result.samples.push_back(s);
    result.samples.insert(result.samples.end(), tail.samples.begin(), tail.samples.end());
    result.requestedEnd = tail.requestedEnd;
    result.lost = tail.lost;
    return result;
}

bool validCorners(const std::vector<Point>& p) {
    if (p.size() != 4) return false;
    bool allPositive = true;
    bool allNegative = true;
    for (std::size_t i = 0; i < 4; ++i) {
        const Point& a = p[i];
        const Point& b = p[(i + 1) % 4];
        const Point& c = p[(i + 2) % 4];
        const double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        allPositive = allPositive && cross > 1e-5;
        allNegative = allNegative && cross < -1e-5;
    }
    return allPositive || allNegative;
}

void toJson(Json& out, const PitchSpaceSample& v) {
    json::Writer w(out);
    w.required("frame", v.frame);
    w.required("points", v.points);
}

void fromJson(const Json& in, PitchSpaceSample& v) {
    json::Reader r(in, "PitchSpaceSample");
    r.required("frame", v.frame);
    r.required("points", v.points);
}

void toJson(Json& out, const PitchSpaceTrack& v) {
    json::Writer w(out);
    w.required("samples", v.samples);
    w.required("requestedEnd", v.requestedEnd);
    w.required("lost", v.lost);
}

void fromJson(const Json& in, PitchSpaceTrack& v) {
    json::Reader r(in, "PitchSpaceTrack");
    r.required("samples", v.samples);
    r.required("requestedEnd", v.requestedEnd);
    r.required("lost", v.lost);
}

std::optional<PitchSpaceTrack> PitchSpaceTrack::anchoring(const std::vector<Point>& polygon,
                                                          std::int64_t frame) const {
    if (!valid()) return std::nullopt;
    const auto anchor = points(frame);
    if (!anchor || anchor->size() < kFewestAnchorPoints) return std::nullopt;
    PitchSpaceTrack result;
    result.requestedEnd = requestedEnd;
    result.lost = lost;
    result.samples.reserve(samples.size() + 1);
    std::vector<PitchHomography::Match> matches;
    for (const PitchSpaceSample& sample : samples) {
        if (sample.frame < frame) continue;
        matches.clear();
        for (std::size_t i = 0; i < std::min(anchor->size(), sample.points.size()); ++i)
            matches.push_back({(*anchor)[i], sample.points[i]});
        const auto h = PitchHomography::fit(matches);
        if (!h) return std::nullopt;
        PitchSpaceSample moved{sample.frame, {}};
        moved.points.reserve(polygon.size());
        for (const Point& p : polygon) {
            const auto image = h->apply(p);
            if (!image || !inBounds(*image)) return std::nullopt;
            moved.points.push_back(*image);
        }
        result.samples.push_back(std::move(moved));
    }
    if (result.samples.empty() || result.samples.front().frame != frame)
        result.samples.insert(result.samples.begin(), PitchSpaceSample{frame, polygon});
    if (!result.valid()) return std::nullopt;
    return result;
}

} // namespace zb
