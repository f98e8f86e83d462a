#pragma once

// The plane-to-plane projective mapping that carries points lying on the pitch from one frame to
// another: fitted exactly or in the least-squares sense from correspondences, made robust against
// wrong ones by a consensus search with a fixed-seed sampler (so the same matches always give the
// same answer), and refused when it would change the picture implausibly much.

#include "model/Primitives.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace zb {

struct PitchHomography {
    // h0 … h7 of [h0 h1 h2; h3 h4 h5; h6 h7 1], row by row. Any other count maps no point.
    std::vector<double> values;

    // A correspondence in whatever normalised coordinates the caller uses.
    struct Match {
        Point from;
        Point to;
        bool operator==(const Match&) const = default;
    };

    // The image of a point; none where the mapping's denominator is within 0.05 of zero or the
    // result is not finite.
    std::optional<Point> apply(Point point) const;

    // The normal equations of the 8 unknowns solved by Gauss–Jordan elimination with partial
    // pivoting: exact for four matches in general position, least squares for more. None with
    // fewer than four matches, for a singular system (a pivot at or below 1e-10) or non-finite
    // coefficients.
    static std::optional<PitchHomography> fit(const std::vector<Match>& matches);

    // A consensus fit: all matches first, then 179 samples of four drawn by a sampler seeded
    // the same on every call; the plausible fit with the most inliers (closer than `threshold`)
    // wins, provided they are at least max(8, ⌈0.55 n⌉) and spread wider than 0.18 × 0.12; the
    // result is the plausible refit on them. None with fewer than eight matches or when any of
    // these fails.
    static std::optional<PitchHomography> robust(const std::vector<Match>& matches, double threshold);

    // The consensus search of `robust` with `iterations` tries: the indices (in order) of the
    // matches closer than `threshold` to the plausible fit that gathers most of them; empty when
    // no try gives a plausible fit.
    static std::vector<std::size_t> consensus(const std::vector<Match>& matches, double threshold,
                                              int iterations);

    // The matches' `from` points span more than 0.18 across and 0.12 down: enough to fix a
    // perspective mapping over the frame.
    static bool wellSpread(const std::vector<Match>& matches);

    // No corner of the unit square moves by 0.18 or more, and the mapped square keeps 70 … 140 %
    // of its area with its turning direction (a mirror is implausible).
    bool plausible() const;

    bool operator==(const PitchHomography&) const = default;
};

} // namespace zb
