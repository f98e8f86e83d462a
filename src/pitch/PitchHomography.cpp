/*
 * Estimates and applies an eight-coefficient projective mapping between two sets of points. A
 * robust estimate runs a sampling search in which each candidate is solved by least squares,
 * tested for plausibility and scored by how many matches it carries close to their targets. The
 * winning matches must then be numerous and spread out before one last solve over them gives the
 * answer, which is tested again. No state survives a call: the sampler restarts from its fixed
 * seed, and failure comes back as an empty optional or an empty list.
 */
#include "pitch/PitchHomography.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace zb {

namespace {

// A denominator this close to zero puts the point at (or beyond) the mapping's horizon.
constexpr double kSmallestDenominator = 0.05;
constexpr double kSmallestPivot = 1e-10;

// Plausibility: the picture may not move a corner by this much between two analysed frames, nor
// grow or shrink beyond these area ratios.
constexpr double kCornerMove = 0.18;
constexpr double kSmallestArea = 0.7;
constexpr double kLargestArea = 1.4;

// Consensus search.
constexpr std::uint64_t kSeed = 4726809;
constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;
constexpr int kIterations = 180;
constexpr std::size_t kSmallestConsensus = 8;
constexpr double kConsensusShare = 0.55;
constexpr double kSpreadX = 0.18;
constexpr double kSpreadY = 0.12;

using Row = std::array<double, 8>;

// Adds one linear equation r · h = t to the normal equations: the left 8 × 8 block gathers the
// products of r with itself, column 8 the right-hand side. The matrix must start at zero.
void accumulate(std::array<std::array<double, 9>, 8>& m, const Row& r, double t) {
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j)
            m[i][j] += r[j] * r[i];
        m[i][8] += r[i] * t;
    }
}

// Indices come out ascending. A match whose point has no image counts as a miss, and so does a
// distance equal to the threshold.
std::vector<std::size_t> inliers(const PitchHomography& h, const std::vector<PitchHomography::Match>& matches,
                                 double threshold) {
    std::vector<std::size_t> result;
    for (std::size_t i = 0; i < matches.size(); ++i) {
        const auto image = h.apply(matches[i].from);
        if (!image) continue;
        if (std::hypot(image->x - matches[i].to.x, image->y - matches[i].to.y) < threshold)
            result.push_back(i);
    }
    return result;
}

} // namespace

std::optional<Point> PitchHomography::apply(Point p) const {
    if (values.size() != 8) return std::nullopt;
    const auto& h = values;
    const double w = h[6] * p.x + h[7] * p.y + 1;
    if (!std::isfinite(w) || std::abs(w) <= kSmallestDenominator) return std::nullopt;
    const double x = (h[0] * p.x + h[1] * p.y + h[2]) / w;
    const double y = (h[3] * p.x + h[4] * p.y + h[5]) / w;
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    return Point{x, y};
}

std::optional<PitchHomography> PitchHomography::fit(const std::vector<Match>& matches) {
    if (matches.size() < 4) return std::nullopt;
    std::array<std::array<double, 9>, 8> m{};
    for (const Match& match : matches) {
        const double x = match.from.x, y = match.from.y, u = match.to.x, v = match.to.y;
        // Multiplying u = (h0 x + h1 y + h2) / (h6 x + h7 y + 1) by its denominator makes it
        // linear in h. With more than four matches, the error minimised is therefore scaled by
        // that denominator and is not the plain distance that the inlier test measures.
        accumulate(m, {x, y, 1, 0, 0, 0, -u * x, -u * y}, u);
        accumulate(m, {0, 0, 0, x, y, 1, -v * x, -v * y}, v);
    }
    for (int c = 0; c < 8; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 8; ++r)
            if (std::abs(m[r][c]) > std::abs(m[pivot][c])) pivot = r;
        const double value = m[pivot][c];
        // Written as a negated comparison so that a NaN pivot fails too.
        if (!(std::abs(value) > kSmallestPivot)) return std::nullopt;
        std::swap(m[pivot], m[c]);
        for (int j = c; j < 9; ++j)
            m[c][j] /= value;
        // Clearing the column above the pivot as well as below it leaves the solution in column 8,
        // with no back substitution.
        for (int i = 0; i < 8; ++i) {
            if (i == c) continue;
            // Copied first, because the loop's first step overwrites m[i][c].
            const double f = m[i][c];
            for (int j = c; j < 9; ++j)
                m[i][j] -= f * m[c][j];
        }
    }
    PitchHomography result;
    result.values.resize(8);
    for (int i = 0; i < 8; ++i) {
        if (!std::isfinite(m[i][8])) return std::nullopt;
        result.values[i] = m[i][8];
    }
    return result;
}

