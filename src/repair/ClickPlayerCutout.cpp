#include "repair/ClickPlayerCutout.h"

#include "ghost/PlayerMovement.h"
#include "ghost/PlayerSprites.h"
#include "model/Localization.h"
#include "platform/vision/PersonSegmenter.h"
#include "platform/vision/VisionImages.h"
#include "render/RenderError.h"
#include "render/RendererGeometry.h"
#include "repair/CutoutGround.h"
#include "repair/CutoutRepair.h"
#include "repair/CutoutSeparation.h"
#include "repair/CutoutWholeCheck.h"
#include "repair/StoredPng.h"

#include <QPainter>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace zb {
namespace {

// The least share of the crop a fall-back's region covers for it to be a person.
constexpr double kLeastPersonShare = 0.015;

[[noreturn]] void fail(std::string_view japanese) {
    throw RenderError(L10n::text(japanese));
}

QImage premultiplied(const QImage& image) {
    return image.format() == QImage::Format_ARGB32_Premultiplied
               ? image
               : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The pixel of `candidates` nearest to the seed; on a tie the first in row-major order.
std::size_t nearest(const std::vector<std::size_t>& candidates, int width, double seedX, double seedY) {
    std::size_t best = candidates.front();
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const std::size_t i : candidates) {
        const double d = std::hypot(double(i % width) - seedX, double(i / width) - seedY);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// Breadth-first growth from `start` over the pixels within `reach` columns and rows that
// `joins` accepts.
template <typename Joins>
std::vector<std::size_t> grow(std::size_t start, int width, int height, int reach, Joins joins) {
    std::vector<bool> visited(std::size_t(width) * height, false);
    std::vector<std::size_t> region;
    std::deque<std::size_t> queue{start};
    visited[start] = true;
    while (!queue.empty()) {
        const std::size_t i = queue.front();
        queue.pop_front();
        region.push_back(i);
        const int x = int(i % width);
        const int y = int(i / width);
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx) {
                const int nx = x + dx;
                const int ny = y + dy;
                if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                const std::size_t n = std::size_t(ny) * width + nx;
                if (visited[n] || !joins(nx, ny, n)) continue;
                visited[n] = true;
                queue.push_back(n);
            }
    }
    return region;
}

// The crop with every pixel of `region` scaled by its alpha (0…1) and everything else cleared.
QImage isolate(const QImage& crop, const std::vector<std::size_t>& region, const std::vector<double>& alpha) {
    QImage out(crop.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    const int width = crop.width();
    for (const std::size_t i : region) {
        const int x = int(i % width);
        const int y = int(i / width);
        const QRgb px = reinterpret_cast<const QRgb*>(crop.constScanLine(y))[x];
        const double a = alpha[i];
        reinterpret_cast<QRgb*>(out.scanLine(y))[x] =
            qRgba(int(qRed(px) * a), int(qGreen(px) * a), int(qBlue(px) * a), int(qAlpha(px) * a));
    }
    return out;
}

// Whether a region of `size` pixels is too small to be a person in a crop of w × h: the box around
// a chest click holds a player of 40 pixels or more, who covers some 5 % of it, while a strap, a
// scarf or a hand that stood out where his jacket matched the ground covers well under 1 %.
bool tooSmallForAPerson(std::size_t size, int w, int h) {
    return double(size) < kLeastPersonShare * w * h;
}

// How surely each pixel of `bgr` is not ground, 0…1 (CV_32F), by the crop's ground model: the
// one recognize starts from.
cv::Mat groundDifference(const cv::Mat& bgr, const ClickPlayerCutout::Ground& ground) {
    return cutout::GroundModel(bgr, ground.color, ground.tolerance,
                               cutout::GroundModel::likelyBody(bgr.size()))
        .difference(bgr);
}

// The crop's ground model as a person mask: 255 where a pixel surely is not ground.
QImage groundModelMask(const QImage& crop, const ClickPlayerCutout::Ground& ground) {
    const cv::Mat difference = groundDifference(vision::bgrImage(crop), ground);
    QImage mask(crop.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < mask.height(); ++y) {
        const float* in = difference.ptr<float>(y);
        auto* out = mask.scanLine(y);
        for (int x = 0; x < mask.width(); ++x)
            out[x] = std::uint8_t(std::lround(255 * in[x]));
    }
    return mask;
}

class RecognizeStrategy final : public ClickPlayerCutout::Strategy {
  public:
    CutoutMethod method() const override { return CutoutMethod::recognize; }
    QImage cut(const QImage& crop, Point seed, const ClickPlayerCutout::Ground& ground) const override {
        return ClickPlayerCutout::recognize(crop, seed, ground);
    }
};

class PersonMaskStrategy final : public ClickPlayerCutout::Strategy {
  public:
    CutoutMethod method() const override { return CutoutMethod::personMask; }
    QImage cut(const QImage& crop, Point seed, const ClickPlayerCutout::Ground& ground) const override {
        return ClickPlayerCutout::personMask(crop, seed, ground);
    }
};

class LocalContrastStrategy final : public ClickPlayerCutout::Strategy {
  public:
    CutoutMethod method() const override { return CutoutMethod::localContrast; }
    QImage cut(const QImage& crop, Point seed, const ClickPlayerCutout::Ground& ground) const override {
        return ClickPlayerCutout::localContrast(crop, seed, ground);
    }
};

// The contrast estimate's window around the click, in shares of the box: this far above and below
// it (the legs get more room than the head) and to either side.
constexpr double kWindowAbove = 0.27;
constexpr double kWindowBelow = 0.38;
constexpr double kWindowSide = 0.22;

// The cut-out box around a click: 60 × 100 canvas units, the click 30 from its left and 45 from
// its top (the chest, so the legs below get more room than the head above).
constexpr double kBoxWidth = 60;
constexpr double kBoxHeight = 100;
constexpr double kClickFromLeft = 30;
constexpr double kClickFromTop = 45;
// The box grows, by the expansion margin at a time, above or below where the player runs past
// it, up to this many times its first height: a player of 100 canvas units or more (a close-up,
// or a tall player near the camera) clicked on the chest has his feet below the box and his
// head above it, and a cut-out stopping at the box left them in the picture when he was erased
// or moved. Not sideways: what reaches the box's sides is mostly a neighbour, whom a wider box
// would only take in further.
constexpr double kMostGrowth = 2.5;

// `from` grown by the expansion margin at the ends (top, bottom) the player runs past, within `fit`.
QRectF grownBy(const QRectF& from, std::pair<bool, bool> ends, const QRectF& fit) {
    return QRectF(QPointF(from.left(), from.top() - (ends.first ? CutoutRepair::expandY : 0)),
                  QPointF(from.right(), from.bottom() + (ends.second ? CutoutRepair::expandY : 0)))
        .intersected(fit);
}
bool tooTall(const QRectF& box) {
    return box.height() > kMostGrowth * kBoxHeight;
}
// An end counts as run past when this many of its pixels are mostly player, within this share of
// the box's width of the click's column: the head and the feet of the clicked player are there,
// while what reaches an end further out is a neighbour's.
constexpr int kLeastEdgePixels = 2;
constexpr double kEndReach = 0.3;

// Whether the player reaches the top and the bottom row of `cut` about the click's column
// (`seedX`, normalised to the cut).
std::pair<bool, bool> reachedEnds(const QImage& cut, double seedX) {
    const int from = std::max(0, int(std::floor((seedX - kEndReach) * cut.width())));
    const int to = std::min(cut.width(), int(std::ceil((seedX + kEndReach) * cut.width())));
    const auto count = [&](int y) {
        int n = 0;
        const auto* row = reinterpret_cast<const QRgb*>(cut.constScanLine(y));
        for (int x = from; x < to; ++x)
            n += qAlpha(row[x]) > 127;
        return n;
    };
    if (cut.isNull()) return {false, false};
    return {count(0) >= kLeastEdgePixels, count(cut.height() - 1) >= kLeastEdgePixels};
}

// A cut-out runs straight across the player where his figure fills this share of the click's
// columns (`kEndReach` either side) on the last row it may reach: the box's top or bottom row, or
// for the contrast estimate the end of its window. A head or two legs reaching an end fill well
// under half of them; a torso or a shirt cut off there fills them all.
constexpr double kCutAcross = 0.5;

// Whether `cut` (made by `method` with the click at `seed`, normalised to it) holds a part of the
// player cut off straight across his body: erased or moved, the rest of him would stay in the
// picture as filmed.
bool cutAcross(const QImage& cut, CutoutMethod method, Point seed) {
    if (cut.isNull() || method == CutoutMethod::manual) return false;
    const int w = cut.width();
    const int h = cut.height();
    // The contrast estimate's window (ClickPlayerCutout::localContrast) ends above and below the
    // click inside the box; the other methods end at the box.
    const bool window = method == CutoutMethod::localContrast;
    const double sx = seed.x * w;
    const double sy = seed.y * h;
    const int firstRow = window ? std::max(0, int(std::floor(sy - kWindowAbove * h)) + 1) : 0;
    const int lastRow = window ? std::min(h - 1, int(std::ceil(sy + kWindowBelow * h)) - 1) : h - 1;
    const double reach = window ? kWindowSide : kEndReach;
    const int from = std::max(0, int(std::floor(sx - reach * w)));
    const int to = std::min(w, int(std::ceil(sx + reach * w)));
    if (to <= from || lastRow < firstRow) return false;
    const auto filled = [&](int y) {
        int n = 0;
        const auto* row = reinterpret_cast<const QRgb*>(cut.constScanLine(y));
        for (int x = from; x < to; ++x)
            n += qAlpha(row[x]) > 127;
        return double(n) / (to - from);
    };
    return filled(firstRow) >= kCutAcross || filled(lastRow) >= kCutAcross;
}

// The ground beside each row of `crop` (premultiplied ARGB32): the median colour, 0…1, of the
// side columns (the outer fifth on either side) over the row and two rows either side of it.
std::vector<std::array<double, 3>> rowGround(const QImage& crop) {
    const int w = crop.width();
    const int h = crop.height();
    const int left = w / 5;        // side columns: x < left
    const int right = (4 * w) / 5; // and x > right
    std::vector<std::array<double, 3>> grounds(static_cast<std::size_t>(h));
    std::array<std::vector<double>, 3> side;
    for (int y = 0; y < h; ++y) {
        for (auto& values : side)
            values.clear();
        for (int row = y - 2; row <= y + 2; ++row) {
            const auto* px = reinterpret_cast<const QRgb*>(crop.constScanLine(std::clamp(row, 0, h - 1)));
            for (int x = 0; x < w; ++x) {
                if (x >= left && x <= right) continue;
                side[0].push_back(qRed(px[x]) / 255.0);
                side[1].push_back(qGreen(px[x]) / 255.0);
                side[2].push_back(qBlue(px[x]) / 255.0);
            }
        }
        for (int k = 0; k < 3; ++k) {
            auto& values = side[k];
            if (values.empty()) continue;
            const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
            std::nth_element(values.begin(), middle, values.end());
            grounds[std::size_t(y)][k] = *middle;
        }
    }
    return grounds;
}

// The first and the last row of `cut` (-1 for none) holding the figure about the click's column
// (`seedX`, normalised): rows with some of its pixels mostly player, as `reachedEnds` counts them.
std::pair<int, int> figureRows(const QImage& cut, double seedX) {
    const int w = cut.width();
    const int h = cut.height();
    const int from = std::max(0, int(std::floor((seedX - kEndReach) * w)));
    const int to = std::min(w, int(std::ceil((seedX + kEndReach) * w)));
    int top = -1, bottom = -1;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(cut.constScanLine(y));
        int n = 0;
        for (int x = from; x < to; ++x)
            n += qAlpha(row[x]) > 127;
        if (n >= kLeastEdgePixels) {
            if (top < 0) top = y;
            bottom = y;
        }
    }
    return {top, bottom};
}

// How far (a share of the figure's height) what is not ground may run on below the figure it
// joins and still be what lies at his shoes (a shadow, litter, a painted line) rather than legs
// left out under a jacket that was cut out alone.
constexpr double kRunsOn = 0.15;
// How far (RGB, 0…1) a pixel's colour is from the ground beside its row for it surely not to be
// ground: where the contrast estimate takes a pixel for wholly the player.
constexpr double kUnlikeGround = 0.135;

// What is not ground, left out of a cut-out and joining it, that runs on out of the box at its
// top or at its bottom in the click's columns: over how many columns it meets the figure's rim,
// none when nothing runs out there; and over how many columns the figure spans.
struct LeftOut {
    int above = 0, below = 0;
    int figure = 0;
};

// What `cut` (of `source`, the click at `seedX`, normalised) leaves out at the ends of its box. Not
// ground is what is unlike the ground beside its row, as the contrast estimate tells them apart
// (the crop's ground model learns the legs themselves where they cross the box's bottom). His soft
// outline, a pixel or two around the figure, is neither: it stays out, and what lies across it
// joins him.
LeftOut leftOutAtEnds(const QImage& cut, const QImage& source, double seedX) {
    const QImage crop = premultiplied(source);
    if (cut.isNull() || cut.size() != crop.size()) return {};
    const int w = cut.width();
    const int h = cut.height();
    cv::Mat figure(h, w, CV_8UC1, cv::Scalar(0));
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(cut.constScanLine(y));
        for (int x = 0; x < w; ++x)
            figure.at<std::uint8_t>(y, x) = qAlpha(row[x]) > 127 ? 255 : 0;
    }
    cv::Mat outline, rim;
    cv::dilate(figure, outline, cv::getStructuringElement(cv::MORPH_RECT, {5, 5}));
    cv::dilate(figure, rim, cv::getStructuringElement(cv::MORPH_RECT, {7, 7}));
    const auto grounds = rowGround(crop);
    cv::Mat leftOut(h, w, CV_8UC1, cv::Scalar(0));
    for (int y = 0; y < h; ++y) {
        const auto* px = reinterpret_cast<const QRgb*>(crop.constScanLine(y));
        const std::array<double, 3>& g = grounds[std::size_t(y)];
        for (int x = 0; x < w; ++x)
            if (!outline.at<std::uint8_t>(y, x) &&
                std::hypot(qRed(px[x]) / 255.0 - g[0], qGreen(px[x]) / 255.0 - g[1],
                           qBlue(px[x]) / 255.0 - g[2]) > kUnlikeGround)
                leftOut.at<std::uint8_t>(y, x) = 255;
    }
    cv::Mat labels;
    const int count = cv::connectedComponents(leftOut, labels, 8, CV_32S);
    std::vector<bool> above(std::size_t(count), false), below(std::size_t(count), false);
    const int from = std::max(0, int(std::floor((seedX - kEndReach) * w)));
    const int to = std::min(w, int(std::ceil((seedX + kEndReach) * w)));
    for (int x = from; x < to; ++x) {
        above[std::size_t(labels.at<int>(0, x))] = true;
        below[std::size_t(labels.at<int>(h - 1, x))] = true;
    }
    LeftOut out;
    for (int x = 0; x < w; ++x) {
        bool meetsAbove = false, meetsBelow = false, isFigure = false;
        for (int y = 0; y < h; ++y) {
            isFigure = isFigure || figure.at<std::uint8_t>(y, x);
            const int k = labels.at<int>(y, x);
            if (!k || !rim.at<std::uint8_t>(y, x)) continue;
            meetsAbove = meetsAbove || above[std::size_t(k)];
            meetsBelow = meetsBelow || below[std::size_t(k)];
        }
        out.above += meetsAbove;
        out.below += meetsBelow;
        out.figure += isFigure;
    }
    return out;
}

// Whether what is not ground, left out of `cut` (of `source`) and joining it, runs on out of the
// box at its bottom (as `leftOutAtEnds` finds it) below a figure that ends above it by more than
// `kRunsOn` of his height: perhaps his legs under a jacket that was cut out alone.
bool leftOutBelow(const QImage& cut, const QImage& source, double seedX) {
    if (cut.isNull()) return false;
    const auto [top, bottom] = figureRows(cut, seedX);
    if (bottom < 0 || bottom + kRunsOn * (bottom - top + 1) >= cut.height() - 1) return false;
    return leftOutAtEnds(cut, source, seedX).below > 0;
}

// The least height of a figure, as a share of the first box's, for it to have outgrown that box.
constexpr double kOutgrown = 0.5;
// How far (crop pixels) short of the first box's end a figure may end and still be the one who
// ran past it: his outline's blur.
constexpr double kLostMargin = 1.5;

// Whether the cut-out of the grown box `grown` no longer reaches the end of the first box `first`
// that it grew past: the box grows only where the player ran past it, so a cut-out ending short
// of that end is another, smaller part of him (a close-up's shirt, the box wholly inside him).
bool lostWhatItGrewFor(const QImage& cut, const QRectF& grown, const QRectF& first, double seedX) {
    if (cut.isNull() || !(grown.height() > first.height())) return false;
    const int h = cut.height();
    const auto [top, bottom] = figureRows(cut, seedX);
    if (bottom < 0) return true;
    const double rows = h / grown.height(); // pixels per canvas unit
    const bool grewUp = first.top() - grown.top() > 0.5;
    const bool grewDown = grown.bottom() - first.bottom() > 0.5;
    // A figure the first box could have held whole with room to spare is not one who outgrew
    // it: something else (a neighbour, the picture's edge) reached the end, and he is all there.
    if ((bottom - top + 1) / rows < kOutgrown * first.height()) return false;
    // A box grown downward only was drawn there by something at his feet (a painted line, a
    // shadow) that the grown cut leaves out, rightly; one grown at both ends held a player who ran
    // past both.
    return (grewUp && top > (first.top() - grown.top()) * rows + kLostMargin) ||
           (grewUp && grewDown && bottom < (first.bottom() - grown.top()) * rows - kLostMargin);
}

// `cut` (of `crop`, the click at pixel `seed`) with only the figure under the click kept: the one
// the click's pixel joins, parted from a person touching him by his kit and his proportions. The
// soft edge around the figure stays with it.
QImage clickedFigureOnly(const QImage& cut, const QImage& crop, cv::Point seed) {
    if (cut.isNull() || cut.size() != crop.size()) return cut;
    const int w = cut.width();
    const int h = cut.height();
    cv::Mat figure(h, w, CV_8UC1, cv::Scalar(0));
    std::vector<std::size_t> opaque;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(cut.constScanLine(y));
        for (int x = 0; x < w; ++x)
            if (qAlpha(row[x]) > 127) {
                figure.at<std::uint8_t>(y, x) = 255;
                opaque.push_back(std::size_t(y) * w + x);
            }
    }
    if (opaque.empty()) return cut;
    const std::size_t start = nearest(opaque, w, seed.x, seed.y);
    const cv::Point from(int(start % w), int(start / w));
    const cv::Mat him = cutout::clickedFigure(vision::bgrImage(crop), figure, from);
    cv::Mat labels;
    cv::connectedComponents(him, labels, 8, CV_32S);
    const int own = labels.at<int>(from);
    if (own == 0) return cut;
    cv::Mat kept = labels == own;
    cv::dilate(kept, kept, cv::getStructuringElement(cv::MORPH_RECT, {5, 5}));
    QImage out = cut.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x)
            if (!kept.at<std::uint8_t>(y, x) ||
                (figure.at<std::uint8_t>(y, x) && !him.at<std::uint8_t>(y, x)))
                row[x] = 0;
    }
    return out;
}

