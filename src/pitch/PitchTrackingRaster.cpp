#include "pitch/PitchTrackingRaster.h"

#include "model/Localization.h"
#include "pitch/FiveThirdsShrink.h"
#include "render/RenderError.h"
#include "store/AnalysisJob.h"

#include <QImage>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <thread>

namespace zb {

namespace {

// Feature search: cells of the region, the grass the neighbourhood of a candidate must show, and
// the weakest corner (smaller eigenvalue of the gradient matrix) worth matching.
constexpr int kCellColumns = 10;
constexpr int kCellRows = 7;
constexpr int kCandidateStep = 3;
constexpr int kFeatureMargin = 8;
constexpr int kSmallestGrassCount = 15;
constexpr double kSmallestCorner = 7e-5;
const QRectF kInsideBorder(0.025, 0.025, 0.95, 0.95);

// Patch matching: 11 × 11 patches, a coarse grid of ±36 in steps of 4, the best three refined
// over ±3, patches flatter than the variance floor never match.
constexpr int kHalfPatch = 5;
constexpr int kPatchSide = 2 * kHalfPatch + 1;
constexpr int kPatchSize = kPatchSide * kPatchSide;
constexpr int kCoarseReach = 36;
constexpr int kCoarseStep = 4;
constexpr int kRefineReach = 3;
constexpr std::size_t kRefined = 3;
constexpr double kVarianceFloor = 5e-5;
constexpr double kAcceptedScore = 0.79;
// Fewer feature points than this are searched on one thread: starting a second costs more.
constexpr std::size_t kSharedSearchPoints = 8;

// The homography's inlier distance: 3.5 raster pixels, never below 0.004 of the frame.
constexpr double kInlierPixels = 3.5;
constexpr double kSmallestThreshold = 0.004;
// The final fit's tighter agreement: matches within this many raster pixels of the consensus,
// refitted a few times while at least this many remain.
constexpr double kCloseMatchPixels = 0.6;
constexpr int kTighteningRounds = 3;
constexpr std::size_t kFewestCloseMatches = 8;
// Tries of the close consensus: cheap next to the patch search, and enough to draw four ground
// matches at least a few times when players hold half of the consensus.
constexpr int kTightIterations = 600;

// Sub-pixel refinement stops when a step moves less than this, and gives up (the match is dropped)
// when the patch's weaker gradient direction holds less than this share of its texture: a patch
// on a pitch line correlates as well a pixel or two along the line as on its true place.
constexpr int kRefineIterations = 10;
constexpr double kRefineConverged = 1e-4;
constexpr double kFlattestTexture = 0.1;

} // namespace

// The search of one frame pair: the correlation of a patch of the first raster with patches of
// the second, and the sub-pixel position of an accepted match.
struct PitchPatchSearch {
    const PitchTrackingRaster& a;
    const PitchTrackingRaster& b;

    // Sum of the second raster's luma (or luma²) over the patch centred on (x, y).
    static double boxSum(const PitchTrackingRaster::Values<double>& table, int stride, int x, int y) {
        const int x0 = x - kHalfPatch, y0 = y - kHalfPatch, x1 = x + kHalfPatch + 1, y1 = y + kHalfPatch + 1;
        const auto at = [&](int xx, int yy) { return table[static_cast<std::size_t>(yy) * stride + xx]; };
        return at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0);
    }

    bool inside(int x, int y) const { return 5 < x && x < a.width - 6 && 5 < y && y < a.height - 6; }

    // The correlation of the mean-free patch `centred` (whose squared sum is `spp`) with the patch
    // of the second raster at (x, y); −1 where either patch is flatter than the variance floor.
    double score(const std::array<double, kPatchSize>& centred, double spp, int x, int y) const {
        const int stride = b.width + 1;
        const double s1 = boxSum(b.sums_, stride, x, y);
        const double s2 = boxSum(b.squares_, stride, x, y);
        const double sqq = s2 - s1 * s1 / kPatchSize;
        if (!(spp > kVarianceFloor) || !(sqq > kVarianceFloor)) return -1;
        double spq = 0;
        const double* row =
            b.luma.data() + static_cast<std::size_t>(y - kHalfPatch) * b.width + (x - kHalfPatch);
        for (int i = 0; i < kPatchSide; ++i, row += b.width) {
            const double* p = centred.data() + i * kPatchSide;
            for (int j = 0; j < kPatchSide; ++j)
                spq += p[j] * row[j];
        }
        return spq / std::sqrt(spp * sqq);
    }

