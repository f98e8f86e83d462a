#include "repair/PlayerGroundRepair.h"

#include "render/RendererGeometry.h"
#include "repair/PlayerGroundRaster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// The engine works on a raster of at most 1280 × 720 whatever the video size, and on a region
// around the player of at most 512 × 512 and 160,000 pixels, so its cost is bounded by fixed
// limits: at most 288 donor positions, each tested on at most 256 hole pixels and scored on at
// most 128 boundary samples, and only the 12 best given the full hole test; as many again when
// none of them is clear ground and the grid is laid wider. Every order and
// tie-break is fixed, so the same inputs give the same patch (which is what makes it cacheable).

namespace zb::PlayerGroundRepair {

namespace {

constexpr int kLargestSide = 16384;
constexpr int kPlayerAlpha = 9;
constexpr int kSmallestRegionSide = 3;
constexpr int kLargestRegionSide = 512;
constexpr std::int64_t kLargestRegionArea = 160000;
constexpr std::size_t kMostSamples = 128;
constexpr std::size_t kMostCheckPixels = 256;
constexpr int kGridReach = 8;
constexpr std::size_t kFinalists = 12;
// How much farther the grid reaches the second time, when no donor was found within its reach.
constexpr double kWiderGrid = 2;
// Donor places tried around a chosen ground point, each way along both axes.
constexpr int kChosenShifts = 3;
// Finalists whose place is refined.
constexpr std::size_t kRefined = 4;
// Colour against texture in the donor score, and the nudge toward nearer donors on near-ties.
constexpr double kGradientWeight = 0.4;
constexpr double kDistanceWeight = 0.001;
// A second donor is laid half over the first when it scores at most this much worse: the kerb,
// tape or dark patch one donor brings into the hole is then only half as strong, where both
// continue the ground around him.
constexpr double kSecondDonorScore = 1.5;
constexpr std::size_t kSecondTries = 2;
// One boundary sample weighs at most this much colour difference (40 of 255): a few samples on a
// line or a speck cannot outweigh the run of the ground around the rest of the hole.
constexpr double kLargestColorTerm = (40.0 / 255) * (40.0 / 255);
// Ground darker than this share of the ground colour's brightness is in a shadow: mowing stripes
// change the brightness by a tenth or so, a player's shadow in sunshine halves it.
constexpr double kShadowShare = 0.75;
// The grounds are read up to this far beyond the hole; a ground holds at least this share of
// what is read there (a painted line crossing the band holds a few in a hundred).
constexpr double kGroundBand = 8;
constexpr double kGroundShare = 0.04;
// One pixel in this many of a donor may fail the ground test.
constexpr std::size_t kSpeckShare = 100;
// How many pixels beyond the cut-out's edge the hole takes in what is no ground.
constexpr int kRimReach = 2;
// What the feather would cover beyond the cut-out and its rim that is no ground and lies farther
// than this from any ground (raster pixels) is someone touching him: the blur of his own edge is a
// band a pixel or two wide between him and the ground, while a neighbour's coat is no ground deep
// into her.
constexpr float kOtherFromGround = 3;
// Shoes the cut-out misses stand further off it, in the lowest part of his box; dark ones pass as
// shade of the ground, so there only a colour within this much of a ground's on every channel is
// ground.
constexpr int kFeetReach = 6;
constexpr double kFeetShare = 0.2;
constexpr double kFeetGroundColor = 30.0 / 255;
// How far beyond the hole the ground carried across it is read; how much of a donor's grain the
// patch takes, and at most how much (byte units): grass and tarmac grain is a few units, a kerb's
// edge or a blotch tens.
constexpr double kSideReach = 12;
constexpr double kGrainShare = 0.4;
constexpr double kMostGrain = 10;

struct Sample {
    std::int64_t x = 0, y = 0; // region-local
    Color color;
    double gradient = 0;
};

struct Candidate {
    std::int64_t x = 0, y = 0; // raster pixel of the donor region's top-left corner
    double score = 0;
};

bool validSide(int side) {
    return side >= 1 && side <= kLargestSide;
}

// Equal to the player's own box within 0.001: callers may pass every player's box, his own too.
bool isOwnBox(const QRectF& r, const QRectF& source) {
    return std::abs(r.x() - source.x()) <= 0.001 && std::abs(r.y() - source.y()) <= 0.001 &&
           std::abs(r.width() - source.width()) <= 0.001 && std::abs(r.height() - source.height()) <= 0.001;
}

bool kept(const QRectF& r, const QRectF& source) {
    return !(r.isEmpty() || r.isNull()) && !isOwnBox(r, source);
}

// A canvas rectangle in raster pixels, grown by one pixel and clipped to the raster.
std::optional<QRectF> toRaster(const QRectF& r, const QRectF& fit, double sx, double sy,
                               const QRectF& bounds) {
    const QRectF raster((r.x() - fit.x()) * sx, (r.y() - fit.y()) * sy, r.width() * sx, r.height() * sy);
    return intersection(grown(raster, 1), bounds);
}

bool insideAny(const std::vector<QRectF>& rects, double x, double y) {
    return std::any_of(rects.begin(), rects.end(), [&](const QRectF& r) { return contains(r, x, y); });
}

std::int64_t rounded(double v) {
    return static_cast<std::int64_t>(std::round(v));
}

// Which pixels of the region (origin `x0`, `y0` in the raster) off the player (`distance` 0 on
// him) belong to someone else: no ground, and farther than kOtherFromGround from any ground.
std::vector<std::uint8_t> someoneElse(const Raster& raster, std::int64_t x0, std::int64_t y0,
                                      std::int64_t width, std::int64_t height,
                                      const std::vector<float>& distance, const Grounds& grounds) {
    std::vector<float> toGround(distance.size(), float(width + height + 1));
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width; ++x)
            if (const std::size_t k = std::size_t(y * width + x);
                distance[k] > 0 && grounds.contains(raster.color(x0 + x, y0 + y)))
                toGround[k] = 0;
    distanceTransform(toGround, width, height);
    std::vector<std::uint8_t> other(distance.size(), 0);
    for (std::size_t k = 0; k < distance.size(); ++k)
        other[k] = distance[k] > 0 && toGround[k] > kOtherFromGround;
    return other;
}

} // namespace