// The least share of the figure's columns over which what is left out of him, running on out of
// the box, meets him at either end for the box to lie inside him: the shirt stripe a close-up's
// box holds runs on up and down over about its own width (two fifths of it at the least), while a
// line or a neighbour that joins a whole player's head or shoes meets him over a few columns (at
// most three tenths of a small player's width).
constexpr double kInsideHim = 1.0 / 3;

// Whether the box of `g` lies inside the player, `cut` of it only a part of him: what is not ground
// joining the cut runs on out of the box at its top and at its bottom over much of its width (a
// close-up's shirt stripe between the others, the box wholly inside his shirt), and the people
// detector finds nobody holding the click there: a person it finds is one the box was grown to
// hold, whatever stands out beside him.
bool insideHim(const Graphic& g, const QImage& frame, const ClickPlayerCutout::Cut& cut, double seedX) {
    if (cut.method == CutoutMethod::manual) return false;
    const LeftOut left = leftOutAtEnds(cut.image, PlayerMovement::sourceCrop(0, g, frame), seedX);
    if (std::min(left.above, left.below) < kInsideHim * left.figure || left.figure == 0) return false;
    const auto looked = std::make_shared<std::optional<ClickPlayerCutout::ClickedPerson>>();
    try {
        ClickPlayerCutout::lookInBox(g, frame, looked);
    } catch (const std::exception&) {
        // Nothing stands out under the click to look at: nobody found.
    }
    return !*looked || !(*looked)->found;
}