    // The patch of `raster` centred on (x + dx, y + dy), bilinearly sampled, with its mean taken
    // out; returns its squared sum. At a whole pixel the samples are the pixels themselves.
    static double centredPatch(const PitchTrackingRaster& raster, int x, int y, double dx, double dy,
                               std::array<double, kPatchSize>& out) {
        const int ix = static_cast<int>(std::floor(dx)), iy = static_cast<int>(std::floor(dy));
        const double fx = dx - ix, fy = dy - iy;
        double sum = 0;
        for (int i = 0; i < kPatchSide; ++i) {
            const int yy = y - kHalfPatch + i + iy;
            for (int j = 0; j < kPatchSide; ++j) {
                const int xx = x - kHalfPatch + j + ix;
                double v = raster.at(xx, yy);
                if (fx != 0) v += (raster.at(xx + 1, yy) - v) * fx;
                if (fy != 0) {
                    double below = raster.at(xx, yy + 1);
                    if (fx != 0) below += (raster.at(xx + 1, yy + 1) - below) * fx;
                    v += (below - v) * fy;
                }
                out[i * kPatchSide + j] = v;
                sum += v;
            }
        }
        const double mean = sum / kPatchSize;
        double squares = 0;
        for (double& v : out) {
            v -= mean;
            squares += v * v;
        }
        return squares;
    }

    // The fraction of a pixel by which the match of the patch at (x, y) lies off the whole pixel
    // (bx, by): Lucas–Kanade steps on the template's gradients with the second patch's brightness
    // and contrast matched to the template's. Identical pictures give exactly zero. None when the offset
    // would leave the whole pixel's neighbourhood or the texture only fixes one direction.
    std::optional<QPointF> subpixel(const std::array<double, kPatchSize>& centred, double spp, int x, int y,
                                    int bx, int by) const {
        std::array<double, kPatchSize> gx{}, gy{};
        double hxx = 0, hxy = 0, hyy = 0;
        for (int i = 0; i < kPatchSide; ++i)
            for (int j = 0; j < kPatchSide; ++j) {
                const int u = x - kHalfPatch + j, v = y - kHalfPatch + i;
                const double ddx = (a.at(u + 1, v) - a.at(u - 1, v)) / 2;
                const double ddy = (a.at(u, v + 1) - a.at(u, v - 1)) / 2;
                gx[i * kPatchSide + j] = ddx;
                gy[i * kPatchSide + j] = ddy;
                hxx += ddx * ddx;
                hxy += ddx * ddy;
                hyy += ddy * ddy;
            }
        const double det = hxx * hyy - hxy * hxy;
        const double trace = hxx + hyy;
        const double smaller = (trace - std::sqrt(std::max(0.0, trace * trace - 4 * det))) / 2;
        if (!(smaller > kFlattestTexture * trace) || !(det > 0)) return std::nullopt;
        const double sigmaP = std::sqrt(spp);
        double dx = 0, dy = 0;
        std::array<double, kPatchSize> q{};
        for (int k = 0; k < kRefineIterations; ++k) {
            const double sqq = centredPatch(b, bx, by, dx, dy, q);
            if (!(sqq > kVarianceFloor)) return std::nullopt;
            const double gain = sigmaP / std::sqrt(sqq);
            double ex = 0, ey = 0;
            for (int n = 0; n < kPatchSize; ++n) {
                const double e = q[n] * gain - centred[n];
                ex += gx[n] * e;
                ey += gy[n] * e;
            }
            const double stepX = (hyy * ex - hxy * ey) / det;
            const double stepY = (hxx * ey - hxy * ex) / det;
            dx -= stepX;
            dy -= stepY;
            if (!(std::abs(dx) < 1) || !(std::abs(dy) < 1)) return std::nullopt;
            if (std::hypot(stepX, stepY) < kRefineConverged) break;
        }
        return QPointF(dx, dy);
    }
};

namespace {

// The frame as a raster of `maxWidth` sees it, written into `into` when that is free and of the
// right size: a run that builds a raster per frame then maps no fresh pages per frame.
QImage shrinkInto(const QImage& frame, int maxWidth, QImage& into) {
    if (frame.isNull() || frame.width() <= 0 || frame.height() <= 0 || maxWidth <= 0)
        throw RenderError(L10n::text("映像フレームを読み込めませんでした。"));
    const QSize size = PitchTrackingRaster::sizeFor(frame.size(), maxWidth);
    const int w = size.width(), h = size.height();
    QImage source = frame;
    if (source.format() != QImage::Format_ARGB32_Premultiplied && source.format() != QImage::Format_ARGB32 &&
        source.format() != QImage::Format_RGB32)
        source = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (source.width() == w && source.height() == h) return source;
    if (into.size() != QSize(w, h) || into.format() != source.format() || !into.isDetached())
        into = QImage(w, h, source.format());
    if (FiveThirdsShrink::fits(source.width(), source.height(), w, h)) {
        FiveThirdsShrink::shrink(source.constBits(), int(source.bytesPerLine()), source.width(),
                                 source.height(), into.bits(), int(into.bytesPerLine()));
        return into;
    }
    const cv::Mat bgra(source.height(), source.width(), CV_8UC4, const_cast<uchar*>(source.constBits()),
                       static_cast<std::size_t>(source.bytesPerLine()));
    cv::Mat scaled(h, w, CV_8UC4, into.bits(), static_cast<std::size_t>(into.bytesPerLine()));
    cv::resize(bgra, scaled, scaled.size(), 0, 0, cv::INTER_AREA);
    return into;
}

} // namespace

