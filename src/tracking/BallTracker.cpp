/*
 * Builds a small appearance model of a ball and finds it again in later frames. The tracker starts
 * with a search over positions and radii around the click, which fixes the radius and the original
 * model. Each advance then predicts a position from centre and velocity, filters the pixels of a
 * window from cheap tests to costly ones, scores the survivors and accepts a clear winner. An
 * accepted match moves the centre and velocity, and a strong one also replaces the recent model,
 * while the original stays as the anchor. Frames must be passed in order and at the size of the
 * first.
 */
#include "tracking/BallTracker.h"

#include <algorithm>
#include <cmath>

namespace zb {

namespace {

constexpr double kRed = 0.3, kGreen = 0.59, kBlue = 0.11;

int roundHalfAway(double v) {
    return int(std::lround(v)); // lround rounds halves away from zero
}

double luminanceOf(const std::array<double, 3>& c) {
    return kRed * c[0] + kGreen * c[1] + kBlue * c[2];
}

// The largest of the four mirrored normalised cross-correlations of a model with a candidate.
double correlation(const BallTracker::Appearance& model, const BallTracker::Appearance& a) {
    // Both energies must be above zero, or this divides by zero; the caller tests them first.
    const double norm = std::sqrt(model.energy * a.energy);
    double best = -1;
    for (int mirror = 0; mirror < 4; ++mirror) {
        // Bit 1 flips rows and bit 0 columns, so the four passes are unflipped, each flip alone
        // and the half turn. A ball that spins can still match its model.
        const bool flipRows = mirror & 2, flipCols = mirror & 1;
        double sum = 0;
        for (int j = 0; j < 9; ++j) {
            const int mj = flipRows ? 8 - j : j;
            for (int k = 0; k < 9; ++k) {
                const int mk = flipCols ? 8 - k : k;
                sum += (model.values[mj * 9 + mk] - model.mean) * (a.values[j * 9 + k] - a.mean);
            }
        }
        best = std::max(best, sum / norm);
    }
    return best;
}

// Keeps the correlation and the appearance beside the score, so the winner can become the recent
// model without being measured again.
struct Candidate {
    double score;
    double ncc;
    int x, y;
    BallTracker::Appearance at;
};

} // namespace

BallTracker::Pixels::Pixels(const QImage& image) {
    // These three formats store a pixel as one QRgb, which the readers below rely on when they
    // cast scan lines.
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        image_ = image;
        break;
    default:
        image_ = image.convertToFormat(QImage::Format_RGB32);
    }
    width = image_.width();
    height = image_.height();
}

int BallTracker::Pixels::channel(int x, int y, int c) const {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    const QRgb p = reinterpret_cast<const QRgb*>(image_.constScanLine(y))[x];
    return c == 0 ? qRed(p) : c == 1 ? qGreen(p) : qBlue(p);
}

double BallTracker::Pixels::luminance(int x, int y) const {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    const QRgb p = reinterpret_cast<const QRgb*>(image_.constScanLine(y))[x];
    return (kRed * qRed(p) + kGreen * qGreen(p) + kBlue * qBlue(p)) / 255.0;
}

BallTracker::Appearance BallTracker::appearance(const Pixels& pixels, int x, int y, int radius) {
    Appearance a;
    double sum = 0;
    for (int j = -4; j <= 4; ++j) {
        // Grid steps are half a radius, so the 9 points span two radii each way. Radius 3 gives
        // offsets 0, ±2, ±3, ±5 and ±6; rounding away from zero keeps them symmetric, as the
        // mirrored comparison needs.
        const int dy = roundHalfAway(j * radius / 2.0);
        for (int i = -4; i <= 4; ++i) {
            const int dx = roundHalfAway(i * radius / 2.0);
            const double v = pixels.luminance(x + dx, y + dy);
            a.values[(j + 4) * 9 + (i + 4)] = v;
            sum += v;
        }
    }
    a.mean = sum / 81;
    // A plain sum of squared deviations, not divided by 81, as the correlation's norm requires. A
    // flat patch has almost none.
    for (double v : a.values)
        a.energy += (v - a.mean) * (v - a.mean);
    for (int c = 0; c < 3; ++c) {
        double total = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                total += pixels.channel(x + dx, y + dy, c);
        a.core[std::size_t(c)] = total / 9 / 255.0;
    }
    // The ring lies two radii out, at the edge of the grid, and never closer than 3 pixels.
    const int m = 2 * radius >= 4 ? 2 * radius : 3;
    const int ring[8][2] = {{m, 0}, {-m, 0}, {0, m}, {0, -m}, {m, m}, {-m, m}, {m, -m}, {-m, -m}};
    double around = 0;
    for (const auto& o : ring)
        around += pixels.luminance(x + o[0], y + o[1]);
    // Signed: positive when the core is brighter than the mean of the eight ring points, so a dark
    // spot on a light ground scores below zero.
    a.contrast = luminanceOf(a.core) - around * 0.125;
    return a;
}