// Where `method` comes in the chain, the surest first; the manual cut-out after them all.
std::size_t chainPlace(const ClickPlayerCutout::Strategies& strategies, CutoutMethod method) {
    for (std::size_t i = 0; i < strategies.size(); ++i)
        if (strategies[i] && strategies[i]->method() == method) return i;
    return strategies.size();
}

// The chain up to and including `place`.
ClickPlayerCutout::Strategies upTo(const ClickPlayerCutout::Strategies& strategies, std::size_t place) {
    return {strategies.begin(), strategies.begin() + std::ptrdiff_t(std::min(place + 1, strategies.size()))};
}

// The click of `g` in pixels of its crop.
cv::Point seedPixel(const Graphic& g, const QImage& crop) {
    const QRectF box = PlayerMovement::sourceRect(g);
    return {int((g.playerSeed->x * Renderer::canvasWidth - box.left()) / box.width() * crop.width()),
            int((g.playerSeed->y * Renderer::canvasHeight - box.top()) / box.height() * crop.height())};
}

// `cut` of the box of `g` with only the figure its click joins kept.
ClickPlayerCutout::Cut clickedOnly(const Graphic& g, const QImage& frame, ClickPlayerCutout::Cut cut) {
    const QImage crop = PlayerMovement::sourceCrop(0, g, frame);
    cut.image = clickedFigureOnly(cut.image, crop, seedPixel(g, crop));
    return cut;
}

// `cut` with `before` (a cut-out of the same box, of any size) drawn in under it: the recut over
// a box the user grew keeps what the cut-out he saw held of the player.
QImage joined(const QImage& cut, const QImage& before) {
    if (cut.isNull() || before.isNull()) return cut;
    QImage under(cut.size(), QImage::Format_ARGB32_Premultiplied);
    under.fill(Qt::transparent);
    {
        QPainter p(&under);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(QRectF(0, 0, cut.width(), cut.height()), before);
    }
    QImage out = cut.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        const auto* old = reinterpret_cast<const QRgb*>(under.constScanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if (qAlpha(old[x]) > qAlpha(row[x])) row[x] = old[x];
    }
    return out;
}

// Whether the player is within the box grown by `growToHisEnds`: not when a grown box lost him
// while the cut-out still ran past an end of the last one.
using Whole = bool;

// `g` and its cut-out `cut` with the box grown, by the expansion margin at a time, above or below
// where the player runs past it, within `fit` and up to `mostHeight` canvas units. Each cut keeps
// only the figure the click joins, so that a neighbour reaching an end draws nothing there.
Whole growToHisEnds(Graphic& g, ClickPlayerCutout::Cut& cut, const QImage& frame, const QRectF& fit,
                    double mostHeight, const ClickPlayerCutout::Strategies& strategies) {
    Whole whole = true;
    const double clickX = g.playerSeed->x * Renderer::canvasWidth;
    // A manual cut-out is the whole box: nothing to grow to.
    for (QRectF grown = PlayerMovement::sourceRect(g); cut.method != CutoutMethod::manual;) {
        const auto [top, bottom] = reachedEnds(cut.image, (clickX - grown.left()) / grown.width());
        const QRectF next = grownBy(grown, {top, bottom}, fit);
        if (next == grown || next.height() > mostHeight) break;
        Graphic larger = CutoutRepair::reboxed(g, next);
        // A grown box that loses the player (a later strategy, or none) keeps the first; one
        // that a surer strategy cuts takes it: the first box cut him off at the knees, too short
        // for the person he is, and left him to the fall-back. So the grown box is shown only the
        // strategies up to the one that cut the box before: what a later one would give is
        // never taken, and a fall-back costs as much as a careful cut.
        const std::size_t place = chainPlace(strategies, cut.method);
        ClickPlayerCutout::Cut again = ClickPlayerCutout::cutInBox(larger, frame, upTo(strategies, place));
        if (chainPlace(strategies, again.method) > place) {
            whole = !(top || bottom);
            break;
        }
        again = clickedOnly(larger, frame, std::move(again));
        g = std::move(larger);
        cut = std::move(again);
        grown = next;
    }
    return whole;
}

