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
// When no donor holding the chosen point is clear ground (a tape, a kerb or a darker strip
// reaches into every one), the nearest clear one of the same grounds within this many of his
// widths of it, on a grid of half his width: ground of his kind beside him gives a patch.
constexpr double kChosenReach = 4;
// The donor on the chosen point moves to where it lines up with the ground around him only when
// that continues the ground at least twice as well: a ground's edge or a kerb at another height
// beside the point than beside him, not the grain of even ground.
constexpr double kChosenAligned = 0.5;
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
// A player who stays as filmed keeps his cut-out's opaque pixels and this many raster pixels
// around them: the blend of his edge with the ground, which a patch beside him would cut.
constexpr int kKeptReach = 2;
// What the feather would cover beyond the cut-out and its rim that is no ground and lies farther
// than this from any ground (raster pixels) is someone touching him: the blur of his own edge is a
// band a pixel or two wide between him and the ground, while a neighbour's coat is no ground deep
// into her.
constexpr float kOtherFromGround = 3;
// Shoes the cut-out misses stand further off it, in the lowest part of his box; dark ones pass as
// shade of the ground, so there only a colour within this much of a ground's on every channel is
// ground. A shoe is darker than every ground, and by that much darker than the ground beside his
// box over its row and this many rows about it: a kerb's dark edge or a shade he stands on runs on
// beside him, a shoe and the start of his shadow do not.
constexpr int kFeetReach = 6;
constexpr double kFeetShare = 0.2;
constexpr double kFeetGroundColor = 30.0 / 255;
constexpr std::int64_t kBesideRows = 2;
// How far beyond the hole the ground carried across it is read; how much of a donor's grain the
// patch takes, and at most how much (byte units): grass and tarmac grain is a few units, a kerb's
// edge or a blotch tens.
constexpr double kSideReach = 12;
constexpr double kGrainShare = 0.4;
constexpr double kMostGrain = 10;
// Ground the user chose fills the hole as it is except where it is this far (byte units, on a
// channel) from the ground carried across: a kerb or a darker strip its donor brings in.
constexpr double kStripFromGround = 30;

struct Sample {
    std::int64_t x = 0, y = 0; // region-local
    Color color;
    double gradient = 0;
};

struct Candidate {
    std::int64_t x = 0, y = 0; // raster pixel of the donor region's top-left corner
    double score = 0;
    double fit = 0; // the part of the score that measures how well it continues the ground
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

using Places = std::vector<std::pair<double, double>>;

// The fixed inputs of one patch and where they lie: the frame's place on the canvas, the working
// raster, the player's box and the region around him, all in raster pixels.
struct Layout {
    double W = 0, H = 0;
    QRectF fit;
    std::int64_t rw = 0, rh = 0;
    QRectF rasterBounds;
    QRectF playerBox;
    double sx = 1, sy = 1;
    double feather = 1, clear = 2;
    std::int64_t regionMinX = 0, regionMinY = 0, rW = 0, rH = 0;
    std::int64_t spriteW = 1, spriteH = 1;
    double radius = 0; // how far around him the grid lays donors
};

std::optional<Layout> layoutOf(const QImage& base, const QRectF& source) {
    Layout l;
    l.W = base.width();
    l.H = base.height();
    l.fit = Renderer::fit(base, Renderer::canvasRect);
    if (!(l.fit.width() > 0) || !(l.fit.height() > 0)) return std::nullopt;
    const double scale = std::min({1280 / l.W, 720 / l.H, 1.0});
    l.rw = std::max<std::int64_t>(1, rounded(l.W * scale));
    l.rh = std::max<std::int64_t>(1, rounded(l.H * scale));
    l.rasterBounds = QRectF(0, 0, double(l.rw), double(l.rh));

    const QRectF sourceInImage((source.x() - l.fit.x()) / l.fit.width() * l.W,
                               (source.y() - l.fit.y()) / l.fit.height() * l.H,
                               source.width() / l.fit.width() * l.W, source.height() / l.fit.height() * l.H);
    const auto imageBox = intersection(integral(sourceInImage), QRectF(0, 0, l.W, l.H));
    if (!imageBox || !(imageBox->width() > 0) || !(imageBox->height() > 0)) return std::nullopt;
    l.playerBox = QRectF(imageBox->x() * double(l.rw) / l.W, imageBox->y() * double(l.rh) / l.H,
                         imageBox->width() * double(l.rw) / l.W, imageBox->height() * double(l.rh) / l.H);
    l.sx = double(l.rw) / l.fit.width();
    l.sy = double(l.rh) / l.fit.height();
    l.feather = std::max(2 * l.sx, 1.0);
    l.clear = 2 * l.feather;
    const double margin = std::ceil(2 * l.feather + 3);

    const auto regionRect = intersection(integral(grown(l.playerBox, margin)), l.rasterBounds);
    if (!regionRect) return std::nullopt;
    l.regionMinX = std::int64_t(regionRect->x());
    l.regionMinY = std::int64_t(regionRect->y());
    l.rW = std::int64_t(regionRect->width());
    l.rH = std::int64_t(regionRect->height());
    if (l.rW < kSmallestRegionSide || l.rH < kSmallestRegionSide || l.rW > kLargestRegionSide ||
        l.rH > kLargestRegionSide || l.rW * l.rH > kLargestRegionArea)
        return std::nullopt;

    l.spriteW = std::max<std::int64_t>(1, std::int64_t(std::ceil(l.playerBox.width())));
    l.spriteH = std::max<std::int64_t>(1, std::int64_t(std::ceil(l.playerBox.height())));
    l.radius = std::min(std::max(140 * l.sx, 1.6 * std::max(l.playerBox.width(), l.playerBox.height())),
                        320 * l.sx);
    return l;
}

// One search for a donor: the places it tries, the part of the frame it reads for them, and what
// it found. A search that finds nothing near him is followed by a wider one with its own state.
struct Search {
    Places positions;
    double gridRadius = 0;
    std::optional<QRectF> readRect;
    std::optional<Raster> raster;
    std::vector<Candidate> candidates; // the finalists, best first
    std::optional<Candidate> chosen;
    std::size_t chosenAt = 0; // the chosen finalist's place among them
};

// The steps of one patch, in the order they run: the hole from the cut-out, the grounds around
// it, the rim and shoes the cut-out missed, the neighbours kept out, the boundary a donor has to
// continue, the donor search (wider when nothing is found near him), a second donor, the lighting
// correction and the ground carried across the hole, and the patch's pixels.
class PatchMaker {
public:
    PatchMaker(const QImage& base, const Layout& layout, std::optional<Point> donor,
               std::optional<std::array<double, 3>> ground)
        : base_(base), l_(layout), donor_(donor), groundArgument_(ground),
          count_(layout.rW * layout.rH) {}