QSize PitchTrackingRaster::sizeFor(QSize frame, int maxWidth) {
    const int w = std::min(frame.width(), maxWidth);
    return {w, std::max(1, static_cast<int>(double(frame.height()) * w / frame.width()))};
}

QImage PitchTrackingRaster::shrunk(const QImage& frame, int maxWidth) {
    QImage result;
    return shrinkInto(frame, maxWidth, result);
}

PitchTrackingRaster::PitchTrackingRaster(const QImage& frame, int maxWidth)
    : PitchTrackingRaster(frame, maxWidth, PitchTrackingRaster()) {}

PitchTrackingRaster::PitchTrackingRaster(const QImage& frame, int maxWidth, PitchTrackingRaster&& spare)
    : luma(std::move(spare.luma)), grass(std::move(spare.grass)), sums_(std::move(spare.sums_)),
      squares_(std::move(spare.squares_)) {
    thread_local QImage scratch;
    QImage source = shrinkInto(frame, maxWidth, scratch);
    width = source.width();
    height = source.height();

    // Every value below is written before it is read: a spare raster of the same size costs
    // no clearing and no new memory.
    const auto count = static_cast<std::size_t>(width) * height;
    luma.resize(count);
    grass.resize(count);
    const int stride = width + 1;
    sums_.resize(static_cast<std::size_t>(stride) * (height + 1));
    squares_.resize(sums_.size());
    std::fill_n(sums_.begin(), stride, 0.0);
    std::fill_n(squares_.begin(), stride, 0.0);
    for (int y = 0; y < height; ++y) {
        const uchar* row = source.constScanLine(y);
        double* l = luma.data() + static_cast<std::size_t>(y) * width;
        std::uint8_t* g = grass.data() + static_cast<std::size_t>(y) * width;
        // Apart from the running sums below, so that the compiler can do several pixels at once.
        for (int x = 0; x < width; ++x) {
            // Memory order of a 32-bit Qt pixel on a little-endian machine: blue, green, red, alpha.
            const double b = row[4 * x], gr = row[4 * x + 1], r = row[4 * x + 2];
            l[x] = (0.25 * r + 0.6 * gr + 0.15 * b) / 255;
            g[x] = std::uint8_t((0.96 * r < gr) & (1.12 * b < gr) & (gr >= 29));
        }
        const double* sumsAbove = sums_.data() + static_cast<std::size_t>(y) * stride;
        const double* squaresAbove = squares_.data() + static_cast<std::size_t>(y) * stride;
        double* sumsHere = sums_.data() + static_cast<std::size_t>(y + 1) * stride;
        double* squaresHere = squares_.data() + static_cast<std::size_t>(y + 1) * stride;
        sumsHere[0] = 0;
        squaresHere[0] = 0;
        double rowSum = 0, rowSquares = 0;
        for (int x = 0; x < width; ++x) {
            rowSum += l[x];
            rowSquares += l[x] * l[x];
            sumsHere[x + 1] = sumsAbove[x + 1] + rowSum;
            squaresHere[x + 1] = squaresAbove[x + 1] + rowSquares;
        }
    }
}