// The cut-out of the box of `g`, a material whose box was just grown around the cut-out it
// carries, with `g` grown on as the player needs; none where no strategy finds him. The grown box
// takes in more of what stands around him: the cut grows toward the clicked player, and a person
// behind or beside him stays out. Where he still runs past its top or its bottom, it grows on
// there until his head and his feet are in. What the smaller box held of him stays: a grown box
// only adds to the cut-out.
std::optional<ClickPlayerCutout::Cut> recutGrown(Graphic& g, const QImage& frame,
                                                 const ClickPlayerCutout::Strategies& strategies,
                                                 Whole* whole = nullptr) {
    ClickPlayerCutout::Cut cut = ClickPlayerCutout::cutInBox(g, frame, strategies);
    if (cut.method == CutoutMethod::manual) return std::nullopt;
    if (const auto before = g.playerCutoutPNG ? StoredPng::decode(*g.playerCutoutPNG) : std::nullopt)
        cut.image = joined(cut.image, *before);
    cut = clickedOnly(g, frame, std::move(cut));
    const Whole grown = growToHisEnds(g, cut, frame, Renderer::fit(frame, Renderer::canvasRect),
                                      PlayerMovement::sourceRect(g).height() + kBoxHeight, strategies);
    if (whole) *whole = grown;
    return cut;
}

// How far (a share of his height) the person found under a click must run past a box's end, or
// end inside it, for a cut of the box to surely reach that end or not: the detector's box may
// hold a little ground at his head and feet, or miss a shoe.
constexpr double kSurelyPast = 0.08;

// The person found under the click in canvas units; none where nobody holding the click was found.
std::optional<QRectF> foundOnCanvas(const std::optional<ClickPlayerCutout::ClickedPerson>& looked,
                                    const QImage& frame, const QRectF& fit, const QPointF& click) {
    if (!looked || !looked->found) return std::nullopt;
    const double sx = fit.width() / frame.width(), sy = fit.height() / frame.height();
    const QRectF person(fit.left() + looked->found->left() * sx, fit.top() + looked->found->top() * sy,
                        looked->found->width() * sx, looked->found->height() * sy);
    if (!person.contains(click)) return std::nullopt;
    return person;
}

// Whether a cut of `box` (canvas units) surely reaches its top and its bottom, by where the person
// found under the click stands; none unless both ends are sure and one of them is reached (a box
// the player ends inside of is the last: it is cut). An end where the person may be taller than
// found is surely reached only past where he was found; one where `unreached` (the last cut's,
// where the box has not grown since) did not reach stays unreached.
std::optional<std::pair<bool, bool>> sureEnds(const std::optional<ClickPlayerCutout::ClickedPerson>& looked,
                                              const QImage& frame, const QRectF& fit, const QRectF& box,
                                              const QPointF& click, std::pair<bool, bool> unreached = {}) {
    if (!looked || looked->mayBeShorter()) return std::nullopt;
    const auto found = foundOnCanvas(looked, frame, fit, click);
    if (!found) return std::nullopt;
    const QRectF& person = *found;
    const double margin = kSurelyPast * person.height();
    const auto sure = [&](bool kept, double past, double inside) -> std::optional<bool> {
        if (kept) return false;
        if (past > margin) return true;
        if (inside > margin && !looked->mayBeTaller()) return false;
        return std::nullopt;
    };
    const auto top = sure(unreached.first, box.top() - person.top(), person.top() - box.top());
    const auto bottom =
        sure(unreached.second, person.bottom() - box.bottom(), box.bottom() - person.bottom());
    if (!top || !bottom || !(*top || *bottom)) return std::nullopt;
    return std::pair{*top, *bottom};
}

// The look over the tallest box is told the player is the height the first look found him at (its
// most) over this: a told height is looked for from three quarters of it to 1.3 times, so from
// the height found to 1.7 times it, the few levels a person taller than the first box may need.
constexpr double kTallerThanFound = 0.75;

// The box of `g` grown by the expansion margin at a time at the ends the person found under the
// click runs past, until his box ends inside it, within `fit` and no taller than the growth may
// reach; none unless the look under the box found him as tall as it looks for (he may be taller
// than it sees) and a look over the tallest box the growth may reach finds him whole (`clicked`
// then holds that look).
std::optional<QRectF>
heldBox(const Graphic& g, const QImage& frame, const QRectF& fit, const QPointF& click,
        const std::shared_ptr<std::optional<ClickPlayerCutout::ClickedPerson>>& clicked) {
    if (!*clicked || !(*clicked)->found || !(*clicked)->mayBeTaller()) return std::nullopt;
    const QRectF box = PlayerMovement::sourceRect(g);
    const double room = (kMostGrowth * kBoxHeight - box.height()) / 2;
    const QRectF tallest = box.adjusted(0, -room, 0, room).intersected(fit);
    const auto under = *clicked;
    const auto held = [&]() -> std::optional<QRectF> {
        try {
            ClickPlayerCutout::lookInBox(CutoutRepair::reboxed(g, tallest), frame, clicked,
                                         under->found->height() / kTallerThanFound);
        } catch (const std::exception&) {
            return std::nullopt;
        }
        const auto person = foundOnCanvas(*clicked, frame, fit, click);
        if (!person || (*clicked)->mayBeShorter() || (*clicked)->mayBeTaller()) return std::nullopt;
        // At the ends he runs past, until his box ends inside, as a cut of each box would grow it.
        for (QRectF at = box;;) {
            const QRectF next = grownBy(at, {person->top() < at.top(), person->bottom() > at.bottom()}, fit);
            if (next == at || tooTall(next)) return at == box ? std::nullopt : std::optional(at);
            at = next;
        }
    }();
    // Without it the first box is cut with what the look under it found.
    if (!held) *clicked = under;
    return held;
}