    std::optional<Patch> make(const QImage& sprite, const QRectF& source, const std::vector<QRectF>& excluding,
                              const std::vector<QRectF>& preserving, const std::vector<QImage>& cutouts) {
        auto positions = donor_ ? chosenPlaces() : gridOf(l_.radius);
        if (!positions) return std::nullopt;
        read_ = integral(grown(QRectF(double(l_.regionMinX), double(l_.regionMinY), double(l_.rW),
                                      double(l_.rH)),
                               1));
        read_ |= integral(grown(l_.playerBox, l_.radius));
        Search first = prepared(std::move(*positions), l_.radius);
        if (!first.raster) return std::nullopt;
        raster_ = &*first.raster;
        const auto spriteRaster = Raster::of(sprite, int(l_.spriteW), int(l_.spriteH));
        if (!spriteRaster) return std::nullopt;

        keepAndBlock(source, excluding, preserving, cutouts);
        if (!playerPixels(*spriteRaster)) return std::nullopt;
        makeHole();
        if (hole_.empty()) return std::nullopt;
        if (!readGrounds()) return std::nullopt;
        takeRimAndShoes();
        // The feather stays off a person touching him: it would eat into her coat's edge.
        other_ = someoneElse(*raster_, l_.regionMinX, l_.regionMinY, l_.rW, l_.rH, distance_, grounds_);
        makeHole();
        if (!boundary()) return std::nullopt;

        search(first);
        Search* found = &first;
        // In a crowded or small picture the ground within the grid's reach can all be taken by
        // other people, kerbs and parked cars while clear ground lies a little farther: the grid is
        // laid once more, as many places at twice the spacing.
        std::optional<Search> wider;
        if (!first.chosen && !donor_) {
            wider = prepared(gridOf(kWiderGrid * l_.radius).value_or(Places{}), kWiderGrid * l_.radius);
            if (!wider->raster) return std::nullopt;
            raster_ = &*wider->raster;
            search(*wider);
            found = &*wider;
        } else if (!first.chosen && chosenIsGround()) {
            wider = prepared(aroundChosen(first.positions.front()), l_.radius);
            if (!wider->raster) return std::nullopt;
            raster_ = &*wider->raster;
            nearest(*wider, first.positions.front());
            found = &*wider;
        }
        if (!found->chosen) return std::nullopt;
        const std::vector<Candidate> donors = donorsOf(*found);
        const GroundAcross across = carriedAcross();
        const Correction correction = lightingFor(donors, across);
        return painted(donors, across, correction);
    }

private:
    // Donor positions: a grid of offsets around the region within `within`.
    std::optional<Places> gridOf(double within) const {
        Places grid;
        const double step = std::max(1.0, std::ceil(within / kGridReach));
        const double reach = within + step / 2;
        for (int j = -kGridReach; j <= kGridReach; ++j)
            for (int i = -kGridReach; i <= kGridReach; ++i) {
                if (i == 0 && j == 0) continue;
                if (std::hypot(double(i), double(j)) * step > reach) continue;
                grid.emplace_back(double(l_.regionMinX) + i * step, double(l_.regionMinY) + j * step);
            }
        return grid;
    }

    // The places around the ground the user chose: centred on it first. Ground chosen right beside
    // the player: a donor centred there would reach into him, so the donor may also lie anywhere
    // around the chosen point that still holds it.
    std::optional<Places> chosenPlaces() const {
        const double px = donor_->x * 1280, py = donor_->y * 720;
        if (!contains(l_.fit, px, py) && !contains(grown(l_.fit, 0.001), px, py)) return std::nullopt;
        const auto clampOrZero = [](double v, double high) {
            return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, std::max(0.0, high));
        };
        const double cx = (px - l_.fit.x()) * l_.sx, cy = (py - l_.fit.y()) * l_.sy;
        const double rW = double(l_.rW), rH = double(l_.rH);
        Places places;
        places.emplace_back(clampOrZero(cx - rW / 2, double(l_.rw) - rW),
                            clampOrZero(cy - rH / 2, double(l_.rh) - rH));
        for (int j = -kChosenShifts; j <= kChosenShifts; ++j)
            for (int i = -kChosenShifts; i <= kChosenShifts; ++i)
                if (i != 0 || j != 0)
                    places.emplace_back(
                        clampOrZero(cx - rW / 2 + i * rW / (2 * kChosenShifts + 1), double(l_.rw) - rW),
                        clampOrZero(cy - rH / 2 + j * rH / (2 * kChosenShifts + 1), double(l_.rh) - rH));
        return places;
    }

    // The raster pixel of the chosen point.
    std::pair<std::int64_t, std::int64_t> chosenPixel() const {
        return {std::int64_t(std::floor((donor_->x * 1280 - l_.fit.x()) * l_.sx)),
                std::int64_t(std::floor((donor_->y * 720 - l_.fit.y()) * l_.sy))};
    }