std::vector<PitchTrackingRaster::FeaturePoint>
PitchTrackingRaster::featurePoints(const QRectF& region) const {
    std::vector<FeaturePoint> result;
    const QRectF area = region.normalized().intersected(kInsideBorder);
    if (area.isEmpty() || width <= 0 || height <= 0) return result;
    const double minX = area.x(), minY = area.y(), w = area.width(), h = area.height();
    const int W = width, H = height;
    for (int r = 0; r < kCellRows; ++r) {
        const int y0 = static_cast<int>((minY + h * r / kCellRows) * H);
        const int y1 = static_cast<int>((minY + h * (r + 1) / kCellRows) * H);
        for (int c = 0; c < kCellColumns; ++c) {
            const int x0 = static_cast<int>((minX + c * w / kCellColumns) * W);
            const int x1 = static_cast<int>((minX + (c + 1) * w / kCellColumns) * W);
            double best = kSmallestCorner;
            std::optional<FeaturePoint> chosen;
            for (int y = std::max(kFeatureMargin, y0); y < std::min(y1, H - kFeatureMargin);
                 y += kCandidateStep)
                for (int x = std::max(kFeatureMargin, x0); x < std::min(x1, W - kFeatureMargin);
                     x += kCandidateStep) {
                    double sxx = 0, sxy = 0, syy = 0;
                    int grassy = 0;
                    for (int dy = -4; dy <= 4; dy += 2)
                        for (int dx = -4; dx <= 4; dx += 2) {
                            const int u = x + dx, v = y + dy;
                            const double gx = at(u + 1, v) - at(u - 1, v);
                            const double gy = at(u, v + 1) - at(u, v - 1);
                            sxx += gx * gx;
                            sxy += gx * gy;
                            syy += gy * gy;
                            grassy += grass[static_cast<std::size_t>(v) * W + u];
                        }
                    if (grassy < kSmallestGrassCount) continue;
                    const double score =
                        (sxx + syy - std::sqrt(4 * sxy * sxy + (sxx - syy) * (sxx - syy))) / 2;
                    if (score > best) {
                        best = score;
                        chosen = FeaturePoint{x, y};
                    }
                }
            if (chosen) result.push_back(*chosen);
        }
    }
    return result;
}

std::optional<std::vector<PitchHomography::Match>> PitchTrackingRaster::matches(const PitchTrackingRaster& to,
                                                                                const QRectF& region,
                                                                                const RingTrackingJob* job,
                                                                                bool twoThreads) const {
    if (to.width != width || to.height != height) return std::nullopt;
    const PitchPatchSearch search{*this, to};
    const double W = width, H = height;
    struct Candidate {
        double score = 0;
        int x = 0, y = 0;
    };
    // The match of one feature point, if it has one.
    const auto matchPoint =
        [&](const FeaturePoint& f,
            std::array<double, kPatchSize>& centred) -> std::optional<PitchHomography::Match> {
        if (!search.inside(f.x, f.y)) return std::nullopt;
        const double spp = PitchPatchSearch::centredPatch(*this, f.x, f.y, 0, 0, centred);
        // A flat patch scores −1 everywhere, which never becomes a best position.
        if (!(spp > kVarianceFloor)) return std::nullopt;
        // The best coarse positions, best first; of equal scores the one met first in the scan
        // ranks higher, so the refinement always starts from the same place.
        std::array<Candidate, kRefined> coarse{};
        std::size_t kept = 0;
        for (int dy = -kCoarseReach; dy <= kCoarseReach; dy += kCoarseStep)
            for (int dx = -kCoarseReach; dx <= kCoarseReach; dx += kCoarseStep) {
                const int cx = f.x + dx, cy = f.y + dy;
                if (!search.inside(cx, cy)) continue;
                const Candidate c{search.score(centred, spp, cx, cy), cx, cy};
                std::size_t at = kept;
                while (at > 0 && c.score > coarse[at - 1].score)
                    --at;
                if (at == kRefined) continue;
                for (std::size_t k = std::min(kept, kRefined - 1); k > at; --k)
                    coarse[k] = coarse[k - 1];
                coarse[at] = c;
                kept = std::min(kept + 1, kRefined);
            }
        double best = -1;
        std::optional<std::pair<int, int>> position;
        for (std::size_t k = 0; k < kept; ++k)
            for (int ry = coarse[k].y - kRefineReach; ry <= coarse[k].y + kRefineReach; ++ry)
                for (int rx = coarse[k].x - kRefineReach; rx <= coarse[k].x + kRefineReach; ++rx) {
                    if (!search.inside(rx, ry)) continue;
                    const double s = search.score(centred, spp, rx, ry);
                    if (s > best) {
                        best = s;
                        position = {rx, ry};
                    }
                }
        if (!position || !(best >= kAcceptedScore)) return std::nullopt;
        // The whole-pixel position alone would round every step of a steady pan the same way,
        // and the track would drift by up to half a pixel per analysed frame.
        // A patch that cannot be placed to a fraction of a pixel lies on a pitch line or an edge
        // that slides along itself, or its peak is not where the whole pixels put it: its match
        // would pull the fit by pixels, so it is not recorded.
        const auto fraction = search.subpixel(centred, spp, f.x, f.y, position->first, position->second);
        if (!fraction) return std::nullopt;
        return PitchHomography::Match{
            {f.x / W, f.y / H},
            {(position->first + fraction->x()) / W, (position->second + fraction->y()) / H}};
    };
    // Every feature point is searched on its own. With two threads both take the next point not yet
    // taken, so neither waits while the other still has a share to do (a split in halves left one
    // idle whenever its half held the flatter or fewer searchable points). Kept in their slots and
    // joined in order, the matches are those of one pass.
    const std::vector<FeaturePoint> features = featurePoints(region);
    std::vector<std::optional<PitchHomography::Match>> found(features.size());
    std::atomic<std::size_t> nextPoint{0};
    std::atomic<bool> stopped{false};
    const auto work = [&] {
        std::array<double, kPatchSize> centred{};
        for (std::size_t i = nextPoint++; i < features.size() && !stopped; i = nextPoint++) {
            if (job && job->stopped()) {
                stopped = true;
                break;
            }
            found[i] = matchPoint(features[i], centred);
        }
    };
    std::exception_ptr helperError;
    std::optional<std::thread> helper;
    if (twoThreads && features.size() >= kSharedSearchPoints)
        helper.emplace([&] {
            try {
                work();
            } catch (...) {
                stopped = true;
                helperError = std::current_exception();
            }
        });
    try {
        work();
    } catch (...) {
        stopped = true;
        if (helper) helper->join();
        throw;
    }
    if (helper) helper->join();
    if (helperError) std::rethrow_exception(helperError);
    if (stopped) return std::nullopt;
    std::vector<PitchHomography::Match> result;
    result.reserve(features.size());
    for (const auto& m : found)
        if (m) result.push_back(*m);
    return result;
}

