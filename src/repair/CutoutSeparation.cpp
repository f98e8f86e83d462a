// Two players touching in the click's crop come out of the graph cut as one region: the grass
// separates each from the pitch, but nothing separates them from each other. The clicked one is
// found from his shirt: the even colour around the click gives the torso, the torso's height
// gives his size by the proportions of a standing person, and whatever of the region lies
// beyond the body such a person can fill belongs to someone else, as does another kit beside
// the torso; every other even region then goes to whichever it hangs from more closely, and a
// neighbour the crop cuts at its side takes what lies nearer that side than the torso. A
// second graph cut told the other kit was background was tried and lost more than it gained:
// its colour model then took the clicked player's own skin and boots for the other player's.

#include "repair/CutoutSeparation.h"

#include "repair/CutoutTuning.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <set>
#include <vector>

namespace zb::cutout {
namespace {

// The figure split into regions of even colour: labels from 1 (0 off the figure), with each
// region's bounds and area.
struct EvenRegions {
    cv::Mat labels; // CV_32S
    std::vector<cv::Rect> bounds{cv::Rect()};
    std::vector<int> areas{0};
    std::vector<cv::Scalar> colours{cv::Scalar()}; // the mean, BGR
};

// The click's region is flooded first, from the click itself: a fixed-range flood measures every
// pixel against the one it started from, and a shirt's shaded rim, met first in row order, is near
// enough to the shirt's upper half but not to its lower half, which then became a region of its
// own beside the torso and was taken for another player's kit.
EvenRegions evenRegions(const cv::Mat& smooth, const cv::Mat& player, cv::Point seed) {
    const int w = player.cols, h = player.rows;
    EvenRegions regions;
    regions.labels = cv::Mat(h, w, CV_32S, cv::Scalar(0));
    // The flood's own mask: 1 blocks (off the figure, or already in a region), 2 marks the fill.
    cv::Mat fill(h + 2, w + 2, CV_8UC1, cv::Scalar(1));
    fill(cv::Rect(1, 1, w, h)).setTo(0, player);
    const cv::Scalar spread(tuning::kEvenSpreadLevels8, tuning::kEvenSpreadLevels8,
                            tuning::kEvenSpreadLevels8);
    const auto flood = [&](cv::Point from) {
        if (fill.at<std::uint8_t>(from.y + 1, from.x + 1) != 0) return;
        cv::Rect bounds;
        const int area = cv::floodFill(smooth, fill, from, cv::Scalar(), &bounds, spread, spread,
                                       8 | cv::FLOODFILL_FIXED_RANGE | cv::FLOODFILL_MASK_ONLY | (2 << 8));
        cv::Mat marked = fill(bounds + cv::Point(1, 1));
        regions.colours.push_back(cv::mean(smooth(bounds), marked == 2));
        const int label = int(regions.areas.size());
        regions.labels(bounds).setTo(label, marked == 2);
        marked.setTo(1, marked == 2);
        regions.bounds.push_back(bounds);
        regions.areas.push_back(area);
    };
    flood(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            flood({x, y});
    return regions;
}

// Whether region `r` is a painted line: long, thin across its length and filling the strip it
// lies in. The blurred edge round a leg is as thin, but it bends round the leg.
bool straightLine(const EvenRegions& regions, int r, double height) {
    const cv::Rect& b = regions.bounds[std::size_t(r)];
    if (std::max(b.width, b.height) < tuning::kEvenLineLengthBodyHeights * height) return false;
    std::vector<cv::Point> points;
    for (int y = b.y; y < b.br().y; ++y)
        for (int x = b.x; x < b.br().x; ++x)
            if (regions.labels.at<int>(y, x) == r) points.emplace_back(x, y);
    const cv::Size2f strip = cv::minAreaRect(points).size;
    const double length = std::max(strip.width, strip.height), width = std::min(strip.width, strip.height);
    return length >= tuning::kEvenLineLengthBodyHeights * height &&
           width <= tuning::kEvenLineWidthBodyHeights * height &&
           2.0 * double(points.size()) >= double(strip.area());
}

// Whether two even colours are two kits rather than the lit and the shaded side of one: they
// differ in hue, or one is much brighter.
bool otherKit(const cv::Scalar& a, const cv::Scalar& b) {
    const double sa = std::max(a[0] + a[1] + a[2], 1.0), sb = std::max(b[0] + b[1] + b[2], 1.0);
    double hue = 0;
    for (int c = 0; c < 3; ++c)
        hue += (a[c] / sa - b[c] / sb) * (a[c] / sa - b[c] / sb);
    return std::sqrt(hue) >= tuning::kOtherKitHueChroma ||
           std::abs(std::log(sa / sb)) >= std::log(tuning::kOtherKitBrightnessRatio);
}

// Which regions touch which (8 neighbours), lines left out: a line joins whatever crosses it.
std::vector<std::set<int>> touching(const cv::Mat& labels, const std::vector<bool>& skip) {
    std::vector<std::set<int>> next(skip.size());
    const auto join = [&](int a, int b) {
        if (a == b || a == 0 || b == 0 || skip[std::size_t(a)] || skip[std::size_t(b)]) return;
        next[std::size_t(a)].insert(b);
        next[std::size_t(b)].insert(a);
    };
    for (int y = 0; y < labels.rows; ++y)
        for (int x = 0; x < labels.cols; ++x) {
            const int a = labels.at<int>(y, x);
            if (x + 1 < labels.cols) join(a, labels.at<int>(y, x + 1));
            if (y + 1 < labels.rows) {
                join(a, labels.at<int>(y + 1, x));
                if (x + 1 < labels.cols) join(a, labels.at<int>(y + 1, x + 1));
                if (x > 0) join(a, labels.at<int>(y + 1, x - 1));
            }
        }
    return next;
}

// The part of `figure` that the crop cuts at its first or last column, where the figure runs down
// that column for `along` pixels or more besides `own`: what lies nearer to that column than to `own`,
// measured through the figure. A neighbour cut by the crop is too small a piece to stand out as another kit,
// and the even colour of a dark jacket reaches across to his; but the only way from the crop's side into the
// clicked player is through where they touch, so his head and limbs stay nearer his torso.
cv::Mat cutAtSide(const cv::Mat& figure, const cv::Mat& own, double along) {
    const int w = figure.cols, h = figure.rows;
    std::vector<std::uint8_t> owner(std::size_t(w) * std::size_t(h), 0); // 1 his, 2 the side's
    std::deque<int> queue;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (figure.at<std::uint8_t>(y, x) && own.at<std::uint8_t>(y, x)) {
                owner[std::size_t(y * w + x)] = 1;
                queue.push_back(y * w + x);
            }
    bool cut = false;
    for (const int x : {0, w - 1}) {
        if (cv::countNonZero(figure.col(x) & ~own.col(x)) < along) continue;
        for (int y = 0; y < h; ++y)
            if (figure.at<std::uint8_t>(y, x) && owner[std::size_t(y * w + x)] == 0) {
                owner[std::size_t(y * w + x)] = 2;
                queue.push_back(y * w + x);
                cut = true;
            }
    }
    cv::Mat side = cv::Mat::zeros(figure.size(), CV_8UC1);
    if (!cut) return side;
    while (!queue.empty()) {
        const int i = queue.front();
        queue.pop_front();
        const int x = i % w, y = i / w;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= w || ny >= h || !figure.at<std::uint8_t>(ny, nx) ||
                    owner[std::size_t(ny * w + nx)] != 0)
                    continue;
                owner[std::size_t(ny * w + nx)] = owner[std::size_t(i)];
                queue.push_back(ny * w + nx);
            }
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (owner[std::size_t(y * w + x)] == 2) side.at<std::uint8_t>(y, x) = 255;
    return side;
}

} // namespace

cv::Mat clickedFigure(const cv::Mat& bgr, const cv::Mat& player, cv::Point seed, double leastHeight) {
    const int w = player.cols, h = player.rows;
    if (w < 4 || h < 4 || seed.x < 0 || seed.y < 0 || seed.x >= w || seed.y >= h ||
        !player.at<std::uint8_t>(seed))
        return player;

    cv::Mat smooth;
    cv::GaussianBlur(bgr, smooth, cv::Size(3, 3), 0);
    const EvenRegions regions = evenRegions(smooth, player, seed);
    const int torso = regions.labels.at<int>(seed);
    const cv::Rect torsoBounds = regions.bounds[std::size_t(torso)];
    const int torsoArea = regions.areas[std::size_t(torso)];
    if (torso == 0 || torsoArea < tuning::kLeastTorsoCropShare * w * h || torsoBounds.height < 2)
        return player;

    // The body such a torso belongs to; what of the figure stands up beyond it is somebody else.
    // A torso of a jacket's lit side alone is short: the player is as tall as known at least.
    const double height = std::max(torsoBounds.height / tuning::kTorsoBodyHeights, leastHeight);
    const double centre = torsoBounds.x + torsoBounds.width / 2.0;
    const cv::Rect body =
        cv::Rect(cv::Point(int(std::floor(centre - tuning::kSidewaysBodyHeights * height)),
                           int(std::floor(torsoBounds.y - tuning::kAboveShouldersBodyHeights * height))),
                 cv::Point(int(std::ceil(centre + tuning::kSidewaysBodyHeights * height)),
                           int(std::ceil(torsoBounds.y + tuning::kBelowShouldersBodyHeights * height)))) &
        cv::Rect(0, 0, w, h);
    cv::Mat beyond = player.clone();
    beyond(body).setTo(0);
    cv::Mat pieces, stats, centroids;
    const int count = cv::connectedComponentsWithStats(beyond, pieces, stats, centroids, 8, CV_32S);
    cv::Mat outside(h, w, CV_8UC1, cv::Scalar(0));
    for (int i = 1; i < count; ++i) {
        // What goes on down from below the body under his torso, a little way, is his shins in a
        // stride the proportions did not foresee.
        const double middle = centroids.at<double>(i, 0);
        const bool under = stats.at<int>(i, cv::CC_STAT_TOP) >= body.br().y - 1 &&
                           stats.at<int>(i, cv::CC_STAT_HEIGHT) <= tuning::kStrideBelowBodyHeights * height &&
                           middle >= torsoBounds.x && middle < torsoBounds.br().x;
        if (stats.at<int>(i, cv::CC_STAT_HEIGHT) >= tuning::kLeastOtherBodyHeights * height && !under)
            outside.setTo(255, pieces == i);
    }

    // One person's width is measured by how tall he is known to be where that is known: a long
    // coat clicked on makes a torso that promises a giant.
    const double widthOfOne = tuning::kPairWidthBodyHeights * (leastHeight > 0 ? leastHeight : height);
    // Lines, and the kits beside the torso; then every region goes to whichever it hangs from
    // more closely, the torso or another player (the torso on a tie: a player's own shorts
    // touch his shirt).
    const std::size_t n = regions.areas.size();
    std::vector<bool> line(n, false);
    std::vector<int> hops(n, -1);
    std::vector<bool> other(n, false);
    std::deque<int> queue;
    hops[std::size_t(torso)] = 0;
    queue.push_back(torso);
    std::vector<int> others;
    for (std::size_t r = 1; r < n; ++r) {
        const cv::Rect& b = regions.bounds[r];
        // A painted line runs past his own width, or down past most of his height: a straight leg
        // of one colour in a stride is as long and thin, but lies under his torso.
        line[r] = straightLine(regions, int(r), height) &&
                  (b.width > tuning::kLineAcrossTorsoWidths * torsoBounds.width ||
                   b.height > tuning::kLineDownBodyHeights * height);
        const int overlap = std::min(b.br().y, torsoBounds.br().y) - std::max(b.y, torsoBounds.y);
        // Beside, not round it nor over it: the torso's own shaded rim or sleeves span it from
        // side to side, and a jacket's shaded half (a region of its own on a dark jacket) lies
        // over most of its width; a neighbour's shirt lies mostly off to one side, level with it.
        const int across = std::min(b.br().x, torsoBounds.br().x) - std::max(b.x, torsoBounds.x);
        const double middle = b.y + b.height / 2.0;
        const int pair = std::max(b.br().x, torsoBounds.br().x) - std::min(b.x, torsoBounds.x);
        const bool beside = 2 * across < b.width && middle >= torsoBounds.y && middle <= torsoBounds.br().y &&
                            pair >= widthOfOne;
        if (int(r) != torso && !line[r] && beside &&
            regions.areas[r] >= tuning::kOtherShirtTorsoShare * torsoArea && 2 * overlap >= b.height &&
            otherKit(regions.colours[r], regions.colours[std::size_t(torso)])) {
            hops[r] = 0;
            others.push_back(int(r));
        }
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (const int r = regions.labels.at<int>(y, x); outside.at<std::uint8_t>(y, x) && r != torso &&
                                                            !line[std::size_t(r)] &&
                                                            hops[std::size_t(r)] < 0) {
                hops[std::size_t(r)] = 0;
                others.push_back(r);
            }
    for (const int r : others) {
        hops[std::size_t(r)] = 0;
        other[std::size_t(r)] = true;
        queue.push_back(r);
    }
    const std::vector<std::set<int>> next = touching(regions.labels, line);
    while (!queue.empty()) {
        const int r = queue.front();
        queue.pop_front();
        for (const int s : next[std::size_t(r)]) {
            if (hops[std::size_t(s)] >= 0) continue;
            hops[std::size_t(s)] = hops[std::size_t(r)] + 1;
            other[std::size_t(s)] = other[std::size_t(r)];
            queue.push_back(s);
        }
    }
    cv::Mat lines(h, w, CV_8UC1, cv::Scalar(0));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int r = regions.labels.at<int>(y, x);
            if (other[std::size_t(r)]) outside.at<std::uint8_t>(y, x) = 255;
            if (line[std::size_t(r)]) lines.at<std::uint8_t>(y, x) = 255;
        }
    // A neighbour the crop cuts at its side.
    outside |= cutAtSide(player & ~outside, regions.labels == torso,
                         tuning::kAlongSideBodyHeights * std::min(height, double(h)));
    if (cv::countNonZero(outside | lines) == 0) return player;
    // A line's blurred edges, a blend of it and the ground, go with it.
    cv::dilate(lines, lines, cv::getStructuringElement(cv::MORPH_RECT, {5, 5}));

    // The piece joined to the torso; crumbs the other body split off go.
    cv::Mat own;
    cv::connectedComponents(player & ~outside & ~lines, own, 8, CV_32S);
    const int label = own.at<int>(seed);
    if (label == 0) return player;
    return own == label;
}

} // namespace zb::cutout