// The box `g` grown to the clicked player's head and feet, with its cut-out. The box grows by the
// expansion margin at a time, at the ends a cut of it reaches; a box that the person found under
// the click (recognize's detector) surely runs past at the ends it grows at, and surely ends
// inside of at the others, would grow as the box before it did and is passed over without a cut.
// `passOver` false cuts every box, as does a growth that lost the player past a box passed over.
std::pair<Graphic, ClickPlayerCutout::Cut> grownCut(const Graphic& first, const QImage& frame,
                                                    const QRectF& fit, const QPointF& click,
                                                    const ClickPlayerCutout::Strategies& strategies,
                                                    bool passOver = true, bool holdAtOnce = true) {
    using namespace ClickPlayerCutout;
    const QRectF box = PlayerMovement::sourceRect(first);
    // What the detector found under the click, for every box of it.
    const auto clicked = std::make_shared<std::optional<ClickedPerson>>();
    const bool looks = passOver && chainPlace(strategies, CutoutMethod::recognize) == 0;
    Graphic g = first;
    QRectF grown = box;
    // The cut of `g`; none while its box is passed over.
    std::optional<Cut> cut;
    bool passed = false;
    // Whether the box grew at once to hold the person found; where that loses him, the growth
    // runs again from the first box, cut by cut.
    bool held = false;
    const auto fromFirst = [&] { return grownCut(first, frame, fit, click, strategies, held, false); };
    std::pair<bool, bool> ends{false, false};
    if (looks) {
        try {
            lookInBox(g, frame, clicked);
        } catch (const std::exception&) {
            // Nothing found to look at: the box is cut, and the chain answers.
        }
        if (const auto sure = sureEnds(*clicked, frame, fit, grown, click)) {
            ends = *sure;
            passed = true;
        } else if (const auto holding = holdAtOnce ? heldBox(g, frame, fit, click, clicked) : std::nullopt) {
            // Found as tall as the first look looks for, he is looked for again over the tallest
            // box the growth may reach, and the box grows at once to hold his head and feet
            // where that look finds them: the boxes between are passed over.
            g = CutoutRepair::reboxed(g, *holding);
            grown = *holding;
            passed = held = true;
            // Only a recognised cut is kept of it, as of a box passed over.
            cut = cutInBox(g, frame, Strategies(strategies.begin(), strategies.begin() + 1), clicked);
            if (cut->method != CutoutMethod::recognize) return fromFirst();
        }
    }
    if (!cut && !passed) cut = cutInBox(g, frame, strategies, clicked);
    // A manual cut-out is the whole box: nothing to grow to.
    while (!cut || cut->method != CutoutMethod::manual) {
        if (cut) ends = reachedEnds(cut->image, (click.x() - grown.left()) / grown.width());
        const QRectF next = grownBy(grown, ends, fit);
        if (next == grown || tooTall(next)) break;
        Graphic larger = CutoutRepair::reboxed(g, next);
        if (looks && (!cut || cut->method == CutoutMethod::recognize))
            if (const auto sure = sureEnds(*clicked, frame, fit, next, click, {!ends.first, !ends.second});
                sure && *sure == ends) {
                g = std::move(larger);
                grown = next;
                cut.reset();
                passed = true;
                continue;
            }
        // A grown box that loses the player (a later strategy, or none) keeps the first; one
        // that a surer strategy cuts takes it: the first box cut him off at the knees, too short
        // for the person he is, and left him to the fall-back. So the grown box is shown only the
        // strategies up to the one that cut the box before: what a later one would give is
        // never taken, and a fall-back costs as much as a careful cut.
        const std::size_t place = cut ? chainPlace(strategies, cut->method) : 0;
        Cut again = cutInBox(larger, frame, upTo(strategies, place), clicked);
        if (chainPlace(strategies, again.method) > place) {
            if (passed) return fromFirst();
            break;
        }
        g = std::move(larger);
        cut = std::move(again);
        grown = next;
    }
    if (!cut) {
        // The growth ended on a box passed over: it is cut now.
        Cut last = cutInBox(g, frame, Strategies(strategies.begin(), strategies.begin() + 1), clicked);
        if (last.method != CutoutMethod::recognize) return fromFirst();
        cut = std::move(last);
    }
    if (held && lostWhatItGrewFor(cut->image, grown, box, (click.x() - grown.left()) / grown.width()))
        return fromFirst();
    return {g, *std::move(cut)};
}

// Whether the figure of `cut` runs out of its box at the left and at the right side: this many
// pixels of its first or last column mostly player. An arm swung out or held away from him reaches
// past the 60 units of the first box once a player is wider than that (one near the camera).
std::pair<bool, bool> reachedSides(const QImage& cut) {
    const auto count = [&](int x) {
        int n = 0;
        for (int y = 0; y < cut.height(); ++y)
            n += qAlpha(reinterpret_cast<const QRgb*>(cut.constScanLine(y))[x]) > 127;
        return n;
    };
    if (cut.isNull()) return {false, false};
    return {count(0) >= kLeastEdgePixels, count(cut.width() - 1) >= kLeastEdgePixels};
}

// The narrowest a forearm comes out of the box's side, as a share of the figure's height.
constexpr double kLimbWidth = 0.035;

// How far beyond a part carried past a box's border its colour is looked for (pixels), how close
// on every channel (8-bit levels) to its median colour, and the share of what lies there that
// has it for the part to be ground running on rather than a limb of his, which ends.
constexpr int kRunsOnReach = 3;
constexpr int kRunsOnLevels = 28;
constexpr double kRunsOnShare = 0.15;

// The median colour of `image` (8-bit, three channels) under `part`, which holds a pixel at least.
cv::Vec3d medianUnder(const cv::Mat& image, const cv::Mat& part) {
    std::vector<cv::Vec3s> colours;
    for (int y = 0; y < part.rows; ++y)
        for (int x = 0; x < part.cols; ++x)
            if (part.at<std::uint8_t>(y, x)) colours.emplace_back(image.at<cv::Vec3b>(y, x));
    return cutout::medianColour(colours);
}

// Whether `part` (of the figure `figure` on `bgr`, outside `at`) is a strip of ground that runs on
// beyond where the cut ended it: the ground just around it outside `at` has its colour.
bool runsOn(const cv::Mat& bgr, const cv::Mat& part, const cv::Mat& figure, const QRect& at) {
    const cv::Vec3d median = medianUnder(bgr, part);
    cv::Mat around;
    cv::dilate(part, around,
               cv::getStructuringElement(cv::MORPH_ELLIPSE, {2 * kRunsOnReach + 1, 2 * kRunsOnReach + 1}));
    int seen = 0, alike = 0;
    for (int y = 0; y < part.rows; ++y)
        for (int x = 0; x < part.cols; ++x) {
            if (!around.at<std::uint8_t>(y, x) || figure.at<std::uint8_t>(y, x) || at.contains(x, y))
                continue;
            ++seen;
            const cv::Vec3b c = bgr.at<cv::Vec3b>(y, x);
            alike += std::abs(c[0] - median[0]) <= kRunsOnLevels &&
                     std::abs(c[1] - median[1]) <= kRunsOnLevels &&
                     std::abs(c[2] - median[2]) <= kRunsOnLevels;
        }
    return seen > 0 && alike >= kRunsOnShare * seen;
}

// The cut-out of a box `outer` (of `crop`, the frame's pixels under that box) with `inner`, the
// cut-out of a smaller box lying at `at` (pixels of `outer`), drawn in there as it was, and outside
// `at` only what of `outer`'s figure carries on a part of `inner`'s across its border: the parts of
// `outer`'s figure outside it that touch it where `inner`'s figure meets its edge, as wide as a limb of
// his somewhere (`limb` pixels: the blurred edge of a kerb or a verge crossing behind him runs on past
// the border as a line a pixel or two thick) and not ground running on past where the cut ended them
// (a shadowed strip of tarmac behind his elbow). `rimmed`: inside `at` too, where `outer` holds more
// of a pixel on the inner figure or just around it, that. None where `inner` does not fit at `at`,
// and, not `rimmed`, where nothing of `outer`'s figure carries on past the border.
std::optional<QImage> carriedPast(const QImage& inner, const QRect& at, const QImage& outer,
                                  const QImage& crop, int limb, bool rimmed) {
    const int w = outer.width(), h = outer.height();
    if (inner.isNull() || outer.isNull() || inner.size() != at.size() || !outer.rect().contains(at) ||
        crop.size() != outer.size())
        return std::nullopt;
    const auto opaque = [](const QImage& image, int x, int y) {
        return qAlpha(reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]) > 127;
    };
    // The figure outside `at`, and where it may meet the inner figure's edge.
    cv::Mat added(h, w, CV_8UC1, cv::Scalar(0)), meets(h, w, CV_8UC1, cv::Scalar(0));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!at.contains(x, y) && opaque(outer, x, y)) added.at<std::uint8_t>(y, x) = 255;
    const auto meet = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < w && y < h) meets.at<std::uint8_t>(y, x) = 255;
    };
    // Its edge's two outer rows and columns: the edge of a cut-out drawn into a larger raster is
    // blended with the transparent margin.
    for (int y = 0; y < at.height(); ++y)
        for (int x = 0; x < at.width(); ++x) {
            if ((x > 1 && y > 1 && x < at.width() - 2 && y < at.height() - 2) || !opaque(inner, x, y))
                continue;
            for (int d = -1; d <= 1; ++d) {
                if (x <= 1) meet(at.left() - 1, at.top() + y + d);
                if (x >= at.width() - 2) meet(at.right() + 1, at.top() + y + d);
                if (y <= 1) meet(at.left() + x + d, at.top() - 1);
                if (y >= at.height() - 2) meet(at.left() + x + d, at.bottom() + 1);
            }
        }
    cv::Mat labels, limbs;
    const int count = cv::connectedComponents(added, labels, 8, CV_32S);
    cv::morphologyEx(added, limbs, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_ELLIPSE, {limb, limb}));
    std::vector<bool> joins(std::size_t(count), false), wideEnough(std::size_t(count), false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (const auto l = std::size_t(labels.at<int>(y, x)); l > 0) {
                joins[l] = joins[l] || meets.at<std::uint8_t>(y, x);
                wideEnough[l] = wideEnough[l] || limbs.at<std::uint8_t>(y, x);
            }
    const cv::Mat bgr = vision::bgrImage(premultiplied(crop));
    cv::Mat kept(h, w, CV_8UC1, cv::Scalar(0));
    for (int l = 1; l < count; ++l) {
        if (!joins[std::size_t(l)] || !wideEnough[std::size_t(l)]) continue;
        const cv::Mat part = labels == l;
        if (runsOn(bgr, part, added, at)) continue;
        kept.setTo(255, part);
    }
    if (!rimmed && cv::countNonZero(kept) == 0) return std::nullopt;
    // With the soft edge around it; and the inner figure's own soft edge, which a cut-out drawn
    // into a larger raster blurs.
    cv::dilate(kept, kept, cv::getStructuringElement(cv::MORPH_RECT, {5, 5}));
    if (rimmed) {
        cv::Mat rim(h, w, CV_8UC1, cv::Scalar(0));
        for (int y = 0; y < at.height(); ++y)
            for (int x = 0; x < at.width(); ++x)
                if (opaque(inner, x, y)) rim.at<std::uint8_t>(at.top() + y, at.left() + x) = 255;
        cv::dilate(rim, rim, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
        kept |= rim;
    }
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        const auto* in = reinterpret_cast<const QRgb*>(outer.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb was =
                at.contains(x, y)
                    ? reinterpret_cast<const QRgb*>(inner.constScanLine(y - at.top()))[x - at.left()]
                    : 0;
            o[x] = kept.at<std::uint8_t>(y, x) && qAlpha(in[x]) > qAlpha(was) ? in[x] : was;
        }
    }
    return out;
}