    // Whether the chosen point is clear ground of the grounds around him (3 × 3 raster pixels),
    // off his hole: only then is ground beside it of his kind.
    bool chosenIsGround() const {
        const auto [cx, cy] = chosenPixel();
        for (std::int64_t y = cy - 1; y <= cy + 1; ++y)
            for (std::int64_t x = cx - 1; x <= cx + 1; ++x)
                if (x < 0 || y < 0 || x >= l_.rw || y >= l_.rh || ownHole(x, y) || !readable(x, y) ||
                    !grounds_.contains(raster_->color(x, y)))
                    return false;
        return true;
    }
    // Which of the grounds around him the chosen point is, -1 for none.
    int chosenGround() const {
        const auto [cx, cy] = chosenPixel();
        if (cx < 0 || cy < 0 || cx >= l_.rw || cy >= l_.rh || !readable(cx, cy)) return -1;
        return grounds_.of(raster_->color(cx, cy));
    }
    bool readable(std::int64_t x, std::int64_t y) const { return contains(read_, double(x), double(y)); }

    // Donor places around the one centred on the chosen point, nearest first (ties in row order):
    // a grid of half his width within kChosenReach of his widths.
    Places aroundChosen(const std::pair<double, double>& centred) const {
        const double step = std::max(1.0, std::round(l_.playerBox.width() / 2));
        const int reach = std::max(1, int(std::ceil(kChosenReach * l_.playerBox.width() / step)));
        std::vector<std::pair<double, std::pair<double, double>>> byDistance;
        for (int j = -reach; j <= reach; ++j)
            for (int i = -reach; i <= reach; ++i) {
                if ((i == 0 && j == 0) || std::hypot(double(i), double(j)) > reach) continue;
                const double x = std::clamp(centred.first + i * step, 0.0, std::max(0.0, double(l_.rw - l_.rW)));
                const double y = std::clamp(centred.second + j * step, 0.0, std::max(0.0, double(l_.rh - l_.rH)));
                byDistance.push_back({std::hypot(x - centred.first, y - centred.second), {x, y}});
            }
        std::stable_sort(byDistance.begin(), byDistance.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        Places places;
        for (const auto& [d, place] : byDistance)
            places.push_back(place);
        return places;
    }

    // A search over `positions`, with the raster read around the region, in the ground
    // estimate's window and in every donor place tried so far (one pixel more for gradients):
    // only that much of the frame is resampled.
    Search prepared(Places positions, double gridRadius) {
        Search s;
        s.positions = std::move(positions);
        s.gridRadius = gridRadius;
        for (const auto& [x, y] : s.positions)
            read_ |= QRectF(double(rounded(x)) - 1, double(rounded(y)) - 1, double(l_.rW + 2), double(l_.rH + 2));
        s.readRect = intersection(read_, l_.rasterBounds);
        if (s.readRect) s.raster = Raster::of(base_, int(l_.rw), int(l_.rh), s.readRect->toRect());
        return s;
    }

    // What must stay filmed: the players of `cutouts` (region pixels), the other boxes whole; and
    // the boxes of every other player, which no donor may overlap.
    void keepAndBlock(const QRectF& source, const std::vector<QRectF>& excluding,
                      const std::vector<QRectF>& preserving, const std::vector<QImage>& cutouts) {
        for (std::size_t i = 0; i < preserving.size(); ++i) {
            const QRectF& r = preserving[i];
            if (!kept(r, source)) continue;
            if (i < cutouts.size() && !cutouts[i].isNull()) {
                keepCutout(r, cutouts[i]);
            } else if (auto c = toRaster(r, l_.fit, l_.sx, l_.sy, l_.rasterBounds)) {
                preserved_.push_back(*c);
            }
        }
        if (!keptPixels_.empty()) {
            std::vector<float> fromKept(keptPixels_.size(), float(l_.rW + l_.rH + 1));
            for (std::size_t k = 0; k < keptPixels_.size(); ++k)
                if (keptPixels_[k]) fromKept[k] = 0;
            distanceTransform(fromKept, l_.rW, l_.rH);
            for (std::size_t k = 0; k < keptPixels_.size(); ++k)
                keptPixels_[k] = fromKept[k] <= float(kKeptReach);
        }
        blocked_.push_back(grown(l_.playerBox, l_.clear));
        for (const QRectF& r : excluding)
            if (kept(r, source))
                if (auto c = toRaster(r, l_.fit, l_.sx, l_.sy, l_.rasterBounds)) blocked_.push_back(*c);
    }

    // The opaque pixels of a kept player's cut-out stretched over his canvas box `box`.
    void keepCutout(const QRectF& box, const QImage& cutout) {
        const QImage image = cutout.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QRectF r((box.x() - l_.fit.x()) * l_.sx, (box.y() - l_.fit.y()) * l_.sy, box.width() * l_.sx,
                       box.height() * l_.sy);
        if (image.isNull() || !(r.width() > 0) || !(r.height() > 0)) return;
        if (keptPixels_.empty()) keptPixels_.assign(std::size_t(count_), 0);
        for (std::int64_t y = 0; y < l_.rH; ++y)
            for (std::int64_t x = 0; x < l_.rW; ++x) {
                const double px = double(l_.regionMinX + x) + 0.5, py = double(l_.regionMinY + y) + 0.5;
                if (!contains(r, px, py)) continue;
                const int column = std::clamp(int((px - r.x()) / r.width() * image.width()), 0, image.width() - 1);
                const int row = std::clamp(int((py - r.y()) / r.height() * image.height()), 0, image.height() - 1);
                if (qAlpha(reinterpret_cast<const QRgb*>(image.constScanLine(row))[column]) >= kPlayerAlpha)
                    keptPixels_[std::size_t(y * l_.rW + x)] = 1;
            }
    }

    bool preservedAt(double px, double py) const {
        if (insideAny(preserved_, px, py)) return true;
        if (keptPixels_.empty()) return false;
        const auto lx = std::int64_t(std::floor(px)) - l_.regionMinX, ly = std::int64_t(std::floor(py)) - l_.regionMinY;
        return lx >= 0 && ly >= 0 && lx < l_.rW && ly < l_.rH && keptPixels_[std::size_t(ly * l_.rW + lx)];
    }
    // Inside another player's box.
    bool blockedAt(double px, double py) const {
        return std::any_of(blocked_.begin() + 1, blocked_.end(),
                           [&](const QRectF& r) { return contains(r, px, py); });
    }

    // Player pixels: the cut-out's opaque pixels inside the box, outside what must stay filmed;
    // the distance of every region pixel from them. False with fewer than three.
    bool playerPixels(const Raster& sprite) {
        distance_.assign(std::size_t(count_), float(l_.rW + l_.rH + 1));
        std::int64_t found = 0;
        for (std::int64_t y = 0; y < l_.rH; ++y)
            for (std::int64_t x = 0; x < l_.rW; ++x) {
                const double px = double(l_.regionMinX + x) + 0.5, py = double(l_.regionMinY + y) + 0.5;
                if (!contains(l_.playerBox, px, py) || preservedAt(px, py)) continue;
                const std::int64_t column = std::min(
                    l_.spriteW - 1,
                    std::max<std::int64_t>(0, std::int64_t((px - l_.playerBox.x()) / l_.playerBox.width() *
                                                           double(l_.spriteW))));
                const std::int64_t row = std::min(
                    l_.spriteH - 1,
                    std::max<std::int64_t>(0, std::int64_t((py - l_.playerBox.y()) / l_.playerBox.height() *
                                                           double(l_.spriteH))));
                if (sprite.alpha(column, row) < kPlayerAlpha) continue;
                distance_[std::size_t(y * l_.rW + x)] = 0;
                ++found;
            }
        if (found < 3) return false;
        distanceTransform(distance_, l_.rW, l_.rH);
        return true;
    }

    // The hole: full within one feather of the player, a smooth step down to nothing at two;
    // never someone else's pixels nor what must stay filmed.
    void makeHole() {
        mask_.assign(std::size_t(count_), 0);
        if (other_.empty()) other_.assign(std::size_t(count_), 0);
        hole_.clear();
        for (std::int64_t y = 0; y < l_.rH; ++y)
            for (std::int64_t x = 0; x < l_.rW; ++x) {
                const std::size_t k = std::size_t(y * l_.rW + x);
                const double d = distance_[k];
                if (d >= l_.clear || other_[k] ||
                    preservedAt(double(l_.regionMinX + x) + 0.5, double(l_.regionMinY + y) + 0.5))
                    continue;
                const double t = std::clamp((l_.clear - d) / l_.feather, 0.0, 1.0);
                mask_[k] = std::uint8_t(rounded(255 * t * t * (3 - 2 * t)));
                if (mask_[k] > 0) hole_.push_back(std::int64_t(k));
            }
    }

    // The grounds: those that border the hole, read in a band around it. The ground of the whole
    // neighbourhood (or the clip's key colour) can be another one than the player stands on, grass
    // beside the tarmac under him, and a patch of it is a blob of the wrong colour.
    bool readGrounds() {
        std::vector<Color> around;
        for (std::int64_t y = 0; y < l_.rH; ++y)
            for (std::int64_t x = 0; x < l_.rW; ++x) {
                const double d = distance_[std::size_t(y * l_.rW + x)];
                if (d < l_.clear || d > l_.clear + kGroundBand) continue;
                const std::int64_t px = l_.regionMinX + x, py = l_.regionMinY + y;
                if (preservedAt(double(px), double(py)) || blockedAt(double(px), double(py))) continue;
                around.push_back(raster_->color(px, py));
            }
        grounds_ = groundsAmong(around, kGroundShare);
        if (!grounds_.colors.empty()) return true;
        if (groundArgument_) {
            grounds_.colors.push_back({(*groundArgument_)[0], (*groundArgument_)[1], (*groundArgument_)[2]});
        } else if (const auto estimate = estimateGround(*raster_, l_.playerBox, l_.radius, blocked_)) {
            grounds_.colors.push_back(*estimate);
        } else {
            return false;
        }
        return true;
    }

    // The cut-out's edge can fall short of him by a pixel or two: the rim of a coat, the tip of a
    // shoe keep his colour, not any ground's, and a hole of the cut-out's outline leaves them as a
    // seam. The hole takes in what touches the cut-out inside his box and is no ground; never
    // inside another player's box nor what must stay filmed. Any deeper and it takes in the kerbs
    // and tape he stands by, which no donor then lines up with; only at his feet does it reach
    // further, for the shoes. A dark shoe passes as shade of the ground and a painted line is no
    // ground, so there it takes in what is darker than every ground and than the ground beside him
    // on its row, from the cut-out's edge on, and grows on through that only: never along the line
    // he stands on nor into the kerb's edge he crosses.
    void takeRimAndShoes() {
        const std::int64_t rW = l_.rW, rH = l_.rH;
        const double feetTop = l_.playerBox.bottom() - kFeetShare * l_.playerBox.height();
        const auto closeToGround = [&](const Color& c) {
            return std::any_of(grounds_.colors.begin(), grounds_.colors.end(), [&](const Color& g) {
                return isGround(c, g) && std::max({std::abs(c.r - g.r), std::abs(c.g - g.g),
                                                   std::abs(c.b - g.b)}) <= kFeetGroundColor;
            });
        };
        double darkestGround = 1;
        for (const Color& g : grounds_.colors)
            darkestGround = std::min(darkestGround, g.brightness());
        const std::vector<double> beside = groundBesideRows(feetTop);
        const auto shoe = [&](const Color& c, std::int64_t y, double py) {
            const double l = c.brightness();
            return py >= feetTop && !closeToGround(c) && l < darkestGround && beside[std::size_t(y)] >= 0 &&
                   l < beside[std::size_t(y)] - kFeetGroundColor;
        };
        const auto inHisBox = [&](double px, double py) {
            return contains(l_.playerBox, px, py) && !preservedAt(px, py) && !blockedAt(px, py);
        };
        const auto rimAt = [&](std::int64_t x, std::int64_t y, int step) {
            const double px = double(l_.regionMinX + x) + 0.5, py = double(l_.regionMinY + y) + 0.5;
            const bool feet = step >= kRimReach;
            if ((feet && py < feetTop) || !inHisBox(px, py)) return false;
            const Color c = raster_->color(l_.regionMinX + x, l_.regionMinY + y);
            return feet ? !closeToGround(c) : !grounds_.contains(c);
        };
        const auto shoeAt = [&](std::int64_t x, std::int64_t y, int) {
            const double px = double(l_.regionMinX + x) + 0.5, py = double(l_.regionMinY + y) + 0.5;
            return inHisBox(px, py) && shoe(raster_->color(l_.regionMinX + x, l_.regionMinY + y), y, py);
        };
        // Grown a ring at a time from the cut-out's edge; one distance transform at the end.
        const auto neighbours = [&](std::int64_t k, const auto& visit) {
            const std::int64_t x = k % rW, y = k / rW;
            for (std::int64_t j = std::max<std::int64_t>(0, y - 1); j <= std::min(rH - 1, y + 1); ++j)
                for (std::int64_t i = std::max<std::int64_t>(0, x - 1); i <= std::min(rW - 1, x + 1); ++i)
                    if (distance_[std::size_t(j * rW + i)] > 0) visit(j * rW + i);
        };
        std::vector<std::uint8_t> taken(std::size_t(count_), 0);
        // The rim and what grows from it, then the dark shoes apart: grown through the rim, the
        // shoes would reach the painted line's blurred edge beside them.
        const auto grow = [&](const auto& takes) {
            std::vector<std::uint8_t> reached(std::size_t(count_), 0);
            // The first ring is what lies next to the cut-out.
            std::vector<std::int64_t> front;
            for (std::int64_t k = 0; k < count_; ++k)
                if (distance_[std::size_t(k)] > 0 && distance_[std::size_t(k)] < 1.5 &&
                    takes(k % rW, k / rW, 0)) {
                    reached[std::size_t(k)] = 1;
                    front.push_back(k);
                }
            for (int step = 1; step < std::max(kRimReach, kFeetReach) && !front.empty(); ++step) {
                std::vector<std::int64_t> next;
                for (const std::int64_t k : front)
                    neighbours(k, [&](std::int64_t n) {
                        if (reached[std::size_t(n)] || !takes(n % rW, n / rW, step)) return;
                        reached[std::size_t(n)] = 1;
                        next.push_back(n);
                    });
                front = std::move(next);
            }
            for (std::size_t k = 0; k < taken.size(); ++k)
                taken[k] |= reached[k];
        };
        grow(rimAt);
        grow(shoeAt);
        if (std::find(taken.begin(), taken.end(), 1) == taken.end()) return;
        for (std::int64_t k = 0; k < count_; ++k)
            if (taken[std::size_t(k)])
                distance_[std::size_t(k)] = 0;
            else if (distance_[std::size_t(k)] != 0)
                distance_[std::size_t(k)] = float(rW + rH + 1);
        distanceTransform(distance_, rW, rH);
    }

    // For each region row from `feetTop` down, the median brightness of the ground outside his box
    // and the hole over that row and kBesideRows about it; below zero where fewer than three are read.
    std::vector<double> groundBesideRows(double feetTop) const {
        const std::int64_t rW = l_.rW, rH = l_.rH;
        std::vector<std::vector<double>> rows(static_cast<std::size_t>(rH));
        for (std::int64_t y = 0; y < rH; ++y)
            for (std::int64_t x = 0; x < rW; ++x) {
                const double px = double(l_.regionMinX + x) + 0.5, py = double(l_.regionMinY + y) + 0.5;
                if (distance_[std::size_t(y * rW + x)] < l_.clear || py < feetTop - double(kBesideRows) ||
                    contains(l_.playerBox, px, py) || preservedAt(px, py) || blockedAt(px, py))
                    continue;
                const Color c = raster_->color(l_.regionMinX + x, l_.regionMinY + y);
                if (grounds_.contains(c)) rows[std::size_t(y)].push_back(c.brightness());
            }
        std::vector<double> beside(static_cast<std::size_t>(rH), -1);
        std::vector<double> near;
        for (std::int64_t y = 0; y < rH; ++y) {
            near.clear();
            for (std::int64_t j = std::max<std::int64_t>(0, y - kBesideRows);
                 j <= std::min(rH - 1, y + kBesideRows); ++j)
                near.insert(near.end(), rows[std::size_t(j)].begin(), rows[std::size_t(j)].end());
            if (near.size() < 3) continue;
            std::nth_element(near.begin(), near.begin() + std::ptrdiff_t(near.size() / 2), near.end());
            beside[std::size_t(y)] = near[near.size() / 2];
        }
        return beside;
    }

    // Boundary samples: the ground just outside the hole that a donor has to continue, at most
    // kMostSamples; and the hole pixels a donor place is first tested on, at most kMostCheckPixels.
    bool boundary() {
        for (std::int64_t y = 0; y < l_.rH; ++y)
            for (std::int64_t x = 0; x < l_.rW; ++x) {
                const double d = distance_[std::size_t(y * l_.rW + x)];
                if (d < l_.clear || d > l_.clear + 3) continue;
                const std::int64_t px = l_.regionMinX + x, py = l_.regionMinY + y;
                if (preservedAt(double(px), double(py))) continue;
                const Color c = raster_->color(px, py);
                if (!grounds_.contains(c)) continue;
                samples_.push_back({x, y, c, raster_->gradient(px, py)});
            }
        if (samples_.size() < 4) return false;
        const std::size_t k = (samples_.size() + kMostSamples - 1) / kMostSamples;
        std::vector<Sample> thinned;
        for (std::size_t i = 0; i < samples_.size(); i += k)
            thinned.push_back(samples_[i]);
        samples_ = std::move(thinned);
        const std::size_t m = std::max<std::size_t>(1, (hole_.size() + kMostCheckPixels - 1) / kMostCheckPixels);
        for (std::size_t i = 0; i < hole_.size(); i += m)
            checks_.push_back(hole_[i]);
        return true;
    }

    // A donor pixel must be ground, and never the player's own: a chosen ground may lie in his
    // box beside him, so the hole itself is what a donor must stay off. Real ground has specks
    // (a dropped leaf, the noise of the camera): a few pixels in a hundred or two may fail.
    bool ownHole(std::int64_t px, std::int64_t py) const {
        const std::int64_t lx = px - l_.regionMinX, ly = py - l_.regionMinY;
        return lx >= 0 && ly >= 0 && lx < l_.rW && ly < l_.rH && distance_[std::size_t(ly * l_.rW + lx)] < l_.clear;
    }
    bool groundAt(std::int64_t X, std::int64_t Y, const std::vector<std::int64_t>& pixels) const {
        const std::size_t allowed = pixels.size() / kSpeckShare;
        std::size_t failed = 0;
        for (const std::int64_t k : pixels) {
            const std::int64_t px = X + k % l_.rW, py = Y + k / l_.rW;
            if (ownHole(px, py)) return false;
            if (!grounds_.contains(raster_->color(px, py)) && ++failed > allowed) return false;
        }
        return true;
    }
    bool clearGround(const Candidate& c) const { return groundAt(c.x, c.y, hole_); }

    // The donor at (x, y) scored against the boundary, or none where it may not lie: outside the
    // part of the frame the search read, over another player's box, or not ground where the
    // check pixels fall.
    std::optional<Candidate> candidateAt(const Search& s, double x, double y) const {
        const std::int64_t X = rounded(x), Y = rounded(y);
        if (X < 0 || Y < 0 || X + l_.rW > l_.rw || Y + l_.rH > l_.rh) return std::nullopt;
        // Only the part of the raster that was resampled may be read (gradients reach one further,
        // clamped into the raster): a refined place near the edge of that part is not tried.
        const auto needed = intersection(QRectF(double(X - 1), double(Y - 1), double(l_.rW + 2), double(l_.rH + 2)),
                                         l_.rasterBounds);
        if (!needed || !contains(*s.readRect, needed->left(), needed->top()) ||
            !contains(*s.readRect, needed->right() - 1, needed->bottom() - 1))
            return std::nullopt;
        const QRectF region{double(X), double(Y), double(l_.rW), double(l_.rH)};
        if (std::any_of(blocked_.begin() + (donor_ ? 1 : 0), blocked_.end(),
                        [&](const QRectF& b) { return overlaps(region, b); }))
            return std::nullopt;
        if (!groundAt(X, Y, checks_)) return std::nullopt;
        double sum = 0;
        for (const Sample& sample : samples_) {
            const Color c = raster_->color(X + sample.x, Y + sample.y);
            const double g = raster_->gradient(X + sample.x, Y + sample.y);
            const double dr = c.r - sample.color.r, dg = c.g - sample.color.g, db = c.b - sample.color.b;
            sum += std::min((dr * dr + dg * dg + db * db) / 3, kLargestColorTerm) +
                   kGradientWeight * (g - sample.gradient) * (g - sample.gradient);
        }
        const double fit = sum / double(samples_.size());
        const double score = fit + kDistanceWeight *
                                       std::hypot(double(X - l_.regionMinX), double(Y - l_.regionMinY)) /
                                       std::max(s.gridRadius, 1.0);
        return Candidate{X, Y, score, fit};
    }

    static bool better(const Candidate& a, const Candidate& b) {
        if (a.score != b.score) return a.score < b.score;
        if (a.y != b.y) return a.y < b.y;
        return a.x < b.x;
    }

    // The donor search: every place scored, the best kept as finalists and refined, the first
    // finalist that is clear ground over the whole hole chosen.
    void search(Search& s) const {
        for (std::size_t i = 0; i < s.positions.size(); ++i) {
            const auto c = candidateAt(s, s.positions[i].first, s.positions[i].second);
            if (!c) continue;
            // The very place the user chose wins when it is clear ground, moved to where it lines
            // up best with the ground around him while it still holds the point.
            if (donor_ && i == 0 && clearGround(*c)) {
                s.chosen = alignedOnChosen(s, *c);
                break;
            }
            s.candidates.push_back(*c);
        }
        std::stable_sort(s.candidates.begin(), s.candidates.end(), better);
        if (s.candidates.size() > kFinalists) s.candidates.resize(kFinalists);
        if (!donor_) refine(s);
        s.chosenAt = s.candidates.size();
        for (std::size_t i = 0; i < s.candidates.size() && !s.chosen; ++i)
            if (clearGround(s.candidates[i])) {
                s.chosen = s.candidates[i];
                s.chosenAt = i;
            }
    }

    // The donor centred on the chosen point moved to where it lines up best with the ground around
    // him while it holds the point and stays clear ground, when that continues the ground at least
    // twice as well: the edge of two grounds or a kerb then runs on through the hole at the height
    // it has beside him.
    Candidate alignedOnChosen(const Search& s, const Candidate& centred) const {
        const auto [px, py] = chosenPixel();
        const Candidate c = stepped(s, centred, std::max<std::int64_t>(1, std::min(l_.rW, l_.rH) / 8),
                                    [&, px = px, py = py](const Candidate& d) {
                                        return px >= d.x && py >= d.y && px < d.x + l_.rW && py < d.y + l_.rH &&
                                               clearGround(d);
                                    });
        return c.fit < kChosenAligned * centred.fit ? c : centred;
    }

    // `c` moved to its best-scored neighbour that `allowed` takes, at steps from `step` halving
    // down to one pixel.
    template <typename Allowed>
    Candidate stepped(const Search& s, Candidate c, std::int64_t step, const Allowed& allowed) const {
        for (; step >= 1; step /= 2) {
            Candidate best = c;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i) {
                    if (i == 0 && j == 0) continue;
                    const auto moved = candidateAt(s, double(c.x + i * step), double(c.y + j * step));
                    if (moved && better(*moved, best) && allowed(*moved)) best = *moved;
                }
            c = best;
        }
        return c;
    }