bool PitchTrackingRaster::turfOnly(Point at) const {
    const int x = static_cast<int>(std::lround(at.x * width)),
              y = static_cast<int>(std::lround(at.y * height));
    for (int v = y - kHalfPatch; v <= y + kHalfPatch; ++v)
        for (int u = x - kHalfPatch; u <= x + kHalfPatch; ++u)
            if (u < 0 || v < 0 || u >= width || v >= height ||
                !grass[static_cast<std::size_t>(v) * width + u])
                return false;
    return true;
}

double PitchTrackingRaster::matchThreshold() const {
    return std::max(kInlierPixels / std::min(width, height), kSmallestThreshold);
}

std::optional<PitchHomography> PitchTrackingRaster::transform(const PitchTrackingRaster& to,
                                                              const QRectF& region,
                                                              const RingTrackingJob* job,
                                                              bool twoThreads) const {
    const auto found = matches(to, region, job, twoThreads);
    if (!found) return std::nullopt;
    auto result = PitchHomography::robust(*found, matchThreshold());
    if (!result) return result;
    // The consensus admits matches up to 3.5 pixels off. Players running across the grass are
    // textured more strongly than the turf, win many cells, and move by about that much between
    // analysed frames: within the consensus they pull the fit by pixels, and chained over
    // hundreds of steps that carries the polygon off its place. Among the consensus, the
    // mapping that most matches follow to a fraction of a pixel is the ground's own; the final
    // fit keeps only those, refitted while enough of them remain.
    const double close = kCloseMatchPixels / std::min(width, height);
    std::vector<PitchHomography::Match> candidates, onTurf;
    for (const auto& m : *found)
        if (const auto p = result->apply(m.from);
            p && std::hypot(p->x - m.to.x, p->y - m.to.y) < matchThreshold()) {
            candidates.push_back(m);
            if (turfOnly(m.from)) onTurf.push_back(m);
        }
    // A patch that shows anything but grass may hold part of a player (a shirt, a sock, a line
    // under a foot): the turf alone is fixed to the pitch.
    if (onTurf.size() >= kFewestCloseMatches && PitchHomography::wellSpread(onTurf))
        candidates = std::move(onTurf);
    const auto tight = PitchHomography::consensus(candidates, close, kTightIterations);
    std::vector<PitchHomography::Match> agreeing;
    for (const std::size_t i : tight)
        agreeing.push_back(candidates[i]);
    for (int round = 0; round < kTighteningRounds; ++round) {
        if (agreeing.size() < kFewestCloseMatches || !PitchHomography::wellSpread(agreeing)) break;
        const auto refit = PitchHomography::fit(agreeing);
        if (!refit || !refit->plausible()) break;
        result = refit;
        agreeing.clear();
        for (const auto& m : candidates)
            if (const auto p = result->apply(m.from); p && std::hypot(p->x - m.to.x, p->y - m.to.y) < close)
                agreeing.push_back(m);
    }
    return result;
}

} // namespace zb