// A part at a side of the narrower box is a thing beside him, not his, where fewer than this share
// of the rest of his figure have a colour within kHisCloth (8-bit Lab) of its median: the colours of
// a traffic cone are nowhere else on him, while his arm has his sleeve's.
constexpr double kHisColourShare = 0.05;
constexpr double kHisCloth = 40;

// `inner` (the cut-out of a narrower box lying at `at` in `outer`, the cut-out of the box widened at
// the sides `sides` it reached) without what it holds at those sides that `outer` leaves out: a thing
// beside him that the narrower box cut in half (a traffic cone he holds up at his head), which the
// wider cut, seeing it whole, tells from him. What `outer` holds there stays, and so does what of
// `inner` does not reach the side.
std::optional<QImage> withoutHalvedAtSides(const QImage& inner, const QImage& crop, const QImage& outer,
                                           const QRect& at, std::pair<bool, bool> sides) {
    if (inner.isNull() || outer.isNull() || inner.size() != at.size() || !outer.rect().contains(at) ||
        crop.size() != inner.size())
        return std::nullopt;
    const int w = inner.width(), h = inner.height();
    // His figure in the narrower box, and what of it the wider cut leaves out.
    cv::Mat figure(h, w, CV_8UC1, cv::Scalar(0)), lost(h, w, CV_8UC1, cv::Scalar(0));
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(inner.constScanLine(y));
        const auto* out = reinterpret_cast<const QRgb*>(outer.constScanLine(at.top() + y)) + at.left();
        for (int x = 0; x < w; ++x)
            if (qAlpha(in[x]) > 127) {
                figure.at<std::uint8_t>(y, x) = 255;
                if (qAlpha(out[x]) <= 127) lost.at<std::uint8_t>(y, x) = 255;
            }
    }
    cv::Mat labels;
    const int count = cv::connectedComponents(lost, labels, 8, CV_32S);
    std::vector<bool> atSide(std::size_t(count), false);
    for (int y = 0; y < h; ++y) {
        if (sides.first) atSide[std::size_t(labels.at<int>(y, 0))] = true;
        if (sides.second) atSide[std::size_t(labels.at<int>(y, w - 1))] = true;
    }
    // A part reaching the box's top or bottom is what the box grew for, and stays with it.
    for (int x = 0; x < w; ++x) {
        atSide[std::size_t(labels.at<int>(0, x))] = false;
        atSide[std::size_t(labels.at<int>(h - 1, x))] = false;
    }
    atSide[0] = false;
    if (std::none_of(atSide.begin(), atSide.end(), [](bool b) { return b; })) return std::nullopt;
    // Only a part of colours the rest of him hardly has: a part of him the wider cut lost (his arm
    // beside a neighbour it took in and parted from him) has his sleeve's colours.
    cv::Mat lab;
    cv::cvtColor(vision::bgrImage(premultiplied(crop)), lab, cv::COLOR_BGR2Lab);
    cv::Mat gone(h, w, CV_8UC1, cv::Scalar(0));
    for (int l = 1; l < count; ++l) {
        if (!atSide[std::size_t(l)]) continue;
        const cv::Mat part = labels == l;
        const cv::Vec3d median = medianUnder(lab, part);
        int rest = 0, alike = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (figure.at<std::uint8_t>(y, x) && !part.at<std::uint8_t>(y, x)) {
                    ++rest;
                    alike += cv::norm(cv::Vec3d(lab.at<cv::Vec3b>(y, x)) - median) <= kHisCloth;
                }
        if (alike < kHisColourShare * rest) gone.setTo(255, part);
    }
    if (cv::countNonZero(gone) == 0) return std::nullopt;
    // With the soft edge around it, where `outer` holds nothing either.
    cv::dilate(gone, gone, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
    QImage kept = inner.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(kept.scanLine(y));
        const auto* out = reinterpret_cast<const QRgb*>(outer.constScanLine(at.top() + y)) + at.left();
        for (int x = 0; x < w; ++x)
            if (gone.at<std::uint8_t>(y, x) && qAlpha(out[x]) <= 127) row[x] = 0;
    }
    return kept;
}

// The least width of a limb carried past a box's border, in pixels, for a figure of `cut` about the
// click's column `seedX` (normalised).
int limbOf(const QImage& cut, double seedX) {
    const auto [top, bottom] = figureRows(cut, seedX);
    return std::max(3, int(std::lround(kLimbWidth * (bottom - top + 1))) | 1);
}

// `g` and its cut-out `cut` with the box widened once by the expansion margin at the sides the
// figure runs out of, within `fit`, where the same strategy cuts the wider box: the wider box's
// cut-out adds what of the figure carries on past those sides (his arm), and inside the narrower box
// the cut-out stays as it was (a wider box's ground is learnt from another border, and a
// neighbour's part it takes in is none of his) but for a thing beside him it cut in half at a side
// (withoutHalvedAtSides). Where that thing was taken off, the box and cut-out as they would be with
// it are given too: taking it off may leave the box grown for nothing.
using WithHalved = std::optional<std::pair<Graphic, ClickPlayerCutout::Cut>>;
WithHalved widenToHisSides(Graphic& g, ClickPlayerCutout::Cut& cut, const QImage& frame, const QRectF& fit,
                           double clickX, const ClickPlayerCutout::Strategies& strategies) {
    if (cut.method == CutoutMethod::manual) return std::nullopt;
    const auto [left, right] = reachedSides(cut.image);
    const QRectF box = PlayerMovement::sourceRect(g);
    const QRectF wider =
        box.adjusted(left ? -CutoutRepair::expandX : 0, 0, right ? CutoutRepair::expandX : 0, 0)
            .intersected(fit);
    if (wider == box) return std::nullopt;
    Graphic larger = CutoutRepair::reboxed(g, wider);
    const std::size_t place = chainPlace(strategies, cut.method);
    ClickPlayerCutout::Cut again = ClickPlayerCutout::cutInBox(larger, frame, upTo(strategies, place));
    if (again.method != cut.method) return std::nullopt;
    again = clickedOnly(larger, frame, std::move(again));
    const QRect at = PlayerMovement::sourcePixels(g, frame).translated(
        -PlayerMovement::sourcePixels(larger, frame).topLeft());
    const QImage widerCrop = PlayerMovement::sourceCrop(0, larger, frame);
    const int limb = limbOf(cut.image, (clickX - box.left()) / box.width());
    // The narrower box's cut-out with what of him the wider one carries on past its sides; the
    // narrower box and its patch stay where nothing of him lies past them.
    const auto widened = [&](Graphic& g, ClickPlayerCutout::Cut& cut) {
        if (auto image = carriedPast(cut.image, at, again.image, widerCrop, limb, false)) {
            g = larger;
            cut.image = *std::move(image);
        }
    };
    WithHalved withHalved;
    if (auto trimmed = withoutHalvedAtSides(cut.image, PlayerMovement::sourceCrop(0, g, frame), again.image,
                                            at, {left, right})) {
        withHalved.emplace(g, cut);
        widened(withHalved->first, withHalved->second);
        cut.image = *std::move(trimmed);
    }
    widened(g, cut);
    return withHalved;
}

