// The refusal rules of the click cut-out, and the measures of a cut-out they read.

#include "repair/CutoutRefusals.h"

#include "ghost/PlayerMovement.h"
#include "ghost/PlayerSprites.h"
#include "repair/CutoutBox.h"
#include "repair/CutoutSwitches.h"
#include "repair/CutoutTuning.h"

#include <QPainter>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zb::cutout {

using ClickPlayerCutout::ClickedPerson;
using ClickPlayerCutout::Cut;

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
    const int firstRow =
        window ? std::max(0, int(std::floor(sy - tuning::kWindowAboveBoxHeights * h)) + 1) : 0;
    const int lastRow =
        window ? std::min(h - 1, int(std::ceil(sy + tuning::kWindowBelowBoxHeights * h)) - 1) : h - 1;
    const double reach = window ? tuning::kWindowSideBoxWidths : tuning::kEndReachBoxWidths;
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
    return filled(firstRow) >= tuning::kCutAcrossShare || filled(lastRow) >= tuning::kCutAcrossShare;
}

namespace {

// The ground beside each row of `crop` (premultiplied ARGB32): the median colour, 0…1, of the
// side columns (the outer fifth on either side) over the row and two rows either side of it.
std::vector<std::array<double, 3>> rowGround(const QImage& crop) {
    const int w = crop.width();
    const int h = crop.height();
    const int left = w / 5;        // side columns: x < left
    const int right = (4 * w) / 5; // and x > right
    std::vector<std::array<double, 3>> grounds(static_cast<std::size_t>(h));
    // Each row reads the crop only and writes its own entry: bands of rows run on OpenCV's threads.
    cv::parallel_for_(cv::Range(0, h), [&](const cv::Range& band) {
        std::array<std::vector<double>, 3> side;
        for (int y = band.start; y < band.end; ++y) {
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
    });
    return grounds;
}

} // namespace

namespace {

// What `cut` leaves out of `source` (premultiplied ARGB32, its size) and where it meets him: his
// figure, his soft outline and the rim about it, and what is unlike the ground beside its row
// outside that outline, labelled by 8-connected region.
struct LeftOutRegions {
    cv::Mat figure, outline, rim, labels;
    int count = 0;
};

LeftOutRegions leftOutRegions(const QImage& cut, const QImage& crop) {
    const int w = cut.width();
    const int h = cut.height();
    LeftOutRegions r;
    r.figure = cv::Mat(h, w, CV_8UC1, cv::Scalar(0));
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(cut.constScanLine(y));
        for (int x = 0; x < w; ++x)
            r.figure.at<std::uint8_t>(y, x) = qAlpha(row[x]) > 127 ? 255 : 0;
    }
    cv::dilate(r.figure, r.outline,
               cv::getStructuringElement(cv::MORPH_RECT, {tuning::kOutlinePx, tuning::kOutlinePx}));
    const cv::Mat& outline = r.outline;
    cv::dilate(r.figure, r.rim, cv::getStructuringElement(cv::MORPH_RECT, {tuning::kRimPx, tuning::kRimPx}));
    const auto grounds = rowGround(crop);
    cv::Mat leftOut(h, w, CV_8UC1, cv::Scalar(0));
    cv::parallel_for_(cv::Range(0, h), [&](const cv::Range& band) {
        for (int y = band.start; y < band.end; ++y) {
            const auto* px = reinterpret_cast<const QRgb*>(crop.constScanLine(y));
            const std::array<double, 3>& g = grounds[std::size_t(y)];
            for (int x = 0; x < w; ++x)
                if (!outline.at<std::uint8_t>(y, x) &&
                    std::hypot(qRed(px[x]) / 255.0 - g[0], qGreen(px[x]) / 255.0 - g[1],
                               qBlue(px[x]) / 255.0 - g[2]) > tuning::kUnlikeGroundRgb)
                    leftOut.at<std::uint8_t>(y, x) = 255;
        }
    });
    r.count = cv::connectedComponents(leftOut, r.labels, 8, CV_32S);
    return r;
}

// The regions last measured on this thread with the pictures they were measured on: the checks of
// a click ask them of the same cut-out of the same box one after another. Each thread owns its
// own; the measure only reads the pictures, and its matrices are only read after it.
struct MeasuredRegions {
    QImage cut, crop;
    LeftOutRegions regions;
};
thread_local std::optional<MeasuredRegions> lastMeasured;

LeftOutRegions measuredRegions(const QImage& cut, const QImage& crop) {
    if (!lastMeasured || lastMeasured->cut.cacheKey() != cut.cacheKey() || lastMeasured->crop != crop)
        lastMeasured = MeasuredRegions{cut, crop, leftOutRegions(cut, crop)};
    return lastMeasured->regions;
}

} // namespace

