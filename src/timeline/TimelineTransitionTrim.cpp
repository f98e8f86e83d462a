/*
 * Places the transition blocks on the timeline and turns a drag on a block's edge into a new
 * duration. Boundaries are numbered from 0, before the first clip, to the clip count, after the
 * last; TransitionBoundaryID names one by its neighbouring clips, so a gesture can find it again.
 * trimmedTransitionDuration computes the dragged length, transitionBlocks can show it before it is
 * stored, and transitionTrimValid tells whether the document still matches the gesture. The
 * project passed in is never changed.
 */
#include "timeline/TimelineTransitionTrim.h"

#include "clips/ClipTransitions.h"

#include <algorithm>
#include <cmath>

namespace zb {

namespace {

std::ptrdiff_t clipCount(const Project& project) {
    return std::ptrdiff_t(project.segments.size());
}

} // namespace

// A side without a clip stays unset: with three clips, 0 has only a right neighbour and 3 only a
// left one.
TransitionBoundaryID TransitionBoundaryID::at(const Project& project, std::ptrdiff_t n) {
    TransitionBoundaryID id;
    if (n >= 1 && n - 1 < clipCount(project)) id.left = project.segments[std::size_t(n - 1)].id;
    if (n >= 0 && n < clipCount(project)) id.right = project.segments[std::size_t(n)].id;
    return id;
}

std::optional<std::ptrdiff_t> TransitionBoundaryID::index(const Project& project) const {
    for (std::ptrdiff_t n = 0; n <= clipCount(project); ++n)
        if (at(project, n) == *this) return n;
    return std::nullopt;
}

// Sets the longest transition on a scratch copy and reads back the duration that takes effect
// there.
double maximumTransitionDuration(const Project& project, std::ptrdiff_t n) {
    Project copy = project;
    setTransition(copy, ClipTransition{TransitionStyle::dissolve, ClipTransition::maximumDuration}, n);
    return transitionDuration(copy, n);
}

std::vector<TransitionBlock> transitionBlocks(const Project& project, double scale, int lanes,
                                              const std::optional<TransitionTrimGesture>& trim) {
    std::vector<TransitionBlock> blocks;
    const std::ptrdiff_t clips = clipCount(project);
    if (clips == 0) return blocks;
    double offset = 0; // the start of clip n, the timeline's end for n = clip count
    for (std::ptrdiff_t n = 0; n <= clips; ++n) {
        if (n > 0) offset = project.offset(std::size_t(n));
        if (!transition(project, n)) continue;
        double d = transitionDuration(project, n);
        if (trim && trim->id == TransitionBoundaryID::at(project, n))
            d = std::min(trim->duration, maximumTransitionDuration(project, n));
        // Short transitions are widened to 18 px, so the block can be wider than its time; d keeps
        // the real duration.
        const double w = std::max(d * scale, 18.0);
        double x = 0;
        if (n == 0)
            x = 16;
        else if (n == clips)
            x = project.duration() * scale + 16 - w;
        else
            x = offset * scale + 16 - w / 2; // centred on the cut
        blocks.push_back({n, QRectF(x, lanes * 22.0 + 66, w, 24), d});
    }
    return blocks;
}

int transitionBlockEdge(const QRectF& rect, double x) {
    // An 18 px block has 6 px at each end and 6 px in the middle.
    const double zone = std::min(rect.width() / 3, 8.0);
    if (x - rect.left() <= zone) return -1;
    if (rect.right() - x <= zone) return 1;
    return 0;
}

double trimmedTransitionDuration(const Project& project, const TransitionTrimGesture& trim, std::ptrdiff_t n,
                                 double x, double scale) {
    const std::ptrdiff_t clips = clipCount(project);
    const double dt = (x - trim.anchorX) / scale;
    if (!std::isfinite(dt) || (n == 0 && trim.edge < 0) || (trim.edge > 0 && n == clips))
        return trim.originalEffective;
    // A block on a cut is centred, so its edge moves by half of any change: dragging the right
    // edge by 0.2 s adds 0.4 s.
    const double k = (n > 0 && n < clips) ? 2 : 1;
    const double raw = trim.originalEffective + dt * trim.edge * k;
    double fps = 30;
    if (project.frameRateSettings && project.frameRateSettings->resolved) {
        const FrameRate& rate = *project.frameRateSettings->resolved;
        if (rate.numerator > 0 && rate.denominator > 0) fps = rate.fps();
    }
    const double frames = std::round(raw * fps); // halves away from zero
    // The minimum is applied last and wins if the maximum is smaller.
    return std::max(ClipTransition::minimumDuration,
                    std::min(frames / fps, maximumTransitionDuration(project, n)));
}

bool transitionTrimValid(const Project& project, std::int64_t revision, const TransitionTrimGesture& trim) {
    if (revision != trim.revision) return false;
    const auto n = trim.id.index(project);
    if (!n) return false;
    const auto stored = transition(project, *n);
    return stored && stored->style == trim.original.style && stored->duration == trim.original.duration;
}

} // namespace zb