std::optional<Patch> make(const QImage& base, const QImage& sprite, const QRectF& source,
                          std::optional<Point> donor, std::optional<std::array<double, 3>> groundArgument,
                          const std::vector<QRectF>& excluding, const std::vector<QRectF>& preserving) {
    if (!validSide(base.width()) || !validSide(base.height()) || !validSide(sprite.width()) ||
        !validSide(sprite.height()))
        return std::nullopt;

    // Geometry: the frame's place on the canvas and the working raster.
    const double W = base.width(), H = base.height();
    const QRectF fit = Renderer::fit(base, Renderer::canvasRect);
    if (!(fit.width() > 0) || !(fit.height() > 0)) return std::nullopt;
    const double scale = std::min({1280 / W, 720 / H, 1.0});
    const std::int64_t rw = std::max<std::int64_t>(1, rounded(W * scale));
    const std::int64_t rh = std::max<std::int64_t>(1, rounded(H * scale));
    const QRectF rasterBounds(0, 0, double(rw), double(rh));

    const QRectF sourceInImage((source.x() - fit.x()) / fit.width() * W,
                               (source.y() - fit.y()) / fit.height() * H, source.width() / fit.width() * W,
                               source.height() / fit.height() * H);
    const auto imageBox = intersection(integral(sourceInImage), QRectF(0, 0, W, H));
    if (!imageBox || !(imageBox->width() > 0) || !(imageBox->height() > 0)) return std::nullopt;
    const QRectF playerBox(imageBox->x() * rw / W, imageBox->y() * rh / H, imageBox->width() * rw / W,
                           imageBox->height() * rh / H);
    const double sx = double(rw) / fit.width(), sy = double(rh) / fit.height();
    const double feather = std::max(2 * sx, 1.0);
    const double clear = 2 * feather;
    const double margin = std::ceil(2 * feather + 3);

    const auto regionRect = intersection(integral(grown(playerBox, margin)), rasterBounds);
    if (!regionRect) return std::nullopt;
    const std::int64_t regionMinX = std::int64_t(regionRect->x()), regionMinY = std::int64_t(regionRect->y());
    const std::int64_t rW = std::int64_t(regionRect->width()), rH = std::int64_t(regionRect->height());
    if (rW < kSmallestRegionSide || rH < kSmallestRegionSide || rW > kLargestRegionSide ||
        rH > kLargestRegionSide || rW * rH > kLargestRegionArea)
        return std::nullopt;

    const std::int64_t spriteW = std::max<std::int64_t>(1, std::int64_t(std::ceil(playerBox.width())));
    const std::int64_t spriteH = std::max<std::int64_t>(1, std::int64_t(std::ceil(playerBox.height())));
    const double radius =
        std::min(std::max(140 * sx, 1.6 * std::max(playerBox.width(), playerBox.height())), 320 * sx);
    // Donor positions: a grid of offsets around the region, or the one place the user chose.
    const auto gridOf = [&](double within) {
        std::vector<std::pair<double, double>> grid;
        const double step = std::max(1.0, std::ceil(within / kGridReach));
        const double reach = within + step / 2;
        for (int j = -kGridReach; j <= kGridReach; ++j)
            for (int i = -kGridReach; i <= kGridReach; ++i) {
                if (i == 0 && j == 0) continue;
                if (std::hypot(double(i), double(j)) * step > reach) continue;
                grid.emplace_back(double(regionMinX) + i * step, double(regionMinY) + j * step);
            }
        return grid;
    };
    std::vector<std::pair<double, double>> positions;
    if (!donor) {
        positions = gridOf(radius);
    } else {
        const double px = donor->x * 1280, py = donor->y * 720;
        if (!contains(fit, px, py) && !contains(grown(fit, 0.001), px, py)) return std::nullopt;
        const auto clampOrZero = [](double v, double high) {
            return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, std::max(0.0, high));
        };
        const double cx = (px - fit.x()) * sx, cy = (py - fit.y()) * sy;
        positions.emplace_back(clampOrZero(cx - double(rW) / 2, double(rw - rW)),
                               clampOrZero(cy - double(rH) / 2, double(rh - rH)));
        // Ground chosen right beside the player: a donor centred there would reach into him, so
        // the donor may also lie anywhere around the chosen point that still holds it.
        for (int j = -kChosenShifts; j <= kChosenShifts; ++j)
            for (int i = -kChosenShifts; i <= kChosenShifts; ++i)
                if (i != 0 || j != 0)
                    positions.emplace_back(
                        clampOrZero(cx - double(rW) / 2 + i * double(rW) / (2 * kChosenShifts + 1),
                                    double(rw - rW)),
                        clampOrZero(cy - double(rH) / 2 + j * double(rH) / (2 * kChosenShifts + 1),
                                    double(rh - rH)));
    }
    // The raster is read around the region, in the ground estimate's window and in the donor
    // positions (one pixel more for gradients): only that much of the frame is resampled.
    QRectF read = integral(grown(*regionRect, 1));
    read |= integral(grown(playerBox, radius));
    const auto readAlso = [&](const std::vector<std::pair<double, double>>& places) {
        for (const auto& [x, y] : places)
            read |= QRectF(double(rounded(x)) - 1, double(rounded(y)) - 1, double(rW + 2), double(rH + 2));
        return intersection(read, rasterBounds);
    };
    auto readRect = readAlso(positions);
    if (!readRect) return std::nullopt;
    auto raster = Raster::of(base, int(rw), int(rh), readRect->toRect());
    const auto spriteRaster = Raster::of(sprite, int(spriteW), int(spriteH));
    if (!raster || !spriteRaster) return std::nullopt;

    std::vector<QRectF> preserved;
    for (const QRectF& r : preserving)
        if (kept(r, source))
            if (auto c = toRaster(r, fit, sx, sy, rasterBounds)) preserved.push_back(*c);
    std::vector<QRectF> blocked{grown(playerBox, clear)};
    for (const QRectF& r : excluding)
        if (kept(r, source))
            if (auto c = toRaster(r, fit, sx, sy, rasterBounds)) blocked.push_back(*c);

    // Player pixels: the cut-out's opaque pixels inside the box, outside what must stay filmed.
    const std::int64_t count = rW * rH;
    std::vector<float> distance(std::size_t(count), float(rW + rH + 1));
    std::int64_t playerPixels = 0;
    for (std::int64_t y = 0; y < rH; ++y)
        for (std::int64_t x = 0; x < rW; ++x) {
            const double px = double(regionMinX + x) + 0.5, py = double(regionMinY + y) + 0.5;
            if (!contains(playerBox, px, py) || insideAny(preserved, px, py)) continue;
            const std::int64_t column = std::min(
                spriteW - 1, std::max<std::int64_t>(0, std::int64_t((px - playerBox.x()) / playerBox.width() *
                                                                    double(spriteW))));
            const std::int64_t row = std::min(
                spriteH - 1, std::max<std::int64_t>(0, std::int64_t((py - playerBox.y()) /
                                                                    playerBox.height() * double(spriteH))));
            if (spriteRaster->alpha(column, row) < kPlayerAlpha) continue;
            distance[std::size_t(y * rW + x)] = 0;
            ++playerPixels;
        }
    if (playerPixels < 3) return std::nullopt;
    distanceTransform(distance, rW, rH);

    // The hole: full within one feather of the player, a smooth step down to nothing at two.
    std::vector<std::uint8_t> mask(std::size_t(count), 0);
    std::vector<std::int64_t> hole;
    std::vector<std::uint8_t> other(std::size_t(count), 0); // someone else's pixels, kept out
    const auto makeHole = [&] {
        hole.clear();
        for (std::int64_t y = 0; y < rH; ++y)
            for (std::int64_t x = 0; x < rW; ++x) {
                const std::int64_t k = y * rW + x;
                const double d = distance[std::size_t(k)];
                mask[std::size_t(k)] = 0;
                if (d >= clear || other[std::size_t(k)] ||
                    insideAny(preserved, double(regionMinX + x) + 0.5, double(regionMinY + y) + 0.5))
                    continue;
                const double t = std::clamp((clear - d) / feather, 0.0, 1.0);
                mask[std::size_t(k)] = std::uint8_t(rounded(255 * t * t * (3 - 2 * t)));
                if (mask[std::size_t(k)] > 0) hole.push_back(k);
            }
    };
    makeHole();
    if (hole.empty()) return std::nullopt;

    // The grounds: those that border the hole, read in a band around it. The ground of the whole
    // neighbourhood (or the clip's key colour) can be another one than the player stands on, grass
    // beside the tarmac under him, and a patch of it is a blob of the wrong colour.
    std::vector<Color> around;
    for (std::int64_t y = 0; y < rH; ++y)
        for (std::int64_t x = 0; x < rW; ++x) {
            const double d = distance[std::size_t(y * rW + x)];
            if (d < clear || d > clear + kGroundBand) continue;
            const std::int64_t px = regionMinX + x, py = regionMinY + y;
            if (insideAny(preserved, double(px), double(py)) ||
                std::any_of(blocked.begin() + 1, blocked.end(),
                            [&](const QRectF& r) { return contains(r, double(px), double(py)); }))
                continue;
            around.push_back(raster->color(px, py));
        }
    Grounds grounds = groundsAmong(around, kGroundShare);
    if (grounds.colors.empty()) {
        if (groundArgument) {
            grounds.colors.push_back({(*groundArgument)[0], (*groundArgument)[1], (*groundArgument)[2]});
        } else if (const auto estimate = estimateGround(*raster, playerBox, radius, blocked)) {
            grounds.colors.push_back(*estimate);
        } else {
            return std::nullopt;
        }
    }

    // The cut-out's edge can fall short of him by a pixel or two: the rim of a coat, the tip of a
    // shoe keep his colour, not any ground's, and a hole of the cut-out's outline leaves them as a
    // seam. The hole takes in what touches the cut-out inside his box and is no ground; never
    // inside another player's box nor what must stay filmed. Any deeper and it takes in the kerbs
    // and tape he stands by, which no donor then lines up with; only at his feet does it reach
    // further, for the shoes.
    {
        const double feetTop = playerBox.bottom() - kFeetShare * playerBox.height();
        const auto closeToGround = [&](const Color& c) {
            return std::any_of(grounds.colors.begin(), grounds.colors.end(), [&](const Color& g) {
                return isGround(c, g) && std::max({std::abs(c.r - g.r), std::abs(c.g - g.g),
                                                   std::abs(c.b - g.b)}) <= kFeetGroundColor;
            });
        };
        const auto rimAt = [&](std::int64_t x, std::int64_t y, int step) {
            const double px = double(regionMinX + x) + 0.5, py = double(regionMinY + y) + 0.5;
            const bool feet = step >= kRimReach;
            if ((feet && py < feetTop) || !contains(playerBox, px, py) || insideAny(preserved, px, py) ||
                std::any_of(blocked.begin() + 1, blocked.end(),
                            [&](const QRectF& r) { return contains(r, px, py); }))
                return false;
            const Color c = raster->color(regionMinX + x, regionMinY + y);
            return feet ? !closeToGround(c) : !grounds.contains(c);
        };
        // Grown a ring at a time from the cut-out's edge; one distance transform at the end.
        const auto neighbours = [&](std::int64_t k, const auto& visit) {
            const std::int64_t x = k % rW, y = k / rW;
            for (std::int64_t j = std::max<std::int64_t>(0, y - 1); j <= std::min(rH - 1, y + 1); ++j)
                for (std::int64_t i = std::max<std::int64_t>(0, x - 1); i <= std::min(rW - 1, x + 1); ++i)
                    if (distance[std::size_t(j * rW + i)] > 0) visit(j * rW + i);
        };
        // The first ring is what lies next to the cut-out.
        std::vector<std::uint8_t> taken(std::size_t(count), 0);
        std::vector<std::int64_t> front;
        for (std::int64_t k = 0; k < count; ++k)
            if (distance[std::size_t(k)] > 0 && distance[std::size_t(k)] < 1.5 && rimAt(k % rW, k / rW, 0)) {
                taken[std::size_t(k)] = 1;
                front.push_back(k);
            }
        const bool grew = !front.empty();
        for (int step = 1; step < std::max(kRimReach, kFeetReach) && !front.empty(); ++step) {
            std::vector<std::int64_t> next;
            for (const std::int64_t k : front)
                neighbours(k, [&](std::int64_t n) {
                    if (taken[std::size_t(n)] || !rimAt(n % rW, n / rW, step)) return;
                    taken[std::size_t(n)] = 1;
                    next.push_back(n);
                });
            front = std::move(next);
        }
        if (grew) {
            for (std::int64_t k = 0; k < count; ++k)
                if (taken[std::size_t(k)])
                    distance[std::size_t(k)] = 0;
                else if (distance[std::size_t(k)] != 0)
                    distance[std::size_t(k)] = float(rW + rH + 1);
            distanceTransform(distance, rW, rH);
        }
    }
    // The feather stays off a person touching him: it would eat into her coat's edge.
    other = someoneElse(*raster, regionMinX, regionMinY, rW, rH, distance, grounds);
    makeHole();

    // Boundary samples: the ground just outside the hole that a donor has to continue.
    std::vector<Sample> samples;
    for (std::int64_t y = 0; y < rH; ++y)
        for (std::int64_t x = 0; x < rW; ++x) {
            const double d = distance[std::size_t(y * rW + x)];
            if (d < clear || d > clear + 3) continue;
            const std::int64_t px = regionMinX + x, py = regionMinY + y;
            if (insideAny(preserved, double(px), double(py))) continue;
            const Color c = raster->color(px, py);
            if (!grounds.contains(c)) continue;
            samples.push_back({x, y, c, raster->gradient(px, py)});
        }
    if (samples.size() < 4) return std::nullopt;
    {
        const std::size_t k = (samples.size() + kMostSamples - 1) / kMostSamples;
        std::vector<Sample> thinned;
        for (std::size_t i = 0; i < samples.size(); i += k)
            thinned.push_back(samples[i]);
        samples = std::move(thinned);
    }
    std::vector<std::int64_t> checks;
    {
        const std::size_t m =
            std::max<std::size_t>(1, (hole.size() + kMostCheckPixels - 1) / kMostCheckPixels);
        for (std::size_t i = 0; i < hole.size(); i += m)
            checks.push_back(hole[i]);
    }

    // A donor pixel must be ground, and never the player's own: a chosen ground may lie in his
    // box beside him, so the hole itself is what a donor must stay off. Real ground has specks
    // (a dropped leaf, the noise of the camera): a few pixels in a hundred or two may fail.
    const auto ownHole = [&](std::int64_t px, std::int64_t py) {
        const std::int64_t lx = px - regionMinX, ly = py - regionMinY;
        return lx >= 0 && ly >= 0 && lx < rW && ly < rH && distance[std::size_t(ly * rW + lx)] < clear;
    };
    const auto groundAt = [&](std::int64_t X, std::int64_t Y, const std::vector<std::int64_t>& pixels,
                              std::size_t allowed) {
        std::size_t failed = 0;
        for (const std::int64_t k : pixels) {
            const std::int64_t px = X + k % rW, py = Y + k / rW;
            if (ownHole(px, py)) return false;
            if (!grounds.contains(raster->color(px, py)) && ++failed > allowed) return false;
        }
        return true;
    };
    const std::size_t checkSpecks = checks.size() / kSpeckShare;
    const std::size_t holeSpecks = hole.size() / kSpeckShare;
    double gridRadius = radius;
    const auto candidateAt = [&](double x, double y) -> std::optional<Candidate> {
        const std::int64_t X = rounded(x), Y = rounded(y);
        if (X < 0 || Y < 0 || X + rW > rw || Y + rH > rh) return std::nullopt;
        // Only the part of the raster that was resampled may be read (gradients reach one further,
        // clamped into the raster): a refined place near the edge of that part is not tried.
        const auto needed =
            intersection(QRectF(double(X - 1), double(Y - 1), double(rW + 2), double(rH + 2)), rasterBounds);
        if (!needed || !contains(*readRect, needed->left(), needed->top()) ||
            !contains(*readRect, needed->right() - 1, needed->bottom() - 1))
            return std::nullopt;
        const QRectF region{double(X), double(Y), double(rW), double(rH)};
        if (std::any_of(blocked.begin() + (donor ? 1 : 0), blocked.end(),
                        [&](const QRectF& b) { return overlaps(region, b); }))
            return std::nullopt;
        if (!groundAt(X, Y, checks, checkSpecks)) return std::nullopt;
        double sum = 0;
        for (const Sample& s : samples) {
            const Color c = raster->color(X + s.x, Y + s.y);
            const double g = raster->gradient(X + s.x, Y + s.y);
            const double dr = c.r - s.color.r, dg = c.g - s.color.g, db = c.b - s.color.b;
            sum += std::min((dr * dr + dg * dg + db * db) / 3, kLargestColorTerm) +
                   kGradientWeight * (g - s.gradient) * (g - s.gradient);
        }
        const double score = sum / double(samples.size()) +
                             kDistanceWeight * std::hypot(double(X - regionMinX), double(Y - regionMinY)) /
                                 std::max(gridRadius, 1.0);
        return Candidate{X, Y, score};
    };

    std::vector<Candidate> candidates;
    std::optional<Candidate> chosen;
    std::size_t chosenAt = 0;
    const auto search = [&] {
        candidates.clear();
        for (std::size_t i = 0; i < positions.size(); ++i) {
            const auto c = candidateAt(positions[i].first, positions[i].second);
            if (!c) continue;
            // The very place the user chose wins when it is clear ground.
            if (donor && i == 0 && groundAt(c->x, c->y, hole, holeSpecks)) {
                chosen = c;
                break;
            }
            candidates.push_back(*c);
        }
        const auto better = [](const Candidate& a, const Candidate& b) {
            if (a.score != b.score) return a.score < b.score;
            if (a.y != b.y) return a.y < b.y;
            return a.x < b.x;
        };
        std::stable_sort(candidates.begin(), candidates.end(), better);
        if (candidates.size() > kFinalists) candidates.resize(kFinalists);
        // The grid is coarse: a painted line or the edge of a ground lines up through the hole only
        // at the right offset, so the best finalists move to their best neighbour at ever finer
        // steps, within the part of the frame the grid reads.
        if (!donor) {
            for (std::size_t f = 0; f < std::min(candidates.size(), kRefined); ++f)
                for (std::int64_t step = std::max<std::int64_t>(1, rounded(gridRadius / kGridReach) / 2);
                     step >= 1; step /= 2) {
                    Candidate& c = candidates[f];
                    Candidate best = c;
                    for (int j = -1; j <= 1; ++j)
                        for (int i = -1; i <= 1; ++i) {
                            if (i == 0 && j == 0) continue;
                            const auto moved = candidateAt(double(c.x + i * step), double(c.y + j * step));
                            if (moved && better(*moved, best)) best = *moved;
                        }
                    c = best;
                }
            std::stable_sort(candidates.begin(), candidates.end(), better);
        }
        chosenAt = candidates.size();
        for (std::size_t i = 0; i < candidates.size() && !chosen; ++i)
            if (groundAt(candidates[i].x, candidates[i].y, hole, holeSpecks)) {
                chosen = candidates[i];
                chosenAt = i;
            }
    };
    search();
    // In a crowded or small picture the ground within the grid's reach can all be taken by other
    // people, kerbs and parked cars while clear ground lies a little farther: the grid is laid
    // once more, as many places at twice the spacing.
    if (!chosen && !donor) {
        gridRadius = kWiderGrid * radius;
        positions = gridOf(gridRadius);
        readRect = readAlso(positions);
        if (!readRect) return std::nullopt;
        raster = Raster::of(base, int(rw), int(rh), readRect->toRect());
        if (!raster) return std::nullopt;
        search();
    }
    if (!chosen) return std::nullopt;
    // Ground the user chose is the ground he gets, from one donor.
    std::optional<Candidate> second;
    for (std::size_t i = chosenAt + 1;
         !donor && i < std::min(candidates.size(), chosenAt + 1 + kSecondTries) && !second; ++i) {
        const Candidate& c = candidates[i];
        if ((c.x != chosen->x || c.y != chosen->y) && c.score <= kSecondDonorScore * chosen->score &&
            groundAt(c.x, c.y, hole, holeSpecks))
            second = c;
    }

    // The lighting is fitted on the ground in the open: the player's own shadow lies beside his
    // feet, on the hole's boundary, and would darken the whole patch though the shadow goes with
    // him. Where nothing but shadow surrounds the hole, the shadow is the lighting there.
    // The correction is linear in the anchors' offsets: one field fitted on the donors' mean
    // offsets corrects their mean, where both find an anchor.
    std::vector<Candidate> donors{*chosen};
    if (second) donors.push_back(*second);
    const auto anchorsOf = [&](bool inTheOpen) {
        std::vector<Anchor> anchors;
        for (const Sample& s : samples) {
            std::optional<Anchor> mean;
            for (const Candidate& from : donors) {
                const auto a = anchorAt(*raster, s.x, s.y, rW, rH, regionMinX, regionMinY, from.x, from.y,
                                        distance, clear, preserved, grounds, inTheOpen ? kShadowShare : 0);
                if (!a) {
                    mean.reset();
                    break;
                }
                if (!mean) {
                    mean = *a;
                    mean->offset = {};
                }
                for (int i = 0; i < 3; ++i)
                    mean->offset[std::size_t(i)] += a->offset[std::size_t(i)] / double(donors.size());
            }
            if (mean) anchors.push_back(*mean);
        }
        return anchors;
    };

    // The patch's colour and brightness come from the ground on both sides of the hole, carried
    // across it; the donors bring their grain, what differs from the pixels around each of
    // theirs, at a fraction and bounded, so that a kerb or blotch of theirs shows no more than
    // grain. Where no two sides can be read (the region's edge, another player on both), the
    // donors with their lighting correction fill the hole as they are, and so does ground the
    // user chose: he chose it because the ground around the player is not what should show.
    std::vector<std::uint8_t> sides(std::size_t(count), 0);
    for (std::int64_t y = 0; y < rH && !donor; ++y)
        for (std::int64_t x = 0; x < rW; ++x) {
            const std::size_t k = std::size_t(y * rW + x);
            if (distance[k] < clear || distance[k] > clear + kSideReach) continue;
            const double px = double(regionMinX + x) + 0.5, py = double(regionMinY + y) + 0.5;
            if (insideAny(preserved, px, py) ||
                std::any_of(blocked.begin() + 1, blocked.end(),
                            [&](const QRectF& r) { return contains(r, px, py); }))
                continue;
            const Color c = raster->color(regionMinX + x, regionMinY + y);
            sides[k] = grounds.contains(c) || isLine(c);
        }
    const GroundAcross across = groundAcross(*raster, regionMinX, regionMinY, rW, rH, distance, clear, sides);
    Correction correction;
    if (std::any_of(hole.begin(), hole.end(),
                    [&](std::int64_t k) { return !across.filled[std::size_t(k)]; })) {
        std::vector<Anchor> anchors = anchorsOf(true);
        if (anchors.empty()) anchors = anchorsOf(false);
        correction = illuminationCorrection(agreeingAnchors(anchors), rW, rH, distance, clear);
    }
    const auto donorAt = [&](std::int64_t lx, std::int64_t ly, double rgb[3]) {
        for (const Candidate& from : donors) {
            const QRgb donorPixel = raster->pixel(from.x + lx, from.y + ly);
            rgb[0] += double(qRed(donorPixel)) / double(donors.size());
            rgb[1] += double(qGreen(donorPixel)) / double(donors.size());
            rgb[2] += double(qBlue(donorPixel)) / double(donors.size());
        }
    };

    QImage image(int(rW), int(rH), QImage::Format_ARGB32_Premultiplied);
    QImage maskImage(int(rW), int(rH), QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    maskImage.fill(0);
    for (const std::int64_t k : hole) {
        const int a = mask[std::size_t(k)];
        const std::int64_t lx = k % rW, ly = k / rW;
        double rgb[3] = {0, 0, 0};
        if (across.filled[std::size_t(k)]) {
            double own[3] = {0, 0, 0}, around[3] = {0, 0, 0};
            donorAt(lx, ly, own);
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i)
                    donorAt(lx + i, ly + j, around);
            for (std::size_t i = 0; i < 3; ++i)
                rgb[i] = double(across.colors[std::size_t(k)][i]) +
                         std::clamp(kGrainShare * (own[i] - around[i] / 9), -kMostGrain, kMostGrain);
        } else {
            const auto c = correction.at(lx, ly);
            rgb[0] = c[0];
            rgb[1] = c[1];
            rgb[2] = c[2];
            donorAt(lx, ly, rgb);
        }
        for (double& v : rgb)
            v = std::clamp(v, 0.0, 255.0);
        const auto channel = [&](double v) { return int(rounded(v * a / 255)); };
        reinterpret_cast<QRgb*>(image.scanLine(int(ly)))[lx] =
            qRgba(channel(rgb[0]), channel(rgb[1]), channel(rgb[2]), a);
        reinterpret_cast<QRgb*>(maskImage.scanLine(int(ly)))[lx] = qRgba(a, a, a, a);
    }
    Patch patch;
    patch.image = std::move(image);
    patch.mask = std::move(maskImage);
    patch.rect = QRectF(fit.x() + double(regionMinX) / sx, fit.y() + double(regionMinY) / sy, double(rW) / sx,
                        double(rH) / sy);
    patch.donorRect = QRectF(fit.x() + double(chosen->x) / sx, fit.y() + double(chosen->y) / sy,
                             double(rW) / sx, double(rH) / sy);
    return patch;
}

} // namespace zb::PlayerGroundRepair