    // The nearest place of `s` (its places are in order of distance) whose donor is clear ground;
    // among places as near, the best scored.
    void nearest(Search& s, const std::pair<double, double>& centred) const {
        const auto& places = s.positions;
        const auto away = [&](const std::pair<double, double>& p) {
            return std::hypot(p.first - centred.first, p.second - centred.second);
        };
        for (std::size_t i = 0; i < places.size() && !s.chosen;) {
            const double d = away(places[i]);
            std::vector<Candidate> ring;
            std::size_t j = i;
            for (; j < places.size(); ++j) {
                if (away(places[j]) > d + 0.5) break;
                if (const auto c = candidateAt(s, places[j].first, places[j].second)) ring.push_back(*c);
            }
            std::stable_sort(ring.begin(), ring.end(), better);
            for (const Candidate& c : ring)
                if (clearGround(c)) {
                    s.chosen = c;
                    break;
                }
            i = j;
        }
        s.chosenAt = 0;
    }

    // The grid is coarse: a painted line or the edge of a ground lines up through the hole only
    // at the right offset, so the best finalists move to their best neighbour at ever finer
    // steps, within the part of the frame the grid reads.
    void refine(Search& s) const {
        for (std::size_t f = 0; f < std::min(s.candidates.size(), kRefined); ++f)
            s.candidates[f] = stepped(s, s.candidates[f],
                                      std::max<std::int64_t>(1, rounded(s.gridRadius / kGridReach) / 2),
                                      [](const Candidate&) { return true; });
        std::stable_sort(s.candidates.begin(), s.candidates.end(), better);
    }