// What `cut` (of `source`, the click at `seedX`, normalised) leaves out at the ends of its box. Not
// ground is what is unlike the ground beside its row, as the contrast estimate tells them apart
// (the crop's ground model learns the legs themselves where they cross the box's bottom). His soft
// outline, a pixel or two around the figure, is neither: it stays out, and what lies across it
// joins him.
LeftOut leftOutAtEnds(const QImage& cut, const QImage& source, double seedX) {
    const QImage crop = premultipliedArgb(source);
    if (cut.isNull() || cut.size() != crop.size()) return {};
    const int w = cut.width();
    const int h = cut.height();
    const LeftOutRegions r = measuredRegions(cut, crop);
    const int count = r.count;
    const cv::Mat& labels = r.labels;
    const cv::Mat& figure = r.figure;
    const cv::Mat& rim = r.rim;
    std::vector<bool> above(std::size_t(count), false), below(std::size_t(count), false);
    const int from = std::max(0, int(std::floor((seedX - tuning::kEndReachBoxWidths) * w)));
    const int to = std::min(w, int(std::ceil((seedX + tuning::kEndReachBoxWidths) * w)));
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

double leftOutJoiningShare(const QImage& cut, const QImage& source) {
    const QImage crop = premultipliedArgb(source);
    if (cut.isNull() || cut.size() != crop.size()) return 0;
    const LeftOutRegions r = measuredRegions(cut, crop);
    const int figure = cv::countNonZero(r.figure);
    if (figure == 0) return 0;
    std::vector<bool> meets(std::size_t(r.count), false);
    std::vector<int> area(std::size_t(r.count), 0);
    for (int y = 0; y < r.labels.rows; ++y)
        for (int x = 0; x < r.labels.cols; ++x) {
            const int k = r.labels.at<int>(y, x);
            if (!k) continue;
            ++area[std::size_t(k)];
            if (r.rim.at<std::uint8_t>(y, x)) meets[std::size_t(k)] = true;
        }
    int joining = 0;
    for (int k = 1; k < r.count; ++k)
        if (meets[std::size_t(k)]) joining += area[std::size_t(k)];
    return double(joining) / figure;
}

double leftOutJoiningShareBeside(const Graphic& g, const QImage& cut, const QImage& frame) {
    const QRect box = PlayerMovement::sourcePixels(g, frame);
    if (cut.isNull() || box.isEmpty() || cut.size() != box.size()) return 0;
    const int side = int(std::lround(tuning::kPartOfMoreSideBoxWidths * box.width()));
    const QRect beside = box.adjusted(-side, 0, side, 0).intersected(frame.rect());
    QImage widened(beside.size(), QImage::Format_ARGB32_Premultiplied);
    widened.fill(Qt::transparent);
    {
        QPainter p(&widened);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(box.topLeft() - beside.topLeft(), cut);
    }
    return leftOutJoiningShare(widened, frame.copy(beside));
}

double rimLeftOutShare(const QImage& cut, const QImage& source) {
    const QImage crop = premultipliedArgb(source);
    if (cut.isNull() || cut.size() != crop.size()) return 0;
    const LeftOutRegions r = measuredRegions(cut, crop);
    int rim = 0, leftOut = 0;
    for (int y = 0; y < r.labels.rows; ++y)
        for (int x = 0; x < r.labels.cols; ++x) {
            if (!r.rim.at<std::uint8_t>(y, x) || r.outline.at<std::uint8_t>(y, x)) continue;
            ++rim;
            leftOut += r.labels.at<int>(y, x) != 0;
        }
    return rim ? double(leftOut) / rim : 0;
}

// Whether what is not ground, left out of `cut` (of `source`) and joining it, runs on out of the
// box at its bottom (as `leftOutAtEnds` finds it) below a figure that ends above it by more than
// `kRunsOnBodyHeights` of his height: perhaps his legs under a jacket that was cut out alone.
bool leftOutBelow(const QImage& cut, const QImage& source, double seedX) {
    if (cut.isNull()) return false;
    const auto [top, bottom] = figureRows(cut, seedX);
    if (bottom < 0 || bottom + tuning::kRunsOnBodyHeights * (bottom - top + 1) >= cut.height() - 1)
        return false;
    return leftOutAtEnds(cut, source, seedX).below > 0;
}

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
    if ((bottom - top + 1) / rows < tuning::kOutgrownBoxHeights * first.height()) return false;
    // A box grown downward only was drawn there by something at his feet (a painted line, a
    // shadow) that the grown cut leaves out, rightly; one grown at both ends held a player who ran
    // past both.
    return (grewUp && top > (first.top() - grown.top()) * rows + tuning::kLostMarginPx) ||
           (grewUp && grewDown && bottom < (first.bottom() - grown.top()) * rows - tuning::kLostMarginPx);
}