// The cut-out `cut` of the box of `g`, grown from `expanded` (a material just widened by "Expand
// area", its stored cut-out the old one widened), with the old box's cut-out kept as it was inside
// the old box and only what carries on his figure past it added: the cut of a larger box learns
// its ground from another border and may take in a stretch of grass or the person beside him, and
// the old cut-out is what the user saw of him. `oldBox`: the box before the widening; `cut` as it is
// where the old cut-out is not known.
QImage grownOnly(const Graphic& expanded, const QRectF& oldBox, const Graphic& g, const QImage& cut,
                 const QImage& frame) {
    const auto before =
        expanded.playerCutoutPNG ? StoredPng::decode(*expanded.playerCutoutPNG) : std::nullopt;
    if (!before || before->isNull()) return cut;
    const QRectF old = oldBox.intersected(PlayerMovement::sourceRect(expanded));
    if (!(old.width() > 0) || !(old.height() > 0)) return cut;
    const QRect widenedPixels = PlayerMovement::sourcePixels(expanded, frame);
    const QRect oldPixels = PlayerMovement::sourcePixels(CutoutRepair::reboxed(expanded, old), frame);
    const QRect pixels = PlayerMovement::sourcePixels(g, frame);
    if (widenedPixels.isEmpty() || oldPixels.isEmpty() || !widenedPixels.contains(oldPixels)) return cut;
    const QImage inner = before->scaled(widenedPixels.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .copy(oldPixels.translated(-widenedPixels.topLeft()))
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double seedX = (expanded.playerSeed->x * Renderer::canvasWidth - old.left()) / old.width();
    const auto kept = carriedPast(inner, oldPixels.translated(-pixels.topLeft()), cut,
                                  PlayerMovement::sourceCrop(0, g, frame), limbOf(inner, seedX), true);
    return kept ? *kept : cut;
}

} // namespace

const ClickPlayerCutout::Strategies& ClickPlayerCutout::standardStrategies() {
    static const Strategies strategies{std::make_shared<RecognizeStrategy>(),
                                       std::make_shared<PersonMaskStrategy>(),
                                       std::make_shared<LocalContrastStrategy>()};
    return strategies;
}

ClickPlayerCutout::Cut ClickPlayerCutout::firstCut(const QImage& crop, Point seed, const Ground& ground,
                                                   const Strategies& strategies) {
    for (const auto& strategy : strategies) {
        if (!strategy) continue;
        try {
            QImage image = strategy->cut(crop, seed, ground);
            if (!image.isNull()) return {std::move(image), strategy->method()};
        } catch (const std::exception&) {
            // The next strategy tries; only the last resort below cannot fail.
        }
    }
    return {crop.convertToFormat(QImage::Format_ARGB32_Premultiplied), CutoutMethod::manual};
}

namespace {

// The crop of the material's box on `frame`, its click normalised to the crop, and what the
// strategies know of the ground there.
struct BoxCrop {
    QImage crop;
    Point seed;
    ClickPlayerCutout::Ground ground;
};

BoxCrop boxCrop(const Graphic& g, const QImage& frame,
                std::shared_ptr<std::optional<ClickPlayerCutout::ClickedPerson>> clicked,
                double bodyHeight = 0) {
    const QRectF box = PlayerMovement::sourceRect(g);
    const QPointF click(g.playerSeed->x * Renderer::canvasWidth, g.playerSeed->y * Renderer::canvasHeight);
    return {PlayerMovement::sourceCrop(0, g, frame),
            {(click.x() - box.left()) / box.width(), (click.y() - box.top()) / box.height()},
            {g.groundRGB, g.keyTolerance.value_or(0.085), frame, PlayerMovement::sourcePixels(g, frame),
             bodyHeight, std::move(clicked)}};
}

} // namespace

ClickPlayerCutout::Cut ClickPlayerCutout::cutInBox(const Graphic& g, const QImage& frame,
                                                   const Strategies& strategies,
                                                   std::shared_ptr<std::optional<ClickedPerson>> clicked) {
    const BoxCrop at = boxCrop(g, frame, std::move(clicked));
    return firstCut(at.crop, at.seed, at.ground, strategies);
}

void ClickPlayerCutout::lookInBox(const Graphic& g, const QImage& frame,
                                  std::shared_ptr<std::optional<ClickedPerson>> clicked, double bodyHeight) {
    const BoxCrop at = boxCrop(g, frame, std::move(clicked), bodyHeight);
    lookUnderClick(at.crop, at.seed, at.ground);
}

Graphic ClickPlayerCutout::recutExpanded(const Graphic& expanded, const QRectF& before, const QImage& frame,
                                         const Strategies& strategies) {
    if (!expanded.playerSeed || expanded.points.size() < 2 || frame.isNull() ||
        !PlayerMovement::sourceRect(expanded).contains(QPointF(
            expanded.playerSeed->x * Renderer::canvasWidth, expanded.playerSeed->y * Renderer::canvasHeight)))
        return expanded;
    Graphic g = expanded;
    const auto cut = recutGrown(g, frame, strategies);
    if (!cut) return expanded;
    g.playerCutoutPNG = StoredPng::encode(grownOnly(expanded, before, g, cut->image, frame));
    g.cutoutMethod = cutoutMethodLabel(cut->method);
    return g;
}