    // The chosen donor, and a second one laid half over it when a next finalist scores nearly as
    // well and is clear ground too. Ground the user chose is the ground he gets, from one donor.
    std::vector<Candidate> donorsOf(const Search& s) const {
        std::vector<Candidate> donors{*s.chosen};
        if (donor_) return donors;
        for (std::size_t i = s.chosenAt + 1; i < std::min(s.candidates.size(), s.chosenAt + 1 + kSecondTries); ++i) {
            const Candidate& c = s.candidates[i];
            if ((c.x != s.chosen->x || c.y != s.chosen->y) && c.score <= kSecondDonorScore * s.chosen->score &&
                clearGround(c)) {
                donors.push_back(c);
                break;
            }
        }
        return donors;
    }

    // The patch's colour and brightness come from the ground on both sides of the hole, carried
    // across it. Where no two sides can be read (the region's edge, another player on both), the
    // donors fill the hole as they are. Ground the user chose is carried across only where both
    // sides are of its own kind, and fills the rest as it is: he chose it because the ground
    // around the player is not what should show, while the kerb or darker strip of his kind its
    // donor reaches into would be laid across him.
    GroundAcross carriedAcross() const {
        const int chosenKind = donor_ ? chosenGround() : -1;
        std::vector<std::uint8_t> sides(std::size_t(count_), 0);
        for (std::int64_t y = 0; y < l_.rH && (!donor_ || chosenKind >= 0); ++y)
            for (std::int64_t x = 0; x < l_.rW; ++x) {
                const std::size_t k = std::size_t(y * l_.rW + x);
                if (distance_[k] < l_.clear || distance_[k] > l_.clear + kSideReach) continue;
                const double px = double(l_.regionMinX + x) + 0.5, py = double(l_.regionMinY + y) + 0.5;
                if (preservedAt(px, py) || blockedAt(px, py)) continue;
                const Color c = raster_->color(l_.regionMinX + x, l_.regionMinY + y);
                sides[k] = donor_ ? grounds_.of(c) == chosenKind : grounds_.contains(c) || isLine(c);
            }
        return groundAcross(*raster_, l_.regionMinX, l_.regionMinY, l_.rW, l_.rH, distance_, l_.clear, sides);
    }