bool PitchHomography::plausible() const {
    static constexpr std::array<Point, 4> corners{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    std::array<Point, 4> mapped;
    int count = 0;
    for (const Point& c : corners) {
        const auto image = apply(c);
        if (!image) continue;
        if (!(std::hypot(image->x - c.x, image->y - c.y) < kCornerMove)) return false;
        mapped[count++] = *image;
    }
    // A corner without an image was skipped above, so the mapping is refused here.
    if (count < 4) return false;
    double twice = 0;
    for (int i = 0; i < 4; ++i) {
        const Point& a = mapped[i];
        const Point& b = mapped[(i + 1) % 4];
        // The shoelace sum: the unmoved square gives 2, hence area 1, and a mirrored one turns
        // negative. The area test catches what the corner test lets through: scaling by 1.2 about
        // the centre moves each corner only 0.141, but the area of 1.44 is refused.
        twice += a.x * b.y - b.x * a.y;
    }
    const double area = twice / 2;
    return area >= kSmallestArea && area <= kLargestArea;
}

std::vector<std::size_t> PitchHomography::consensus(const std::vector<Match>& matches, double threshold,
                                                    int iterations) {
    const std::size_t n = matches.size();
    // Besides being too few to fit, fewer than four matches would keep the drawing loop below from
    // ever finding four different indices.
    if (n < 4) return {};
    std::uint64_t state = kSeed;
    const auto draw = [&] {
        // Wraps modulo 2^64 by design. The low bits of such a generator repeat quickly, so the
        // draw uses the bits from 24 up.
        state = state * kMultiplier + 1;
        return static_cast<std::size_t>((state >> 24) % n);
    };
    std::vector<std::size_t> best;
    std::vector<Match> sample;
    for (int iteration = 0; iteration < iterations; ++iteration) {
        if (iteration == 0) {
            sample = matches;
        } else {
            std::array<std::size_t, 4> picked{};
            int count = 0;
            while (count < 4) {
                const std::size_t index = draw();
                if (std::find(picked.begin(), picked.begin() + count, index) != picked.begin() + count)
                    continue;
                picked[count++] = index;
            }
            // In index order, the same four matches are summed in the same order and give the same
            // rounding however they were drawn.
            std::sort(picked.begin(), picked.end());
            sample.assign({matches[picked[0]], matches[picked[1]], matches[picked[2]], matches[picked[3]]});
        }
        const auto h = fit(sample);
        if (!h || !h->plausible()) continue;
        auto agreeing = inliers(*h, matches, threshold);
        // An empty best means no plausible iteration yet; the first plausible one always wins.
        if (best.empty() || agreeing.size() > best.size()) best = std::move(agreeing);
    }
    return best;
}

bool PitchHomography::wellSpread(const std::vector<Match>& matches) {
    if (matches.empty()) return false;
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (const Match& m : matches) {
        minX = std::min(minX, m.from.x);
        maxX = std::max(maxX, m.from.x);
        minY = std::min(minY, m.from.y);
        maxY = std::max(maxY, m.from.y);
    }
    return maxX - minX > kSpreadX && maxY - minY > kSpreadY;
}

std::optional<PitchHomography> PitchHomography::robust(const std::vector<Match>& matches, double threshold) {
    const std::size_t n = matches.size();
    if (n < kSmallestConsensus) return std::nullopt;
    const auto best = consensus(matches, threshold, kIterations);
    // With 30 matches 16.5 rounds up to 17; up to 14 matches the fixed minimum of 8 decides.
    const auto need = static_cast<std::size_t>(std::ceil(kConsensusShare * static_cast<double>(n)));
    if (best.size() < std::max(kSmallestConsensus, need)) return std::nullopt;
    std::vector<Match> agreeing;
    agreeing.reserve(best.size());
    for (std::size_t i : best)
        agreeing.push_back(matches[i]);
    if (!wellSpread(agreeing)) return std::nullopt;
    // The refit uses all agreeing matches instead of a sample of four, so it is a new mapping and
    // has to pass the plausibility test itself.
    auto result = fit(agreeing);
    if (!result || !result->plausible()) return std::nullopt;
    return result;
}

} // namespace zb