Graphic ClickPlayerCutout::make(const QImage& frame, Point point, std::optional<RGB> color, double tolerance,
                                const Strategies& strategies, CutoutMethod* answered) {
    const QRectF fit = Renderer::fit(frame, Renderer::canvasRect);
    const QPointF click(point.x * Renderer::canvasWidth, point.y * Renderer::canvasHeight);
    const QRectF box =
        QRectF(click.x() - kClickFromLeft, click.y() - kClickFromTop, kBoxWidth, kBoxHeight).intersected(fit);
    if (!(box.width() > 4) || !(box.height() > 4) || !std::isfinite(click.x()) || !std::isfinite(click.y()))
        fail("映像の中の選手をクリックしてください。");

    Graphic g = Graphic::newMaterial(GraphicKind::playerMove);
    g.points = {{box.left() / Renderer::canvasWidth, box.top() / Renderer::canvasHeight},
                {box.right() / Renderer::canvasWidth, box.bottom() / Renderer::canvasHeight},
                {box.center().x() / Renderer::canvasWidth, box.center().y() / Renderer::canvasHeight}};
    g.size = 1.0;
    g.moveDuration = 2.5;
    g.ghostFade = 0.65;
    g.eraseOriginal = true;
    g.groundRGB = color;
    g.keyTolerance = tolerance;
    g.playerSeed = point;

    auto [grownG, cut] = grownCut(g, frame, fit, click, strategies);
    g = grownG;
    const WithHalved withHalved = widenToHisSides(g, cut, frame, fit, click.x(), strategies);
    // Where no growth is left and the cut still runs across him (a close-up taller than the
    // grown box, or the contrast estimate's window on a player who outgrew it), the click is
    // refused rather than a patch laid over part of him.
    const auto refused = [&](const Graphic& g, const Cut& cut) {
        const QRectF cutBox = PlayerMovement::sourceRect(g);
        const double seedX = (click.x() - cutBox.left()) / cutBox.width();
        // So is one whose figure still runs past an end of a box that could have grown there: the
        // grown box lost him.
        const QRectF further = grownBy(cutBox, reachedEnds(cut.image, seedX), fit);
        const bool lost = cut.method != CutoutMethod::manual && further != cutBox && !tooTall(further);
        return lost ||
               cutAcross(cut.image, cut.method, {seedX, (click.y() - cutBox.top()) / cutBox.height()}) ||
               lostWhatItGrewFor(cut.image, cutBox, box, seedX) || insideHim(g, frame, cut, seedX);
    };
    if (refused(g, cut)) {
        // A box grown for the thing beside him keeps it rather than lose what it grew for.
        if (!withHalved || refused(withHalved->first, withHalved->second))
            fail("選手を切り抜けませんでした。");
        g = withHalved->first;
        cut = withHalved->second;
    }
    if (!CutoutWholeCheck::holdsWhole(g, cut.image, cut.method, fit, kMostGrowth * kBoxHeight))
        fail("選手を切り抜けませんでした。");
    const QRectF cutBox = PlayerMovement::sourceRect(g);
    const double seedX = (click.x() - cutBox.left()) / cutBox.width();
    g.playerCutoutPNG = StoredPng::encode(cut.image);
    g.cutoutMethod = cutoutMethodLabel(cut.method);
    // A figure ending above the box's bottom while what may be his legs runs on out of it below
    // (trousers the colour of his jacket's back, the jacket cut out alone) is cut again over the
    // box one "Expand area" makes; that cut is kept where the same strategy gives it, it holds
    // him further down, and nothing of him runs on below it.
    if (leftOutBelow(cut.image, PlayerMovement::sourceCrop(0, g, frame), seedX)) {
        Graphic wider = CutoutRepair::expanded(g, fit);
        Whole widerWhole = true;
        const auto again = recutGrown(wider, frame, strategies, &widerWhole);
        const QRectF widerBox = PlayerMovement::sourceRect(wider);
        const double widerX = (click.x() - widerBox.left()) / widerBox.width();
        // Where the grown cut still runs past an end of its box, or a box grown on lost him, what
        // ran on below the first one was him, and he is taller than any box that was cut.
        if (again && again->method == cut.method) {
            // Any of him at an end counts: his legs may run out of the box wide of the click.
            const QImage& grown = again->image;
            const auto atEnd = [&](int y) {
                const auto* row = reinterpret_cast<const QRgb*>(grown.constScanLine(y));
                return std::any_of(row, row + grown.width(), [](QRgb px) { return qAlpha(px) > 127; });
            };
            if (!widerWhole || grown.isNull() || atEnd(0) || atEnd(grown.height() - 1))
                fail("選手を切り抜けませんでした。");
        }
        if (again && again->method == cut.method &&
            !leftOutBelow(again->image, PlayerMovement::sourceCrop(0, wider, frame), widerX)) {
            const auto [was, wasBottom] = figureRows(cut.image, seedX);
            const auto [now, nowBottom] = figureRows(again->image, widerX);
            const double height = (wasBottom - was + 1) * cutBox.height() / cut.image.height();
            const double lower = widerBox.top() +
                                 (nowBottom + 1) * widerBox.height() / again->image.height() -
                                 (cutBox.top() + (wasBottom + 1) * cutBox.height() / cut.image.height());
            if (was >= 0 && now >= 0 && lower > kRunsOn * height) {
                wider.playerCutoutPNG = StoredPng::encode(again->image);
                g = std::move(wider);
            }
        }
    }
    if (answered) *answered = cut.method;
    return g;
}

QImage ClickPlayerCutout::personMask(const QImage& source, Point seed, const Ground& ground,
                                     vision::PersonSegmenter* segmenter) {
    const QImage crop = premultiplied(source);
    const int w = crop.width();
    const int h = crop.height();
    if (crop.isNull() || w < 1 || h < 1) fail("人物を認識できませんでした。");
    QImage mask = segmenter ? segmenter->mask(crop) : groundModelMask(crop, ground);
    if (mask.isNull()) fail("人物を認識できませんでした。");
    if (mask.size() != crop.size())
        mask = mask.scaled(crop.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    mask = mask.convertToFormat(QImage::Format_Grayscale8);
    const auto value = [&](int x, int y) { return int(mask.constScanLine(y)[x]); };

    const double sx = seed.x * w;
    const double sy = seed.y * h;
    const double radius = 0.15 * h;
    std::vector<std::size_t> candidates;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (value(x, y) > 90 && std::hypot(x - sx, y - sy) < radius)
                candidates.push_back(std::size_t(y) * w + x);
    if (candidates.empty()) fail("クリック位置の人物を認識できませんでした。");

    const std::size_t start = nearest(candidates, w, sx, sy);
    const auto region = grow(start, w, h, 1, [&](int x, int y, std::size_t) { return value(x, y) > 25; });
    if (region.size() <= 8 || tooSmallForAPerson(region.size(), w, h) ||
        region.size() >= std::size_t(w) * h / 2)
        fail("人物の輪郭を確認してください。");

    std::vector<double> alpha(std::size_t(w) * h, 0);
    for (const std::size_t i : region)
        alpha[i] = value(int(i % w), int(i / w)) / 255.0;
    return isolate(crop, region, alpha);
}

QImage ClickPlayerCutout::localContrast(const QImage& source, Point seed, const Ground& ground) {
    const QImage crop = premultiplied(source);
    const int w = crop.width();
    const int h = crop.height();
    const int left = w / 5;        // side columns: x < left
    const int right = (4 * w) / 5; // and x > right
    if (crop.isNull() || (left <= 0 && right >= w - 1)) fail("手動で切り抜きを調整してください。");

    const auto rgb = [&](int x, int y) {
        const QRgb px = reinterpret_cast<const QRgb*>(crop.constScanLine(y))[x];
        return std::array<double, 3>{qRed(px) / 255.0, qGreen(px) / 255.0, qBlue(px) / 255.0};
    };
    // How far each pixel's colour is from the ground at the sides of its rows, 0…1, and from
    // every ground the crop shows: the sides of a row crossing a road's edge or a shade's
    // differ, and the other one then stood out as a block.
    const cv::Mat modelDifference = groundDifference(vision::bgrImage(crop), ground);
    std::vector<double> difference(std::size_t(w) * h, 0);
    std::array<std::vector<double>, 3> side;
    for (int y = 0; y < h; ++y) {
        for (auto& values : side)
            values.clear();
        for (int row = y - 2; row <= y + 2; ++row) {
            const int r = std::clamp(row, 0, h - 1);
            for (int x = 0; x < w; ++x) {
                if (x >= left && x <= right) continue;
                const auto c = rgb(x, r);
                for (int k = 0; k < 3; ++k)
                    side[k].push_back(c[k]);
            }
        }
        std::array<double, 3> ground{};
        for (int k = 0; k < 3; ++k) {
            auto& values = side[k];
            const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
            std::nth_element(values.begin(), middle, values.end());
            ground[k] = *middle;
        }
        for (int x = 0; x < w; ++x) {
            const auto c = rgb(x, y);
            const double d = std::hypot(c[0] - ground[0], c[1] - ground[1], c[2] - ground[2]);
            difference[std::size_t(y) * w + x] =
                std::min<double>(std::clamp((d - 0.065) / 0.07, 0.0, 1.0), modelDifference.at<float>(y, x));
        }
    }

    const double sx = seed.x * w;
    const double sy = seed.y * h;
    std::vector<std::size_t> candidates;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            if (difference[i] > 0.5 && std::abs(x - sx) < 0.15 * w && std::abs(y - sy) < 0.12 * h)
                candidates.push_back(i);
        }
    if (candidates.empty()) fail("手動で切り抜きを調整してください。");

    const std::size_t start = nearest(candidates, w, sx, sy);
    // Bridges one-pixel gaps; the window reaches further below the seed (the legs) than above.
    const auto region = grow(start, w, h, 2, [&](int x, int y, std::size_t i) {
        return std::abs(x - sx) < kWindowSide * w && y > sy - kWindowAbove * h && y < sy + kWindowBelow * h &&
               difference[i] > 0.25;
    });
    int top = h;
    int bottom = -1;
    bool clearOfBorder = true;
    for (const std::size_t i : region) {
        const int x = int(i % w);
        const int y = int(i / w);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        if (x < 2 || x > w - 3 || y < 2 || y > h - 3) clearOfBorder = false;
    }
    // A player cut by the crop's edge is refused rather than cut out half.
    if (region.size() <= 8 || tooSmallForAPerson(region.size(), w, h) ||
        double(region.size()) >= 0.45 * w * h || bottom - top <= h / 8 || !clearOfBorder)
        fail("手動で切り抜きを調整してください。");
    return isolate(crop, region, difference);
}

} // namespace zb