std::optional<BallTracker> BallTracker::make(const QImage& image, QPointF seed) {
    const Pixels pixels(image);
    const int W = pixels.width, H = pixels.height;
    const double sx = seed.x(), sy = seed.y();
    // Written as a negated test so that a NaN coordinate is refused too.
    if (!(sx >= 0 && sx < W && sy >= 0 && sy < H)) return std::nullopt;
    // The search reach and largest radius grow with the frame width: 1920 pixels give 10 pixels
    // around the click and radii 2 to 6.
    const int S = std::max(4, W / 180);
    const int maxR = std::clamp(W / 240, 3, 6);
    const int rx = roundHalfAway(sx), ry = roundHalfAway(sy);
    struct Best {
        double score;
        int x, y, r;
        Appearance at;
    };
    std::optional<Best> best;
    for (int r = 2; r <= maxR; ++r) {
        const int y0 = std::max(r + 2, ry - S), y1 = std::min(ry + S, H - r - 3);
        const int x0 = std::max(r + 2, rx - S), x1 = std::min(rx + S, W - r - 3);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const Appearance a = appearance(pixels, x, y, r);
                // Contrast competes with closeness to the click: 5 pixels away costs 0.06, and
                // each step of radius 0.003. On equal scores the earlier, smaller radius stays.
                const double score = a.contrast - 0.012 * std::hypot(x - sx, y - sy) - 0.003 * r;
                if (!best || score > best->score) best = Best{score, x, y, r, a};
            }
    }
    // The energy floor also ensures that the original model can be used for correlation later.
    if (!best || !(best->at.contrast > 0.055) || !(best->at.energy > 0.004)) return std::nullopt;
    BallTracker t;
    t.center = QPointF(best->x, best->y);
    t.radius = best->r;
    t.confidence = 1;
    t.velocity = QPointF(0, 0);
    t.age = 0;
    t.original = best->at;
    t.recent = best->at;
    t.width = W;
    t.height = H;
    return t;
}