    // The lighting is fitted on the ground in the open: the player's own shadow lies beside his
    // feet, on the hole's boundary, and would darken the whole patch though the shadow goes with
    // him. Where nothing but shadow surrounds the hole, the shadow is the lighting there.
    // The correction is linear in the anchors' offsets: one field fitted on the donors' mean
    // offsets corrects their mean, where both find an anchor. Only made when some hole pixel is
    // filled from the donors (ground the user chose may fill any).
    Correction lightingFor(const std::vector<Candidate>& donors, const GroundAcross& across) const {
        if (!donor_ &&
            std::all_of(hole_.begin(), hole_.end(), [&](std::int64_t k) { return across.filled[std::size_t(k)]; }))
            return {};
        const auto anchorsOf = [&](bool inTheOpen) {
            std::vector<Anchor> anchors;
            for (const Sample& s : samples_) {
                std::optional<Anchor> mean;
                for (const Candidate& from : donors) {
                    const auto a = anchorAt(*raster_, s.x, s.y, l_.rW, l_.rH, l_.regionMinX, l_.regionMinY, from.x,
                                            from.y, distance_, l_.clear,
                                            [this](double x, double y) { return preservedAt(x, y); }, grounds_,
                                            inTheOpen ? kShadowShare : 0);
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
        std::vector<Anchor> anchors = anchorsOf(true);
        if (anchors.empty()) anchors = anchorsOf(false);
        return illuminationCorrection(agreeingAnchors(anchors), l_.rW, l_.rH, distance_, l_.clear);
    }

    // The patch's pixels: where the ground is carried across, its colour with the donors' grain
    // (0.4 of what differs from the 3 × 3 mean around each donor pixel, bounded), so that a kerb
    // or blotch of theirs shows no more than grain; elsewhere the donors with their correction.
    // Ground the user chose is laid with its correction wherever it is within kStripFromGround
    // of the ground carried across.
    Patch painted(const std::vector<Candidate>& donors, const GroundAcross& carried,
                  const Correction& correction) const {
        const Candidate& chosen = donors.front();
        const auto donorAt = [&](std::int64_t lx, std::int64_t ly, double rgb[3]) {
            for (const Candidate& from : donors) {
                const QRgb donorPixel = raster_->pixel(from.x + lx, from.y + ly);
                rgb[0] += double(qRed(donorPixel)) / double(donors.size());
                rgb[1] += double(qGreen(donorPixel)) / double(donors.size());
                rgb[2] += double(qBlue(donorPixel)) / double(donors.size());
            }
        };
        QImage image(int(l_.rW), int(l_.rH), QImage::Format_ARGB32_Premultiplied);
        QImage maskImage(int(l_.rW), int(l_.rH), QImage::Format_ARGB32_Premultiplied);
        image.fill(0);
        maskImage.fill(0);
        for (const std::int64_t k : hole_) {
            const int a = mask_[std::size_t(k)];
            const std::int64_t lx = k % l_.rW, ly = k / l_.rW;
            double rgb[3] = {0, 0, 0};
            // The donors with their lighting correction; ground the user chose gives way to the
            // ground carried across only where it is far from it.
            const bool across = carried.filled[std::size_t(k)];
            if (!across || donor_) {
                const auto c = correction.at(lx, ly);
                rgb[0] = c[0];
                rgb[1] = c[1];
                rgb[2] = c[2];
                donorAt(lx, ly, rgb);
            }
            const auto& ground = carried.colors[std::size_t(k)];
            if (across && (!donor_ || std::abs(rgb[0] - ground[0]) > kStripFromGround ||
                           std::abs(rgb[1] - ground[1]) > kStripFromGround ||
                           std::abs(rgb[2] - ground[2]) > kStripFromGround)) {
                double own[3] = {0, 0, 0}, around[3] = {0, 0, 0};
                donorAt(lx, ly, own);
                for (int j = -1; j <= 1; ++j)
                    for (int i = -1; i <= 1; ++i)
                        donorAt(lx + i, ly + j, around);
                for (std::size_t i = 0; i < 3; ++i)
                    rgb[i] = double(ground[i]) +
                             std::clamp(kGrainShare * (own[i] - around[i] / 9), -kMostGrain, kMostGrain);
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
        patch.rect = QRectF(l_.fit.x() + double(l_.regionMinX) / l_.sx, l_.fit.y() + double(l_.regionMinY) / l_.sy,
                            double(l_.rW) / l_.sx, double(l_.rH) / l_.sy);
        patch.donorRect = QRectF(l_.fit.x() + double(chosen.x) / l_.sx, l_.fit.y() + double(chosen.y) / l_.sy,
                                 double(l_.rW) / l_.sx, double(l_.rH) / l_.sy);
        return patch;
    }

    const QImage& base_;
    const Layout& l_;
    const std::optional<Point> donor_;
    const std::optional<std::array<double, 3>> groundArgument_;
    const std::int64_t count_;
    QRectF read_;                     // the part of the raster read so far, unclipped
    const Raster* raster_ = nullptr;  // the current search's raster
    std::vector<QRectF> preserved_;   // raster boxes that stay as filmed
    std::vector<std::uint8_t> keptPixels_; // region pixels of kept players' cut-outs (empty: none)
    std::vector<QRectF> blocked_;     // his own grown box first, then the other players'
    std::vector<float> distance_;     // from the player's pixels, region-local
    std::vector<std::uint8_t> mask_;  // the hole's coverage
    std::vector<std::int64_t> hole_;  // region pixels with coverage
    std::vector<std::uint8_t> other_; // someone else's pixels, kept out
    Grounds grounds_;
    std::vector<Sample> samples_;
    std::vector<std::int64_t> checks_;
};

} // namespace

std::optional<Patch> make(const QImage& base, const QImage& sprite, const QRectF& source,
                          std::optional<Point> donor, std::optional<std::array<double, 3>> ground,
                          const std::vector<QRectF>& excluding, const std::vector<QRectF>& preserving,
                          const std::vector<QImage>& preservedCutouts) {
    if (!validSide(base.width()) || !validSide(base.height()) || !validSide(sprite.width()) ||
        !validSide(sprite.height()))
        return std::nullopt;
    const auto layout = layoutOf(base, source);
    if (!layout) return std::nullopt;
    return PatchMaker(base, *layout, donor, ground).make(sprite, source, excluding, preserving, preservedCutouts);
}

} // namespace zb::PlayerGroundRepair
