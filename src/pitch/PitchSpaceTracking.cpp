#include "pitch/PitchSpaceTracking.h"

#include "model/JsonCodec.h"
#include "pitch/PitchHomography.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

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

using Matrix = std::array<std::array<double, 3>, 3>;

// The projective map of the unit square's corners (0, 0), (1, 0), (1, 1), (0, 1) onto a
// quadrilateral's four points, in closed form.
Matrix squareOnto(const std::vector<Point>& q) {
    const double sx = q[0].x - q[1].x + q[2].x - q[3].x, sy = q[0].y - q[1].y + q[2].y - q[3].y;
    double g = 0, h = 0;
    if (sx != 0 || sy != 0) {
        const double dx1 = q[1].x - q[2].x, dx2 = q[3].x - q[2].x, dy1 = q[1].y - q[2].y,
                     dy2 = q[3].y - q[2].y;
        const double den = dx1 * dy2 - dx2 * dy1;
        g = (sx * dy2 - dx2 * sy) / den;
        h = (dx1 * sy - sx * dy1) / den;
    }
    return {{{q[1].x - q[0].x + g * q[1].x, q[3].x - q[0].x + h * q[3].x, q[0].x},
             {q[1].y - q[0].y + g * q[1].y, q[3].y - q[0].y + h * q[3].y, q[0].y},
             {g, h, 1}}};
}

Matrix adjugate(const Matrix& m) {
    Matrix a;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            a[r][c] = m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1];
        }
    return a;
}

// Four points none of which lies near the line through two others: their square map is well
// conditioned. Closer to a degenerate quadrilateral the fit decides, as it always did.
bool quadWellApart(const std::vector<Point>& q) {
    if (q.size() != 4) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        const Point a = q[i], b = q[(i + 1) % 4], c = q[(i + 2) % 4];
        if (!(std::abs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) > 1e-6)) return false;
    }
    return true;
}

// The homography that carries the four anchor points onto four points of a sample: the sample's
// square map after the inverse of the anchor's (`fromAnchor`, its adjugate). The same mapping as
// the eight-unknown fit of exactly four matches, for a fraction of the work; false when it cannot
// be normalised, and the caller fits instead.
bool fourPointMap(const Matrix& fromAnchor, const std::vector<Point>& to, PitchHomography& result) {
    if (!quadWellApart(to)) return false;
    const Matrix onto = squareOnto(to);
    Matrix h{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            h[r][c] =
                onto[r][0] * fromAnchor[0][c] + onto[r][1] * fromAnchor[1][c] + onto[r][2] * fromAnchor[2][c];
    const double scale = h[2][2];
    if (!std::isfinite(scale) || std::abs(scale) < 1e-12) return false;
    result.values.resize(8);
    for (int i = 0; i < 8; ++i) {
        result.values[static_cast<std::size_t>(i)] = h[i / 3][i % 3] / scale;
        if (!std::isfinite(result.values[static_cast<std::size_t>(i)])) return false;
    }
    return true;
}

// The anchor's square map inverted (as its adjugate), when the anchor is four points well apart;
// otherwise each sample is fitted.
std::optional<Matrix> anchorInverse(const std::vector<Point>& anchor) {
    if (!quadWellApart(anchor)) return std::nullopt;
    const Matrix m = squareOnto(anchor);
    for (const auto& row : m)
        for (double v : row)
            if (!std::isfinite(v)) return std::nullopt;
    return adjugate(m);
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
    std::vector<PitchSpaceSample> joined;
    for (const auto& s : samples)
        if (s.frame < frame) joined.push_back(s);
    joined.insert(joined.end(), tail.samples.begin(), tail.samples.end());
    PitchSpaceTrack result;
    result.samples = std::move(joined);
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
    const std::optional<Matrix> fromAnchor = anchorInverse(*anchor);
    PitchHomography fourPoint;
    for (const PitchSpaceSample& sample : samples) {
        if (sample.frame < frame) continue;
        std::optional<PitchHomography> fitted;
        const bool mapped = fromAnchor && fourPointMap(*fromAnchor, sample.points, fourPoint);
        if (!mapped) {
            matches.clear();
            for (std::size_t i = 0; i < std::min(anchor->size(), sample.points.size()); ++i)
                matches.push_back({(*anchor)[i], sample.points[i]});
            fitted = PitchHomography::fit(matches);
            if (!fitted) return std::nullopt;
        }
        const PitchHomography* h = mapped ? &fourPoint : &*fitted;
        PitchSpaceSample moved{sample.frame, {}};
        moved.points.reserve(polygon.size());
        for (const Point& p : polygon) {
            const auto image = h->apply(p);
            if (!image || !inBounds(*image)) return std::nullopt;
            moved.points.push_back(*image);
        }
        result.samples.push_back(std::move(moved));
    }
    if (result.samples.empty() || result.samples.front().frame != frame) {
        auto& samplesFromFrame = result.samples.edit();
        samplesFromFrame.insert(samplesFromFrame.begin(), PitchSpaceSample{frame, polygon});
    }
    if (!result.valid()) return std::nullopt;
    return result;
}

} // namespace zb