std::optional<QPointF> BallTracker::advance(const QImage& image) {
    if (image.width() != width || image.height() != height) return std::nullopt;
    const Pixels pixels(image);
    const int r = radius;
    const double speed = std::hypot(velocity.x(), velocity.y());
    // The window widens with size and speed: radius 4 at 10 pixels per frame gives 16 + 14 + 10 =
    // 40.
    const int R = std::clamp(int(4 * r + 1.4 * speed + 10), 20, 90);
    const QPointF p = center + velocity;
    const int px = roundHalfAway(p.x()), py = roundHalfAway(p.y());
    // The margin of 2r + 1 keeps the whole grid and ring inside the image, so no sample of a
    // candidate is a repeated edge pixel.
    const int x0 = std::max(px - R, 2 * r + 1), x1 = std::min(px + R, width - 2 * r - 2);
    const int y0 = std::max(py - R, 2 * r + 1), y1 = std::min(py + R, height - 2 * r - 2);
    if (x0 > x1 || y0 > y1) return std::nullopt;

    const Appearance& o = original;
    const double oR = o.core[0], oG = o.core[1], oB = o.core[2];
    const double c0 = o.contrast;
    const double minimumContrast = std::max(0.04, 0.22 * c0);
    const double contrastNorm = std::max(c0, 0.055);
    std::vector<Candidate> candidates;
    for (int y = y0; y <= y1; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const bool direct = image.format() == QImage::Format_RGB32 ||
                            image.format() == QImage::Format_ARGB32 ||
                            image.format() == QImage::Format_ARGB32_Premultiplied;
        for (int x = x0; x <= x1; ++x) {
            double R8, G8, B8;
            if (direct) {
                R8 = qRed(row[x]);
                G8 = qGreen(row[x]);
                B8 = qBlue(row[x]);
            } else {
                R8 = pixels.channel(x, y, 0);
                G8 = pixels.channel(x, y, 1);
                B8 = pixels.channel(x, y, 2);
            }
            const double dr = R8 / 255 - oR, dg = G8 / 255 - oG, db = B8 / 255 - oB;
            // A loose test of this one pixel, about 0.72 in colour distance, spares most work: the
            // appearance below takes 81 grid samples. The 3 × 3 core is held to 0.58 further down.
            if (dr * dr + dg * dg + db * db > 0.52) continue;
            const Appearance a = appearance(pixels, x, y, r);
            if (!(a.contrast > minimumContrast)) continue;
            // The factor 0.98 lets the recent model win near ties. A patch too flat to compare
            // gets a negative value and fails the 0.42 limit.
            const double withOriginal =
                a.energy > 0.004 && original.energy > 0.004 ? 0.98 * correlation(original, a) : -0.98;
            const double withRecent = a.energy > 0.004 && recent.energy > 0.004 ? correlation(recent, a) : -1;
            const double ncc = std::max(withOriginal, withRecent);
            if (!(ncc > 0.42)) continue;
            const double cr = a.core[0] - oR, cg = a.core[1] - oG, cb = a.core[2] - oB;
            const double colourDistance = std::sqrt(cr * cr + cg * cg + cb * cb);
            if (!(colourDistance < 0.58)) continue;
            const double d = std::hypot(x - p.x(), y - p.y());
            const double qd = d / R, qc = a.contrast / contrastNorm;
            const double contrastTerm = qc < 1 ? 0.18 * qc : 0.18;
            const double distanceTerm = qd < 1 ? 0.16 * qd : 0.16;
            // At most 0.82, for a perfect match at the predicted spot. Correlation 0.9, half the
            // original contrast, colour distance 0.1 and half the window away give 0.576 + 0.09 -
            // 0.018 - 0.08 = 0.568.
            const double score = 0.64 * ncc + contrastTerm - 0.18 * colourDistance - distanceTerm;
            candidates.push_back({score, ncc, x, y, a});
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    // On a miss the centre, velocity and models stay, so another call would search around the same
    // prediction.
    if (candidates.empty() || !(candidates.front().score > 0.5)) {
        confidence = 0;
        return std::nullopt;
    }
    const Candidate& best = candidates.front();
    const double apart = 3.0 * r + 2;
    for (std::size_t i = 1; i < candidates.size(); ++i) {
        const Candidate& c = candidates[i];
        // Close neighbours are taken as the same ball. The list is sorted, so the first one
        // farther away is the strongest rival and the loop can stop after it: 0.70 against 0.68 is
        // ambiguous, against 0.66 it is not.
        if (std::hypot(c.x - best.x, c.y - best.y) <= apart) continue;
        if (best.score - c.score < 0.025) {
            confidence = 0;
            return std::nullopt;
        }
        break;
    }
    const QPointF next(best.x, best.y);
    const QPointF measured = next - center;
    // The first step has no earlier motion to blend with. Later a measured 10 after a velocity of
    // 6 gives 8.6, which damps jitter. The measurement must be taken before the centre moves.
    velocity = age > 0 ? 0.65 * measured + 0.35 * velocity : measured;
    center = next;
    ++age;
    confidence = best.score;
    // Weak matches are not learnt, so a blurred or half-hidden ball does not become the model for
    // later frames.
    if (best.ncc > 0.7 && best.score > 0.62 && best.at.contrast > 0.45 * c0) recent = best.at;
    return next;
}

} // namespace zb
