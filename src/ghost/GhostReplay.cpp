/*
 * Checks, evaluates, re-times and serialises the data of a ghost replay: its look, the cut-out
 * poses and the camera transforms between them. Reading JSON only fills the fields; valid() is the
 * separate gate that ties poses, camera samples and limits together. cameraSample() answers for
 * frames between two samples, trimmed() uses it to close a shortened camera track and then passes
 * the result through valid(), while remappingFrames() leaves that check to its caller. Most
 * operations here return none or a neutral value for malformed data instead of throwing.
 */
#include "ghost/GhostReplay.h"

#include "model/GraphicValidation.h"
#include "model/JsonCodec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>

namespace zb {

namespace {

// The size is tested first, so the three component reads stay in range.
bool isRGB(const RGB& c) {
    return c.size() == 3 && validation::within(c[0], 0, 1) && validation::within(c[1], 0, 1) &&
           validation::within(c[2], 0, 1);
}

// 60 seconds at four samples a second, plus the closing frame: 60 × 4 + 1 = 241.
// GhostReplayBuilder.cpp has the same three limits under its own names, and its build() ends with
// valid(), so raising them only there would make finished builds fail.
constexpr std::size_t kMaxSamples = 241;
constexpr std::size_t kMaxTotalPngBytes = 24'000'000;
constexpr std::size_t kMaxPosePngBytes = 512'000;
// Frame arithmetic on numbers read from a file must not overflow.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    // A sum can overflow only when both numbers have the same sign, so the sign of b tells which
    // end was passed: the largest value plus 1 stays the largest value.
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// The absolute difference, worked out in 128 bits because two 64-bit numbers can lie further apart
// than 64 signed bits can hold. From the smallest value to 0 it is 2^63, which is capped at 2^63 -
// 1.
std::int64_t distance(std::int64_t a, std::int64_t b) {
    const auto d = static_cast<__int128>(a) - static_cast<__int128>(b);
    const auto magnitude = d < 0 ? -d : d;
    return magnitude > std::numeric_limits<std::int64_t>::max() ? std::numeric_limits<std::int64_t>::max()
                                                                : static_cast<std::int64_t>(magnitude);
}

// Re-times entries by map(frame): negative frames dropped, the later entry wins a shared frame,
// the result ordered by frame.
template <class T, class FrameOf>
std::vector<T> remapped(const std::vector<T>& entries, FrameOf frameOf,
                        const std::function<std::int64_t(std::int64_t)>& map) {
    // Keyed by the new frame, which gives both the ordering and the single entry per frame, even
    // when the map reverses the order. frameOf returns a reference, so the same accessor reads the
    // old frame and writes the new one.
    std::map<std::int64_t, T> byFrame;
    for (const auto& entry : entries) {
        const std::int64_t frame = map(frameOf(entry));
        if (frame < 0) continue;
        T copy = entry;
        frameOf(copy) = frame;
        // insert_or_assign and not insert, which would keep the earlier entry: if frames 10 and 11
        // both map to 5, the entry from 11 remains.
        byFrame.insert_or_assign(frame, std::move(copy));
    }
    std::vector<T> result;
    result.reserve(byFrame.size());
    for (auto& [frame, entry] : byFrame)
        result.push_back(std::move(entry));
    return result;
}

} // namespace

// ---- settings -------------------------------------------------------------------------------

bool GhostReplaySettings::valid() const {
    return validation::within(intervalSeconds, 0.25, 2) && count >= 1 && count <= 8 &&
           validation::within(opacity, 0.1, 1) && isRGB(outlineRGB);
}

// The key names are the stored format and must match those in fromJson() below.
void toJson(Json& out, const GhostReplaySettings& v) {
    json::Writer w(out);
    w.required("intervalSeconds", v.intervalSeconds);
    w.required("count", v.count);
    w.required("opacity", v.opacity);
    w.required("outlineEnabled", v.outlineEnabled);
    w.required("outlineRGB", v.outlineRGB);
}

// No range is checked here; a caller that needs usable settings has to ask valid() afterwards.
void fromJson(const Json& in, GhostReplaySettings& v) {
    json::Reader r(in, "GhostReplaySettings");
    r.required("intervalSeconds", v.intervalSeconds);
    r.required("count", v.count);
    r.required("opacity", v.opacity);
    r.required("outlineEnabled", v.outlineEnabled);
    r.required("outlineRGB", v.outlineRGB);
}

// ---- transform ------------------------------------------------------------------------------

GhostReplayTransform GhostReplayTransform::identity() {
    return {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
}

double GhostReplayTransform::determinant() const {
    // A malformed transform counts as singular. The rest is the expansion along the first row: a
    // diagonal of 2, 3, 1 gives 6.
    if (values.size() != 9) return 0;
    const auto& m = values;
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

bool GhostReplayTransform::valid() const {
    if (values.size() != 9) return false;
    for (const double v : values)
        if (!std::isfinite(v) || !(std::abs(v) < 1'000'000)) return false;
    // Keeps out transforms that flatten the plane, so inverse() never divides by a determinant of
    // nearly zero.
    return std::abs(determinant()) > 1e-12;
}

std::optional<GhostReplayTransform> GhostReplayTransform::inverse() const {
    if (!valid()) return std::nullopt;
    const auto& m = values;
    const double det = determinant();
    // The transposed cofactors divided by the determinant. A scaling with diagonal 2, 2, 1 has
    // determinant 4 and gives 0.5, 0.5, 1. The result is neither normalised nor passed through
    // valid() again.
    return GhostReplayTransform{{
        (m[4] * m[8] - m[5] * m[7]) / det,
        (m[2] * m[7] - m[1] * m[8]) / det,
        (m[1] * m[5] - m[2] * m[4]) / det,
        (m[5] * m[6] - m[3] * m[8]) / det,
        (m[0] * m[8] - m[2] * m[6]) / det,
        (m[2] * m[3] - m[0] * m[5]) / det,
        (m[3] * m[7] - m[4] * m[6]) / det,
        (m[1] * m[6] - m[0] * m[7]) / det,
        (m[0] * m[4] - m[1] * m[3]) / det,
    }};
}

GhostReplayTransform GhostReplayTransform::multiplied(const GhostReplayTransform& other) const {
    if (values.size() != 9 || other.values.size() != 9) return identity();
    // Plain row-by-column product with row-major indices: entry (r, c) is at r * 3 + c.
    std::vector<double> p(9);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            p[r * 3 + c] = values[r * 3] * other.values[c] + values[r * 3 + 1] * other.values[3 + c] +
                           values[r * 3 + 2] * other.values[6 + c];
    // Scaling all nine entries leaves a projective transform unchanged, so dividing by the last
    // one only keeps long chains of products from growing or shrinking. When that entry is nearly
    // 0 the product is left as it is.
    if (const double scale = p[8]; std::abs(scale) > 1e-8)
        for (double& v : p)
            v /= scale;
    return {std::move(p)};
}

std::optional<Point> GhostReplayTransform::map(Point p) const {
    if (values.size() != 9) return std::nullopt;
    const auto& m = values;
    // The projective divisor. With a bottom row of -1, 0, 1 the point x = 1 gives w = 0 and has no
    // image. The negated comparison below also refuses a w that is not a number.
    const double w = m[6] * p.x + m[7] * p.y + m[8];
    if (!(std::abs(w) > 1e-8)) return std::nullopt;
    const double x = (m[0] * p.x + m[1] * p.y + m[2]) / w;
    if (!std::isfinite(x)) return std::nullopt;
    const double y = (m[3] * p.x + m[4] * p.y + m[5]) / w;
    if (!std::isfinite(y)) return std::nullopt;
    return Point{x, y};
}

// ---- data -----------------------------------------------------------------------------------

bool GhostReplayData::valid() const {
    if (samples.empty() || samples.size() > kMaxSamples) return false;
    if (camera.empty() || camera.size() > kMaxSamples) return false;
    if (sampleStepFrames <= 0) return false;
    if (!validation::within(fps, 0.1, 240) || !validation::within(playbackSpeed, 0.1, 8)) return false;

    // The PNG total is added up first, so oversized data is refused before any pose is examined.
    std::size_t totalBytes = 0;
    for (const auto& s : samples)
        totalBytes += s.png.size();
    if (totalBytes > kMaxTotalPngBytes) return false;

    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto& s = samples[i];
        // The first frame may not be negative and each later one must be greater than the one
        // before: 0, 5, 5 fails at the third pose.
        if (i == 0 ? s.frame < 0 : s.frame <= samples[i - 1].frame) return false;
        if (!validation::within(s.foot.x, 0, 1) || !validation::within(s.foot.y, 0, 1)) return false;
        // Must come before the corner reads below, which rely on exactly two points. The corners
        // may lie well outside the canvas, unlike the foot, but must span a positive width and
        // height.
        if (s.rect.size() != 2) return false;
        for (const auto& p : s.rect)
            if (!validation::within(p.x, -3, 3) || !validation::within(p.y, -3, 3)) return false;
        if (!(s.rect[1].x > s.rect[0].x) || !(s.rect[1].y > s.rect[0].y)) return false;
        if (s.png.empty() || s.png.size() > kMaxPosePngBytes || !startsWithPngSignature(s.png)) return false;
        if (s.cameraEpoch < 0) return false;
        // Frame and epoch must both match, since a pose can only be carried along by the camera
        // motion of its own epoch. The search is linear, at most 241 × 241 steps in all.
        const bool paired = std::any_of(camera.begin(), camera.end(), [&](const GhostReplayCameraSample& c) {
            return c.frame == s.frame && c.epoch == s.cameraEpoch;
        });
        if (!paired) return false;
    }

    for (std::size_t i = 0; i < camera.size(); ++i) {
        const auto& c = camera[i];
        if (i == 0 ? c.frame < 0 : c.frame <= camera[i - 1].frame) return false;
        if (c.epoch < 0) return false;
        // Also rejects a camera sample with the wrong number of values, because the transform's
        // valid() demands nine.
        if (!GhostReplayTransform{c.values}.valid()) return false;
    }

    // front() and back() can be read here because an empty camera was refused at the top.
    return !frozenFrame || (*frozenFrame >= camera.front().frame && *frozenFrame <= camera.back().frame);
}

std::optional<GhostReplayCameraSample> GhostReplayData::cameraSample(std::int64_t frame) const {
    if (camera.empty() || frame < camera.front().frame || frame > camera.back().frame) return std::nullopt;
    // The first sample at or after the frame. An exact hit is returned as stored, so at the first
    // frame of a new epoch the answer already belongs to that epoch.
    const auto it = std::find_if(camera.begin(), camera.end(),
                                 [&](const GhostReplayCameraSample& c) { return c.frame >= frame; });
    if (it == camera.end()) return std::nullopt; // only reachable when the frames are out of order
    if (it == camera.begin() || it->frame == frame) return *it;
    const auto& p = *(it - 1);
    const auto& n = *it;
    // Transforms of different epochs are never combined: the camera holds its last known
    // position up to the break.
    if (p.epoch != n.epoch) return GhostReplayCameraSample{frame, p.values, p.epoch};
    // Both frames are converted before subtracting, which avoids integer overflow on frames read
    // from a file. Between samples at 10 and 20, frame 15 gives t = 0.5, so entries 0 and 0.2
    // blend to 0.1.
    const double t = (static_cast<double>(frame) - static_cast<double>(p.frame)) /
                     (static_cast<double>(n.frame) - static_cast<double>(p.frame));
    // The shorter length bounds the loop, so unequal malformed samples are not read past their
    // end.
    const std::size_t count = std::min(p.values.size(), n.values.size());
    std::vector<double> values(count);
    for (std::size_t k = 0; k < count; ++k)
        values[k] = p.values[k] + (n.values[k] - p.values[k]) * t;
    return GhostReplayCameraSample{frame, std::move(values), n.epoch};
}

std::optional<GhostReplayData> GhostReplayData::trimmed(std::int64_t frame) const {
    if (camera.empty()) return std::nullopt;
    GhostReplayData result;
    result.sampleStepFrames = sampleStepFrames;
    result.fps = fps;
    result.playbackSpeed = playbackSpeed;

    const auto closing = cameraSample(frame);
    // Samples strictly before the frame, then the closing one: a camera at 0, 10, 20 trimmed at 15
    // becomes 0, 10, 15. Trimmed at 10 it becomes 0, 10 without a duplicate, and a pose at 10
    // still finds its own epoch. At or past the last sample the other branch copies what exists
    // and adds nothing.
    if (closing && camera.front().frame <= frame && frame < camera.back().frame) {
        for (const auto& c : camera)
            if (c.frame < frame) result.camera.push_back(c);
        result.camera.push_back(*closing);
    } else {
        for (const auto& c : camera)
            if (c.frame <= frame) result.camera.push_back(c);
    }
    for (const auto& s : samples)
        if (s.frame <= frame) result.samples.push_back(s);
    // A freeze later than the cut moves back to the cut, where the camera track now ends.
    if (frozenFrame) result.frozenFrame = std::min(*frozenFrame, frame);

    // Trimming before the first pose leaves no samples, which valid() refuses, so the answer is
    // none.
    if (!result.valid()) return std::nullopt;
    return result;
}

GhostReplayData GhostReplayData::remappingFrames(const std::function<std::int64_t(std::int64_t)>& map) const {
    GhostReplayData result;
    result.samples = remapped(
        samples, [](auto& s) -> auto& { return s.frame; }, map);
    result.camera = remapped(
        camera, [](auto& c) -> auto& { return c.frame; }, map);
    const std::int64_t first = camera.empty() ? 0 : camera.front().frame;
    // The new step is the mapped length of one old step, measured at the first camera frame: first
    // 10, step 5 and a map that doubles give 30 - 20 = 10. At least 1, because a map that squeezes
    // both frames together would give 0, which valid() rejects. The map is called here even when
    // there are no entries.
    result.sampleStepFrames =
        std::max<std::int64_t>(1, distance(map(saturatingAdd(first, sampleStepFrames)), map(first)));
    // Unlike the entries, a frozen frame mapped below 0 is kept; valid() then refuses the data.
    if (frozenFrame) result.frozenFrame = map(*frozenFrame);
    result.fps = fps;
    result.playbackSpeed = playbackSpeed;
    return result;
}

void toJson(Json& out, const GhostReplaySample& v) {
    json::Writer w(out);
    w.required("frame", v.frame);
    w.required("foot", v.foot);
    w.required("rect", v.rect);
    w.required("png", v.png);
    w.required("cameraEpoch", v.cameraEpoch);
}

void fromJson(const Json& in, GhostReplaySample& v) {
    json::Reader r(in, "GhostReplaySample");
    r.required("frame", v.frame);
    r.required("foot", v.foot);
    r.required("rect", v.rect);
    r.required("png", v.png);
    r.required("cameraEpoch", v.cameraEpoch);
}

void toJson(Json& out, const GhostReplayCameraSample& v) {
    json::Writer w(out);
    w.required("frame", v.frame);
    w.required("values", v.values);
    w.required("epoch", v.epoch);
}

void fromJson(const Json& in, GhostReplayCameraSample& v) {
    json::Reader r(in, "GhostReplayCameraSample");
    r.required("frame", v.frame);
    r.required("values", v.values);
    r.required("epoch", v.epoch);
}

void toJson(Json& out, const GhostReplayData& v) {
    json::Writer w(out);
    w.required("samples", v.samples);
    w.required("camera", v.camera);
    w.required("sampleStepFrames", v.sampleStepFrames);
    w.required("fps", v.fps);
    w.required("playbackSpeed", v.playbackSpeed);
    // The only field that may be absent, as only a freeze has a frozen frame; fromJson() below
    // treats it the same way.
    w.optional("frozenFrame", v.frozenFrame);
}

// Order, pairing and limits are not tested while reading, so frames may still be out of order
// until valid() has been asked.
void fromJson(const Json& in, GhostReplayData& v) {
    json::Reader r(in, "GhostReplayData");
    r.required("samples", v.samples);
    r.required("camera", v.camera);
    r.required("sampleStepFrames", v.sampleStepFrames);
    r.required("fps", v.fps);
    r.required("playbackSpeed", v.playbackSpeed);
    r.optional("frozenFrame", v.frozenFrame);
}

} // namespace zb