// Whether the box of `g` lies inside the player, `cut` of it only a part of him: what is not ground
// joining the cut runs on out of the box at its top and at its bottom over much of its width (a
// close-up's shirt stripe between the others, the box wholly inside his shirt), and the people
// detector finds nobody holding the click there: a person it finds is one the box was grown to
// hold, whatever stands out beside him.
bool insideHim(const Graphic& g, const QImage& frame, const Cut& cut, double seedX) {
    if (cut.method == CutoutMethod::manual) return false;
    const LeftOut left = leftOutAtEnds(cut.image, PlayerMovement::sourceCrop(0, g, frame), seedX);
    if (std::min(left.above, left.below) < tuning::kInsideHimShare * left.figure || left.figure == 0)
        return false;
    const auto looked = std::make_shared<std::optional<ClickedPerson>>();
    try {
        ClickPlayerCutout::lookInBox(g, frame, looked);
    } catch (const std::exception&) {
        // Nothing stands out under the click to look at: nobody found.
    }
    return !*looked || !(*looked)->found;
}

bool stillRunsPast(const QImage& cut, CutoutMethod method, const QRectF& box, double seedX,
                   const QRectF& fit) {
    const QRectF further = grownBy(box, reachedEnds(cut, seedX), fit);
    return method != CutoutMethod::manual && further != box && !tooTall(further);
}

namespace {

// The click's column normalised to the box of `c`.
double seedXOf(const RefusalCase& c) {
    const QRectF box = PlayerMovement::sourceRect(c.g);
    return (c.click.x() - box.left()) / box.width();
}

// Where no growth is left and the cut still runs across him (a close-up taller than the grown box,
// or the contrast estimate's window on a player who outgrew it), a patch would lie over part of him.
bool refusesCutAcross(const RefusalCase& c) {
    const QRectF box = PlayerMovement::sourceRect(c.g);
    return cutAcross(c.cut.image, c.cut.method, {seedXOf(c), (c.click.y() - box.top()) / box.height()});
}

// A figure that still runs past an end of a box that could have grown there: the grown box lost him.
bool refusesStillRunsPast(const RefusalCase& c) {
    return stillRunsPast(c.cut.image, c.cut.method, PlayerMovement::sourceRect(c.g), seedXOf(c), c.fit);
}

// A grown box whose cut ends short of the first box's end it grew past holds another part of him.
bool refusesLostWhatItGrewFor(const RefusalCase& c) {
    return lostWhatItGrewFor(c.cut.image, PlayerMovement::sourceRect(c.g), c.firstBox, seedXOf(c));
}

// A box inside a close-up's shirt cuts a stripe of it.
bool refusesInsideHim(const RefusalCase& c) {
    return insideHim(c.g, c.frame, c.cut, seedXOf(c));
}

constexpr RefusalRule kRefusalRules[] = {
    {"still runs past", refusesStillRunsPast}, // his figure runs on past an end the box could grow at
    {"cut across", refusesCutAcross},          // the cut runs straight across his body
    {"lost what it grew for", refusesLostWhatItGrewFor}, // the grown cut ends short of the first box
    {"inside him", refusesInsideHim},                    // the box lies inside a close-up's shirt
};

} // namespace

std::span<const RefusalRule> refusalRules() {
    return kRefusalRules;
}

const char* refusingRule(const RefusalCase& c) {
    for (const RefusalRule& rule : kRefusalRules)
        if (switchedOn(rule.name) && rule.refuses(c)) return rule.name;
    return nullptr;
}

} // namespace zb::cutout
