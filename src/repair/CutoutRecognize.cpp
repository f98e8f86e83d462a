// The first and most careful of the click cut-out's strategies: body box → ground model → graph
// cut. The grass key alone lost a player on a road (everything there is "not grass") and the
// graph cut, seeded only at the click, learnt the shirt and gave up the legs and the head: their
// colours were not in its player model, and at the crop's own size a 40-pixel player's shins
// are two pixels wide, cheaper to cut off than to keep. So the ground comes from the crop's
// border, the player's colours from his whole axis, and the cut runs on the body enlarged until
// his limbs are several pixels thick.

#include "repair/ClickPlayerCutout.h"

#include "ghost/PlayerSprites.h"
#include "model/Localization.h"
#include "platform/vision/PersonDetector.h"
#include "platform/vision/VisionImages.h"
#include "render/RenderError.h"
#include "repair/CutoutGround.h"
#include "repair/CutoutRim.h"
#include "repair/CutoutSeparation.h"
#include "repair/CutoutShoes.h"
#include "repair/CutoutSwitches.h"
#include "repair/CutoutTuning.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace zb {
namespace {

[[noreturn]] void refuseCut(std::string_view japanese) {
    throw RenderError(L10n::text(japanese));
}

// The person the detector finds about the crop whose box holds the seed, nearest first, in crop
// pixels (it may reach past the crop).
std::optional<cv::Rect2d> detectedBody(const ClickPlayerCutout::Ground& ground, cv::Point2d seed,
                                       const cv::Rect& keyed) {
    if (ground.frame.isNull() || ground.crop.isEmpty()) return std::nullopt;
    const cv::Point2d at(ground.crop.x() + seed.x, ground.crop.y() + seed.y);
    std::optional<cv::Rect2d> best;
    double nearest = std::numeric_limits<double>::infinity();
    try {
        // As tall as the region that stands out from the ground, give or take what the key missed
        // or joined to him; taller where the crop cuts him. A region too short for a player (a
        // white shirt on a road with white lines) says nothing of his height.
        const double rows = ground.crop.height();
        const bool known = keyed.height >= cutout::tuning::kLeastBodyCropHeights * rows,
                   cut = keyed.y <= 0 || keyed.br().y >= rows;
        // A height known beforehand (a tracked player's) says it better than the key.
        const bool told = ground.bodyHeight > 0;
        const vision::PersonSearch search{
            told    ? std::clamp(cutout::tuning::kToldShorterRatio * ground.bodyHeight / rows,
                                 cutout::tuning::kLeastBodyCropHeights, cutout::tuning::kMostBodyCropHeights)
            : known ? std::clamp(cutout::tuning::kKeyedShorterRatio * keyed.height / rows,
                                 cutout::tuning::kLeastBodyCropHeights, cutout::tuning::kMostBodyCropHeights)
                    : cutout::tuning::kLeastBodyCropHeights,
            told ? std::clamp(cutout::tuning::kToldTallerRatio * ground.bodyHeight / rows,
                              cutout::tuning::kLeastBodyCropHeights, cutout::tuning::kMostBodyCropHeights)
            : known && !cut
                ? std::clamp(cutout::tuning::kKeyedTallerRatio * keyed.height / rows,
                             cutout::tuning::kLeastBodyCropHeights, cutout::tuning::kMostBodyCropHeights)
                : cutout::tuning::kMostBodyCropHeights,
            QPointF(at.x, at.y)};
        // The same look as the one before it finds the same; so does a look over a box of the
        // same columns shorter or taller than the one before, where that one found him whole and
        // this one looks for people as tall as he is: it sees the same person with less or more
        // of the ground above his head and below his feet (the box grown at his head or feet
        // holds the one before).
        const std::optional<ClickPlayerCutout::ClickedPerson>* before = ground.clicked.get();
        const auto sameLook = [&](const ClickPlayerCutout::ClickedPerson& look) {
            if (look.crop == ground.crop)
                return look.least == search.leastHeight && look.most == search.mostHeight;
            const bool shorter = look.crop.height() > ground.crop.height(),
                       taller = look.crop.height() < ground.crop.height() && ground.crop.contains(look.crop);
            return look.crop.left() == ground.crop.left() && look.crop.width() == ground.crop.width() &&
                   (shorter || taller) && look.found && !look.mayBeShorter() && !look.mayBeTaller() &&
                   look.found->height() >= cutout::tuning::kWholeRatio * search.leastHeight * rows &&
                   look.found->height() <= search.mostHeight * rows / cutout::tuning::kWholeRatio;
        };
        if (before && *before && sameLook(**before)) {
            const auto& found = (*before)->found;
            if (!found) return std::nullopt;
            return cv::Rect2d(found->x() - ground.crop.x(), found->y() - ground.crop.y(), found->width(),
                              found->height());
        }
        for (const vision::FoundPerson& p :
             vision::detectAround(*vision::defaultPersonDetector(), ground.frame, ground.crop,
                                  cutout::tuning::kDetectionHeightPx, search)) {
            const cv::Rect2d box(p.box.x(), p.box.y(), p.box.width(), p.box.height());
            if (!(p.confidence >= cutout::tuning::kLeastDetectorConfidence) || !box.contains(at)) continue;
            const double d = std::hypot(box.x + box.width / 2 - at.x, box.y + box.height / 2 - at.y);
            if (d < nearest) {
                nearest = d;
                best = cv::Rect2d(box.x - ground.crop.x(), box.y - ground.crop.y(), box.width, box.height);
            }
        }
        if (ground.clicked) {
            ClickPlayerCutout::ClickedPerson looked{ground.crop, search.leastHeight, search.mostHeight, {}};
            if (best)
                looked.found =
                    QRectF(best->x + ground.crop.x(), best->y + ground.crop.y(), best->width, best->height);
            *ground.clicked = looked;
        }
    } catch (const cv::Exception&) {
        // No detector's box: the ground model's region bounds the body instead.
    }
    return best;
}

// The bounds of the region that is not ground joined to the seed (or to such a pixel near it);
// none when nothing near the seed stands out from the ground. Shorts as white as the lines, or
// a belt as grey as the road, may part the shirt from the legs: a short vertical bridge joins
// them, while a level line at his feet stays ground.
std::optional<cv::Rect> keyedBody(const cv::Mat& keyed, cv::Point seed) {
    cv::Mat joined, labels, stats, centroids;
    const int bridge = std::max(3, int(std::lround(cutout::tuning::kBridgeCropHeights * keyed.rows)) | 1);
    cv::dilate(keyed, joined, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, bridge)));
    cv::connectedComponentsWithStats(joined, labels, stats, centroids, 8, CV_32S);
    const int reach = std::max(2, int(std::lround(0.07 * keyed.rows)));
    int label = 0;
    double nearest = std::numeric_limits<double>::infinity();
    for (int y = std::max(0, seed.y - reach); y <= std::min(keyed.rows - 1, seed.y + reach); ++y)
        for (int x = std::max(0, seed.x - reach); x <= std::min(keyed.cols - 1, seed.x + reach); ++x) {
            const int l = labels.at<int>(y, x);
            const double d = std::hypot(x - seed.x, y - seed.y);
            if (l != 0 && d < nearest) {
                nearest = d;
                label = l;
            }
        }
    if (label == 0) return std::nullopt;
    // The bridge's own reach above and below the region is not body.
    const int half = bridge / 2;
    const int top = stats.at<int>(label, cv::CC_STAT_TOP), height = stats.at<int>(label, cv::CC_STAT_HEIGHT);
    const int bottom = top + height;
    const int innerTop = top == 0 ? 0 : top + half;
    const int innerBottom = bottom == keyed.rows ? bottom : bottom - half;
    return cv::Rect(stats.at<int>(label, cv::CC_STAT_LEFT), innerTop, stats.at<int>(label, cv::CC_STAT_WIDTH),
                    std::max(1, innerBottom - innerTop));
}

cv::Rect grown(const cv::Rect2d& r, double by, cv::Size within) {
    const cv::Rect out(cv::Point(int(std::floor(r.x - by)), int(std::floor(r.y - by))),
                       cv::Point(int(std::ceil(r.x + r.width + by)), int(std::ceil(r.y + r.height + by))));
    return out & cv::Rect(0, 0, within.width, within.height);
}

// Where his head is: on the body's top rows, from its top this far down (body heights), the
// middle of the run of what stands out from the ground (`keyed`) nearest the click's column
// (a cone or a sign beside his head stands out as plainly), the median over the rows where that
// run is at least this wide (body heights: a speck of the ground's noise is not his head). None
// when nothing stands out there.
std::optional<double> headMiddle(const cv::Mat& keyed, const cv::Rect2d& body, int top, int seedX) {
    const int last =
        std::min(keyed.rows - 1, top + int(std::lround(cutout::tuning::kHeadRowsBodyHeights * body.height)));
    const int from = std::max(0, int(std::floor(body.x)));
    const int to = std::min(keyed.cols, int(std::ceil(body.br().x)));
    std::vector<double> middles;
    for (int y = top; y <= last; ++y) {
        const auto* row = keyed.ptr<std::uint8_t>(y);
        int hit = -1;
        for (int x = from; x < to; ++x)
            if (row[x] && (hit < 0 || std::abs(x - seedX) < std::abs(hit - seedX))) hit = x;
        if (hit < 0) continue;
        int left = hit, right = hit;
        while (left > from && row[left - 1])
            --left;
        while (right + 1 < to && row[right + 1])
            ++right;
        if (right - left + 1 >= cutout::tuning::kHeadLeastBodyHeights * body.height)
            middles.push_back((left + right) / 2.0);
    }
    if (middles.empty()) return std::nullopt;
    std::nth_element(middles.begin(), middles.begin() + std::ptrdiff_t(middles.size() / 2), middles.end());
    return middles[middles.size() / 2];
}

// Marks the player's axis as surely player: on every row from the head to the feet, the player
// pixel nearest the line from his head through the click to the middle of the body's foot end.
// So the colour model learns the hair, the shorts or trousers, the legs and the boots as well as
// the shirt under the click; rows where only ground lies near the axis (between the legs) seed
// nothing. From the click down to the hips the axis runs over shirt and shorts whatever their
// colour; only the plain ground (not a line's colour) is left out there. Above the click the
// axis leans to his head: a click on the back of a walker's chest, straight up, ran over a
// traffic cone behind his shoulders and taught the cut its colours as his.
void seedAxis(cv::Mat& mask, const cv::Mat& keyed, const cv::Mat& keyedPlain, const cv::Rect2d& body,
              cv::Point seed) {
    const double height = body.height;
    const int reach = std::max(1, int(std::lround(cutout::tuning::kAxisReachBodyHeights * height)));
    const int top = std::max(0, int(std::ceil(body.y + cutout::tuning::kAxisTopBodyHeights * height)));
    const int bottom =
        std::min(mask.rows - 1,
                 int(std::floor(body.y + body.height - cutout::tuning::kAxisBottomBodyHeights * height)));
    const int hips = int(std::lround(seed.y + cutout::tuning::kClickToHipsBodyHeights * height));
    const double footX = body.x + body.width / 2;
    const double headX = headMiddle(keyed, body, top, seed.x).value_or(seed.x);
    for (int y = top; y <= bottom; ++y) {
        const double t = y <= seed.y ? (seed.y - y) / std::max(1.0, double(seed.y - top))
                                     : (y - seed.y) / std::max(1.0, body.y + body.height - seed.y);
        const double end = y <= seed.y ? headX : footX;
        const int axis = std::clamp(int(std::lround(seed.x + t * (end - seed.x))), 0, mask.cols - 1);
        const bool trunk = y >= seed.y && y <= hips;
        const cv::Mat& player = trunk ? keyedPlain : keyed;
        for (int d = 0; d <= (trunk ? 0 : reach); ++d) {
            const int hit = axis - d >= 0 && player.at<std::uint8_t>(y, axis - d)          ? axis - d
                            : axis + d < mask.cols && player.at<std::uint8_t>(y, axis + d) ? axis + d
                                                                                           : -1;
            if (hit < 0) continue;
            // The middle of the limb it lies on, not its edge: an edge pixel is half ground, and
            // taught the player's colours the grass between his legs.
            int left = hit, right = hit;
            while (left > 0 && player.at<std::uint8_t>(y, left - 1))
                --left;
            while (right + 1 < mask.cols && player.at<std::uint8_t>(y, right + 1))
                ++right;
            mask.at<std::uint8_t>(y, trunk ? hit : (left + right) / 2) = cv::GC_FGD;
            break;
        }
    }
}

// A straight run of a line's colour: its pixels, the line fitted through them and how wide it is.
struct LineRun {
    std::vector<cv::Point> points;
    cv::Point2d along, through;
    int width = 0;
};

LineRun fitted(std::vector<cv::Point> points) {
    LineRun run;
    cv::Vec4f line;
    cv::fitLine(points, line, cv::DIST_L2, 0, 0.01, 0.01);
    run.along = {line[0], line[1]};
    run.through = {line[2], line[3]};
    double least = std::numeric_limits<double>::infinity(), most = -least;
    for (const cv::Point& p : points) {
        const double t = (cv::Point2d(p) - run.through).dot(run.along);
        least = std::min(least, t);
        most = std::max(most, t);
    }
    run.width = int(std::ceil(double(points.size()) / (most - least + 1)));
    run.points = std::move(points);
    return run;
}

// Whether two runs lie on one straight line: nearly parallel, each passing through the other.
bool collinear(const LineRun& a, const LineRun& b) {
    const auto cross = [](cv::Point2d u, cv::Point2d v) { return u.x * v.y - u.y * v.x; };
    const double apart = a.width + b.width + 2;
    return std::abs(cross(a.along, b.along)) < cutout::tuning::kLineBendSine &&
           std::abs(cross(a.along, b.through - a.through)) < apart &&
           std::abs(cross(b.along, a.through - b.through)) < apart;
}

// The pixels of `candidates` that lie on a straight run of them at least `length` long, in any of
// eight directions, and in no patch wider than `widest` (which a long run fits into whatever it is).
// A line passing behind the player shows between his legs or beside his head only in pieces too
// short to tell from a sock or an arm; but where it comes into the picture on both sides of him,
// the two runs fix it, and what of the candidates lies on the line between them is line too, as
// is a patch lying on such lines, where two of them cross.
cv::Mat straightLines(const cv::Mat& candidates, double length, double widest) {
    cv::Mat lines = cv::Mat::zeros(candidates.size(), CV_8UC1);
    if (cv::countNonZero(candidates) == 0) return lines;
    const int across = std::max(3, int(std::lround(widest)) | 1);
    cv::Mat wide;
    cv::morphologyEx(candidates, wide, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_ELLIPSE, {across, across}));
    cv::dilate(wide, wide, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
    wide &= candidates;
    const cv::Mat narrow = candidates & ~wide;
    const int n = std::max(5, int(std::lround(length)) | 1);
    const int half = n / 2;
    const cv::Rect inner(2, 2, candidates.cols - 4, candidates.rows - 4);
    std::vector<LineRun> runs;
    for (int k = 0; k < 8; ++k) {
        const double angle = k * CV_PI / 8;
        cv::Mat kernel = cv::Mat::zeros(n, n, CV_8UC1);
        cv::line(kernel,
                 cv::Point(int(std::lround(half - half * std::cos(angle))),
                           int(std::lround(half - half * std::sin(angle)))),
                 cv::Point(int(std::lround(half + half * std::cos(angle))),
                           int(std::lround(half + half * std::sin(angle)))),
                 cv::Scalar(1));
        cv::Mat opened, labels;
        cv::morphologyEx(candidates, opened, cv::MORPH_OPEN, kernel);
        opened &= narrow;
        lines |= opened;
        const int count = cv::connectedComponents(opened, labels, 8, CV_32S);
        std::vector<std::vector<cv::Point>> points(std::size_t(std::max(count, 1)));
        std::vector<bool> fromEdge(points.size(), false);
        for (int y = 0; y < labels.rows; ++y)
            for (int x = 0; x < labels.cols; ++x)
                if (const int r = labels.at<int>(y, x); r > 0) {
                    points[std::size_t(r)].emplace_back(x, y);
                    if (!inner.contains({x, y})) fromEdge[std::size_t(r)] = true;
                }
        for (std::size_t r = 1; r < points.size(); ++r)
            if (fromEdge[r] && points[r].size() >= std::size_t(n))
                runs.push_back(fitted(std::move(points[r])));
    }
    cv::Mat carried = cv::Mat::zeros(candidates.size(), CV_8UC1);
    const double reach = std::hypot(candidates.cols, candidates.rows);
    for (std::size_t i = 0; i < runs.size(); ++i)
        for (std::size_t j = i + 1; j < runs.size(); ++j) {
            if (!collinear(runs[i], runs[j])) continue;
            std::vector<cv::Point> both = runs[i].points;
            both.insert(both.end(), runs[j].points.begin(), runs[j].points.end());
            const LineRun line = fitted(std::move(both));
            cv::line(carried, cv::Point(line.through - reach * line.along),
                     cv::Point(line.through + reach * line.along), cv::Scalar(255),
                     std::max(runs[i].width, runs[j].width) + 2);
        }
    lines |= narrow & carried;
    cv::Mat patches;
    const int count = cv::connectedComponents(wide, patches, 8, CV_32S);
    std::vector<int> area(std::size_t(count), 0), onLines(std::size_t(count), 0);
    for (int y = 0; y < patches.rows; ++y)
        for (int x = 0; x < patches.cols; ++x)
            if (const int p = patches.at<int>(y, x); p > 0) {
                ++area[std::size_t(p)];
                onLines[std::size_t(p)] += carried.at<std::uint8_t>(y, x) != 0;
            }
    for (int p = 1; p < count; ++p)
        if (4 * onLines[std::size_t(p)] >= 3 * area[std::size_t(p)]) lines.setTo(255, patches == p);
    return lines;
}

// The edge's alpha from its colours. A pixel on the player's edge is a blend of him and the
// ground; the cut only says on which side of the edge it lies, and at 40 pixels a player is only
// a few pixels wide, so half a pixel of edge either way was a tenth of him. Each pixel along the
// edge takes the player's colour and the ground's from the nearest pixels surely of either (the
// pair that explains its colour best: a shin may have a sock and a line behind it) and its
// alpha is how far its colour lies from the ground's towards the player's.
void unmixEdge(const cv::Mat& bgr, cv::Mat& alpha) {
    const cv::Mat hard = alpha > 0.5f;
    cv::Mat inside, outside;
    cv::distanceTransform(hard, inside, cv::DIST_L2, 3);
    cv::distanceTransform(~hard, outside, cv::DIST_L2, 3);
    const int w = bgr.cols, h = bgr.rows;
    // Each pixel's depth into its own side of the hard edge, no deeper than the unmixing weighs,
    // and its colour: what every edge pixel within reach reads of it.
    cv::Mat depth(h, w, CV_32F);
    cv::Mat colour;
    bgr.convertTo(colour, CV_32FC3);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* in = hard.ptr<std::uint8_t>(y);
        const float* i = inside.ptr<float>(y);
        const float* o = outside.ptr<float>(y);
        float* d = depth.ptr<float>(y);
        for (int x = 0; x < w; ++x)
            d[x] = std::min(in[x] ? i[x] : o[x], cutout::tuning::kUnmixDepthPx);
    }
    // The colours of the surest pixels of either side near (x, y): on each side the deepest within
    // reach, in the order met.
    const auto surest = [&](int x, int y, std::vector<cv::Vec3f>& player, std::vector<cv::Vec3f>& ground) {
        player.clear();
        ground.clear();
        float deepestPlayer = 0, deepestGround = 0;
        const int left = std::max(0, x - cutout::tuning::kUnmixReachPx),
                  right = std::min(w - 1, x + cutout::tuning::kUnmixReachPx);
        for (int qy = std::max(0, y - cutout::tuning::kUnmixReachPx);
             qy <= std::min(h - 1, y + cutout::tuning::kUnmixReachPx); ++qy) {
            const std::uint8_t* in = hard.ptr<std::uint8_t>(qy);
            const float* d = depth.ptr<float>(qy);
            const cv::Vec3f* c = colour.ptr<cv::Vec3f>(qy);
            for (int qx = left; qx <= right; ++qx) {
                const bool his = in[qx] != 0;
                float& deepest = his ? deepestPlayer : deepestGround;
                std::vector<cv::Vec3f>& colours = his ? player : ground;
                if (d[qx] < deepest) continue;
                if (d[qx] > deepest) {
                    deepest = d[qx];
                    colours.clear();
                }
                colours.push_back(c[qx]);
            }
        }
    };
    cv::Mat unmixed = alpha.clone();
    // Each pixel reads the hard edge, the depths and the colours and writes its own alpha alone:
    // bands of rows run at once on OpenCV's threads and give the same alpha on any number of them.
    cv::parallel_for_(cv::Range(0, h), [&](const cv::Range& band) {
        std::vector<cv::Vec3f> player, ground, off;
        for (int y = band.start; y < band.end; ++y)
            for (int x = 0; x < w; ++x) {
                const bool in = hard.at<std::uint8_t>(y, x) != 0;
                if ((in ? inside : outside).at<float>(y, x) > 1.5f) continue;
                surest(x, y, player, ground);
                const cv::Vec3f c = colour.at<cv::Vec3f>(y, x);
                // How far the pixel lies from each ground colour, the same for every colour of his.
                off.clear();
                for (const cv::Vec3f& b : ground)
                    off.push_back(c - b);
                double best = std::numeric_limits<double>::infinity(), bestAlpha = -1, bestVisible = 0.5;
                for (const cv::Vec3f& f : player)
                    for (std::size_t j = 0; j < ground.size(); ++j) {
                        const cv::Vec3f& b = ground[j];
                        const cv::Vec3f span = f - b;
                        const double spread = span.dot(span);
                        if (spread <
                            cutout::tuning::kUnmixContrastLevels8 * cutout::tuning::kUnmixContrastLevels8)
                            continue;
                        const double a = std::clamp(double(off[j].dot(span)) / spread, 0.0, 1.0);
                        const cv::Vec3f miss = c - (b + float(a) * span);
                        if (const double e = miss.dot(miss); e < best) {
                            best = e;
                            bestAlpha = a;
                            const double widest =
                                std::max({std::abs(span[0]), std::abs(span[1]), std::abs(span[2])});
                            bestVisible = std::clamp(cutout::tuning::kUnmixVisibleLevels8 / widest,
                                                     cutout::tuning::kVisibleLeastRatio,
                                                     cutout::tuning::kVisibleMostRatio);
                        }
                    }
                if (bestAlpha < 0) continue;
                // Half covered where the blend first shows against the ground, not halfway: a low
                // contrast edge pixel is mostly ground to the eye.
                const double v = bestVisible;
                const double shown =
                    bestAlpha < v || v >= 1 ? 0.5 * bestAlpha / v : 0.5 + 0.5 * (bestAlpha - v) / (1 - v);
                unmixed.at<float>(y, x) = float(std::min(shown, 1.0));
            }
    });
    alpha = unmixed;
}

// The pixels of `mask` whose 8-connected part of it holds a pixel of `seeds`.
cv::Mat joinedTo(const cv::Mat& mask, const cv::Mat& seeds) {
    cv::Mat parts;
    const int n = cv::connectedComponents(mask, parts, 8, CV_32S);
    std::vector<bool> joined(std::size_t(n), false);
    for (int y = 0; y < parts.rows; ++y)
        for (int x = 0; x < parts.cols; ++x)
            if (seeds.at<std::uint8_t>(y, x)) joined[std::size_t(parts.at<int>(y, x))] = true;
    cv::Mat out = cv::Mat::zeros(mask.size(), CV_8UC1);
    for (int l = 1; l < n; ++l)
        if (joined[std::size_t(l)]) out.setTo(255, parts == l);
    return out;
}

// What the refinements after the graph cut read besides the figure, all on the cut's raster. Their
// lengths are in body heights (the figure's height on that raster), their colours in 8-bit levels.
struct Refining {
    // The raster lightly blurred (3 × 3), to compare him with the ground beside him.
    cv::Mat smooth;
    // What the cut was told is surely his: the click's disc and his axis.
    cv::Mat axis;
    // All the cut took for a player, a neighbour too: no ground to sample.
    cv::Mat player;
    // Painted lines, grass, a neighbour parted from him and the things behind him: ground wherever
    // they join him.
    cv::Mat groundOfLines;
    // Things behind him of colours none of him has (thingsBehind), which the graph cut kept.
    cv::Mat things;
    cv::Point seed;        // the click
    double bodyHeight = 0; // working pixels
    double pixel = 1;      // one pixel of the footage, in working pixels
    // A painted line under his feet that the cut took with him (paintedLineUnder).
    cv::Mat lineUnder;
};

// Whether the Lab colour `c` lies within `within` (8-bit Lab) of one of `cloth`.
bool clothAlike(const cv::Vec3f& c, const std::vector<cv::Vec3f>& cloth, double within) {
    const float reach = float(within * within);
    return std::ranges::any_of(cloth, [&](const cv::Vec3f& f) {
        const cv::Vec3f d = c - f;
        return d.dot(d) < reach;
    });
}

// The figure without what he touches: a traffic cone at his hand, a sign beside his head, a
// strip of verge behind his shoulders are joined to him only through a limb or a seam the cut
// closed, and are as unlike the ground as he is. Taken at `width`, the figure falls apart
// into his wide parts (head, trunk, thighs), all of them on his axis, and those of the things
// beside him; the latter and the rim the opening took off them go, while his thin parts (arms,
// shins) stay wherever they join what is left of him.
cv::Mat withoutTouched(const cv::Mat& bgr, const cv::Mat& figure, const cv::Mat& axis, int width, int reach,
                       const cv::Rect& person) {
    if (width < 3 || person.empty()) return figure;
    const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, {width, width});
    cv::Mat wide, labels;
    cv::morphologyEx(figure, wide, cv::MORPH_OPEN, disc);
    const int count = cv::connectedComponents(wide, labels, 8, CV_32S);
    if (count < 3) return figure;
    std::vector<bool> his(std::size_t(count), false);
    std::vector<int> lowest(std::size_t(count), -1), area(std::size_t(count), 0),
        inside(std::size_t(count), 0);
    for (int y = 0; y < labels.rows; ++y)
        for (int x = 0; x < labels.cols; ++x) {
            const auto l = std::size_t(labels.at<int>(y, x));
            if (axis.at<std::uint8_t>(y, x)) his[l] = true;
            lowest[l] = y;
            ++area[l];
            inside[l] += person.contains({x, y});
        }
    // A leg the axis does not run down stands on the ground as low as the one it does: a
    // thing beside him stands farther back, higher in the picture, or hangs from a post.
    int feet = -1;
    for (int l = 1; l < count; ++l)
        if (his[std::size_t(l)]) feet = std::max(feet, lowest[std::size_t(l)]);
    // A limb held out or a foot raised behind him lies mostly inside the detector's box, or is
    // mostly of the colours his axis runs over (his trousers, his boots).
    cv::Mat lab;
    cv::cvtColor(bgr, lab, cv::COLOR_BGR2Lab);
    std::vector<cv::Vec3f> cloth;
    for (int y = 0; y < axis.rows; ++y)
        for (int x = 0; x < axis.cols; ++x)
            if (axis.at<std::uint8_t>(y, x)) cloth.emplace_back(lab.at<cv::Vec3b>(y, x));
    const auto ofHisCloth = [&](int label) {
        int alike = 0, seen = 0;
        const int step = std::max(1, int(std::sqrt(area[std::size_t(label)] / 400.0)));
        for (int y = 0; y < labels.rows; y += step)
            for (int x = 0; x < labels.cols; x += step) {
                if (labels.at<int>(y, x) != label) continue;
                ++seen;
                alike +=
                    clothAlike(cv::Vec3f(lab.at<cv::Vec3b>(y, x)), cloth, cutout::tuning::kSameClothLab8);
            }
        return 2 * alike >= seen;
    };
    for (int l = 1; l < count; ++l)
        if (!his[std::size_t(l)] && (lowest[std::size_t(l)] >= feet - reach ||
                                     2 * inside[std::size_t(l)] >= area[std::size_t(l)] || ofHisCloth(l)))
            his[std::size_t(l)] = true;
    cv::Mat touched = cv::Mat::zeros(figure.size(), CV_8UC1), kept = cv::Mat::zeros(figure.size(), CV_8UC1);
    for (int l = 1; l < count; ++l)
        (his[std::size_t(l)] ? kept : touched).setTo(255, labels == l);
    if (cv::countNonZero(kept) == 0 || cv::countNonZero(touched) == 0) return figure;
    cv::dilate(touched, touched, disc);
    const cv::Mat rest = figure & ~(touched & ~kept);
    // What of the rest still joins his wide parts.
    return joinedTo(rest, kept);
}

// Whether `least` of the ground's `samples` lie within kBesideLevels8 of `c` on every channel.
bool groundAlike(const cv::Vec3s& c, const std::vector<cv::Vec3s>& samples, int least) {
    int alike = 0;
    for (const cv::Vec3s& g : samples)
        if (std::abs(c[0] - g[0]) <= cutout::tuning::kBesideLevels8 &&
            std::abs(c[1] - g[1]) <= cutout::tuning::kBesideLevels8 &&
            std::abs(c[2] - g[2]) <= cutout::tuning::kBesideLevels8 && ++alike >= least)
            return true;
    return false;
}

// Whether `c` is `ground` darkened evenly on every channel, down to kShadowDarkestShare: a shadow on it,
// or the dark rim the camera's sharpening draws along an edge.
bool evenlyDarker(const cv::Vec3b& c, const cv::Vec3d& ground) {
    double least = 9, most = 0;
    for (int k = 0; k < 3; ++k) {
        const double r = (c[k] + 1.0) / (ground[k] + 1.0);
        least = std::min(least, r);
        most = std::max(most, r);
    }
    return least > cutout::tuning::kShadowDarkestShare && most < 1 &&
           most - least < cutout::tuning::kShadowEvenShare;
}

// The figure with its shoes and its rim. Light grey shoes on grey tarmac, a white bag, the
// blurred edge of a sleeve are as plain as the ground to the crop's ground model, which knows
// the ground from the whole border; but beside him, on the same row, the ground is one colour,
// and what differs from it plainly is his (a shadow only darkens it evenly; a painted line or
// grass in `groundOfLines` is the ground's, as is a neighbour the figure was parted from).
// Across the foot of the figure all of his width may be his (the model lost whole shoes
// there), but no farther out than a toe from his shins; above, only a rim a few pixels wide
// around the figure.
cv::Mat withFeet(const Refining& r, const cv::Mat& figure) {
    const cv::Mat& smooth = r.smooth;
    const cv::Mat& groundOfLines = r.groundOfLines;
    const double bodyHeight = r.bodyHeight;
    const cv::Rect bounds = cv::boundingRect(figure);
    if (bounds.empty() || bodyHeight < 20) return figure;
    const int bottom = bounds.br().y - 1;
    const int feetTop =
        std::max(0, int(std::lround(bottom - cutout::tuning::kFeetAboveBodyHeights * bodyHeight)));
    const int top = bounds.y;
    const int last = std::min(figure.rows - 1,
                              int(std::lround(bottom + cutout::tuning::kFeetBelowBodyHeights * bodyHeight)));
    const int near = std::max(1, int(std::lround(cutout::tuning::kFeetGroundNearBodyHeights * bodyHeight)));
    const int far =
        std::max(near + 2, int(std::lround(cutout::tuning::kFeetGroundFarBodyHeights * bodyHeight)));
    const int reach = std::max(1, int(std::lround(cutout::tuning::kFeetReachBodyHeights * bodyHeight)));
    const cv::Rect span = bounds;
    cv::Mat ring;
    cv::dilate(figure, ring, cv::getStructuringElement(cv::MORPH_ELLIPSE, {2 * reach + 1, 2 * reach + 1}));
    cv::Mat off;
    cv::dilate(figure, off, cv::getStructuringElement(cv::MORPH_ELLIPSE, {2 * near + 1, 2 * near + 1}));
    cv::Mat feet = figure.clone();
    // The columns a shoe may lie in: those of his shins across the foot of the figure, and a
    // toe's length either side of them.
    const int sideways =
        std::max(reach, int(std::lround(cutout::tuning::kFeetSidewaysBodyHeights * bodyHeight)));
    std::vector<bool> shoe(std::size_t(figure.cols), false);
    for (int y = feetTop; y <= bottom; ++y)
        for (int x = 0; x < figure.cols; ++x)
            if (figure.at<std::uint8_t>(y, x))
                for (int d = std::max(0, x - sideways); d <= std::min(figure.cols - 1, x + sideways); ++d)
                    shoe[std::size_t(d)] = true;
    std::vector<cv::Vec3s> samples;
    for (int y = top; y <= last; ++y) {
        const auto beside = cutout::groundOnRow(smooth, off, y, span, far, near, samples);
        if (!beside) continue;
        const cv::Vec3d ground = *beside;
        for (int x = std::max(0, span.x - reach); x < std::min(smooth.cols, span.br().x + reach); ++x) {
            if (y < feetTop ? !ring.at<std::uint8_t>(y, x) : !shoe[std::size_t(x)]) continue;
            const cv::Vec3b c = smooth.at<cv::Vec3b>(y, x);
            double most = 0;
            for (int k = 0; k < 3; ++k)
                most = std::max(most, std::abs(c[k] - ground[k]));
            if (most > cutout::tuning::kFeetContrastLevels8 && !evenlyDarker(c, ground) &&
                !groundOfLines.at<std::uint8_t>(y, x))
                feet.at<std::uint8_t>(y, x) = 255;
        }
    }
    // Only what joins him.
    return joinedTo(feet, figure);
}

// What in `window` (not of `figure` nor of the ground's lines) differs from the ground beside the
// window on its rows, sampled clear of the figure: a head's or its hair's pixels, where the
// ground there has a colour or two of its own.
cv::Mat unlikeTheGroundBeside(const cv::Mat& smooth, const cv::Mat& figure, const cv::Mat& groundOfLines,
                              const cv::Rect& window, double bodyHeight) {
    const int near = std::max(1, int(std::lround(cutout::tuning::kHeadGroundNearBodyHeights * bodyHeight)));
    const int far =
        std::max(near + 2, int(std::lround(cutout::tuning::kHeadGroundFarBodyHeights * bodyHeight)));
    const int rows = std::max(1, int(std::lround(cutout::tuning::kBesideRowsBodyHeights * bodyHeight)));
    cv::Mat off;
    cv::dilate(figure, off, cv::getStructuringElement(cv::MORPH_ELLIPSE, {2 * near + 1, 2 * near + 1}));
    cv::Mat unlike = cv::Mat::zeros(figure.size(), CV_8UC1);
    std::vector<cv::Vec3s> samples;
    for (int y = window.y; y < window.br().y; ++y) {
        samples.clear();
        for (int r = std::max(0, y - rows); r <= std::min(smooth.rows - 1, y + rows); ++r)
            for (int x = std::max(0, window.x - near - far);
                 x < std::min(smooth.cols, window.br().x + near + far); ++x)
                if ((x < window.x - near || x >= window.br().x + near) && !off.at<std::uint8_t>(r, x))
                    samples.emplace_back(smooth.at<cv::Vec3b>(r, x));
        if (samples.size() < std::size_t(5 * cutout::tuning::kBesideLeastSamples)) continue;
        const int least = std::max(cutout::tuning::kBesideLeastSamples,
                                   int(cutout::tuning::kBesideShare * double(samples.size())));
        const cv::Vec3d typical = cutout::medianColour(samples);
        for (int x = window.x; x < window.br().x; ++x) {
            const cv::Vec3b& c = smooth.at<cv::Vec3b>(y, x);
            if (figure.at<std::uint8_t>(y, x) || groundOfLines.at<std::uint8_t>(y, x) ||
                evenlyDarker(c, typical) || groundAlike(cv::Vec3s(c), samples, least))
                continue;
            unlike.at<std::uint8_t>(y, x) = 255;
        }
    }
    return unlike;
}

// The figure with its head. A bald head, a face or a white hood on light tarmac is as plain as
// the ground to the crop's ground model and to the cut, which then leave him headless; but right
// beside where his shoulders say the head sits the ground has a colour or two, and what differs
// from them there and hangs from his neck is his head. Only that window above his shoulders is
// grown: a painted line or a neighbour's head further out is none of his. `pixel` is the size of
// one pixel of the footage on `smooth`.
cv::Mat withHead(const Refining& r, const cv::Mat& figure) {
    const cv::Mat& smooth = r.smooth;
    const cv::Mat& groundOfLines = r.groundOfLines;
    const cv::Point seed = r.seed;
    const double bodyHeight = r.bodyHeight, pixel = r.pixel;
    if (bodyHeight < 20 || cv::countNonZero(figure) == 0) return figure;
    const int reach = int(std::lround(cutout::tuning::kTorsoReachBodyHeights * bodyHeight));
    const auto rowSpan = [&](int y) {
        int first = -1, last = -1;
        const auto* row = figure.ptr<std::uint8_t>(y);
        for (int x = std::max(0, seed.x - reach); x <= std::min(figure.cols - 1, seed.x + reach); ++x)
            if (row[x]) {
                if (first < 0) first = x;
                last = x;
            }
        return std::pair{first, last};
    };
    std::vector<int> widths;
    for (int y = std::max(0, int(std::lround(seed.y - cutout::tuning::kTorsoAboveBodyHeights * bodyHeight)));
         y <= std::min(figure.rows - 1,
                       int(std::lround(seed.y + cutout::tuning::kTorsoBelowBodyHeights * bodyHeight)));
         ++y)
        if (const auto [first, last] = rowSpan(y); first >= 0) widths.push_back(last - first + 1);
    if (widths.empty()) return figure;
    std::nth_element(widths.begin(), widths.begin() + std::ptrdiff_t(widths.size() / 2), widths.end());
    const int torso = widths[widths.size() / 2];
    // Going up from the chest, not down from the top: the cut may have joined a verge or a line
    // to him above his head.
    int shoulders = -1;
    double centre = 0;
    for (int y = std::clamp(seed.y, 0, figure.rows - 1); y >= 0; --y) {
        const auto [first, last] = rowSpan(y);
        if (first < 0 || last - first + 1 < cutout::tuning::kShoulderShare * torso) break;
        shoulders = y;
        centre = (first + last) / 2.0;
    }
    if (shoulders < 0) return figure;
    const int half = std::max(1, int(std::lround(cutout::tuning::kHeadWidthShoulderShare * torso / 2)));
    const int middle = int(std::lround(centre));
    const cv::Rect window =
        cv::Rect(cv::Point(middle - half,
                           int(std::lround(shoulders - cutout::tuning::kHeadAboveBodyHeights * bodyHeight))),
                 cv::Point(middle + half + 1, shoulders + 1)) &
        cv::Rect(cv::Point(), figure.size());
    if (window.empty()) return figure;

    cv::Mat head = unlikeTheGroundBeside(smooth, figure, groundOfLines, window, bodyHeight);
    // A rim of a pixel or two that differs from the ground is his edge's blend, which the edge's
    // unmixing weighs: only what lies about a wider patch is head. And it hangs from his neck,
    // not from the top of a head already there (a post or a line behind it).
    const int radius =
        std::max({1, int(std::lround(cutout::tuning::kBesideWidestBodyHeights * bodyHeight / 2)),
                  int(std::lround(pixel))});
    const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, {2 * radius + 1, 2 * radius + 1});
    cv::Mat patches;
    cv::morphologyEx(head, patches, cv::MORPH_OPEN, disc);
    cv::dilate(patches, patches, disc);
    cv::Mat neck = cv::Mat::zeros(figure.size(), CV_8UC1);
    const int neckTop =
        std::max(0, int(std::lround(shoulders - cutout::tuning::kNeckBodyHeights * bodyHeight)));
    figure.rowRange(neckTop, shoulders + 1).copyTo(neck.rowRange(neckTop, shoulders + 1));
    cv::dilate(neck, neck, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
    return figure | (joinedTo(head, head & neck) & patches);
}

// The figure without the thin strips that stick out of it: where the ground changes behind him
// (grass to kerb, kerb to tarmac), the blurred border between the two is unlike either and
// joins his outline as a line a pixel thick that runs on past him. His feet are left as they
// are (withFeet decides them): an ankle or a shoe's toe seen from the side is as thin.
cv::Mat withoutSlivers(const Refining& r, const cv::Mat& figure) {
    const cv::Mat& axis = r.axis;
    const double bodyHeight = r.bodyHeight;
    const cv::Rect bounds = cv::boundingRect(figure);
    if (bounds.empty()) return figure;
    const int limb = std::max(3, int(std::lround(cutout::tuning::kSliverWidthBodyHeights * bodyHeight)) | 1);
    cv::Mat wide;
    cv::morphologyEx(figure, wide, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_ELLIPSE, {limb, limb}));
    cv::Mat thin = figure & ~wide;
    const int feet = std::clamp(
        int(std::lround(bounds.br().y - cutout::tuning::kFeetAboveBodyHeights * bodyHeight)), 0, thin.rows);
    thin.rowRange(feet, thin.rows).setTo(0);
    cv::Mat away, parts;
    cv::distanceTransform(~wide, away, cv::DIST_L2, 3);
    const int count = cv::connectedComponents(thin, parts, 8, CV_32S);
    std::vector<float> farthest(std::size_t(count), 0);
    for (int y = 0; y < parts.rows; ++y)
        for (int x = 0; x < parts.cols; ++x)
            if (const int l = parts.at<int>(y, x); l > 0)
                farthest[std::size_t(l)] = std::max(farthest[std::size_t(l)], away.at<float>(y, x));
    cv::Mat strips = cv::Mat::zeros(figure.size(), CV_8UC1);
    for (int l = 1; l < count; ++l)
        if (farthest[std::size_t(l)] >= cutout::tuning::kSliverReachBodyHeights * bodyHeight)
            strips.setTo(255, parts == l);
    if (cv::countNonZero(strips) == 0) return figure;
    const cv::Mat kept = joinedTo(figure & ~strips, axis);
    // A figure that is mostly thin is a small player's, whose limbs are all a pixel or two.
    return 2 * cv::countNonZero(kept) < cv::countNonZero(figure) ? figure : kept;
}

// The figure without what has the colours of the ground beside him on his own rows: a strip of
// gravel, a kerb or the verge the cut joined to his side or his head. The crop's ground model
// learnt the ground from the border, where the ground may be another (tarmac there, gravel
// here); the ground right beside him on the same rows is the one behind him, texture and all.
// The ground is sampled off the figure and off whatever else the cut took for a player (a
// neighbour beside him is no ground). His feet are left as they are (withFeet decides them),
// and so is the figure when little of it would be left: the ground beside him is then too like
// him to tell them apart. What is left is the part joined to his axis, with its holes filled.
cv::Mat withoutGroundBeside(const Refining& r, const cv::Mat& figure) {
    const cv::Mat& smooth = r.smooth;
    const cv::Mat& others = r.player;
    const cv::Mat& axis = r.axis;
    const double bodyHeight = r.bodyHeight;
    const cv::Rect bounds = cv::boundingRect(figure);
    if (bounds.empty()) return figure;
    const int near = std::max(2, int(std::lround(cutout::tuning::kBesideNearBodyHeights * bodyHeight)));
    cv::Mat off;
    cv::dilate(figure, off, cv::getStructuringElement(cv::MORPH_ELLIPSE, {2 * near + 1, 2 * near + 1}));
    off |= others;
    const int rows = std::max(1, int(std::lround(cutout::tuning::kBesideRowsBodyHeights * bodyHeight)));
    const int last = std::min(
        bounds.br().y, int(std::lround(bounds.br().y - cutout::tuning::kFeetAboveBodyHeights * bodyHeight)));
    cv::Mat ground = cv::Mat::zeros(figure.size(), CV_8UC1);
    std::vector<cv::Vec3s> samples;
    for (int y = bounds.y; y < last; ++y) {
        samples.clear();
        // Every other pixel, staggered from row to row, is plenty and halves the time.
        for (int r = std::max(0, y - rows); r <= std::min(smooth.rows - 1, y + rows); ++r)
            for (int x = r & 1; x < smooth.cols; x += 2)
                if (!off.at<std::uint8_t>(r, x)) samples.emplace_back(smooth.at<cv::Vec3b>(r, x));
        const int least = std::max(cutout::tuning::kBesideLeastSamples,
                                   int(cutout::tuning::kBesideShare * double(samples.size())));
        if (samples.size() < std::size_t(5 * cutout::tuning::kBesideLeastSamples)) continue;
        for (int x = bounds.x; x < bounds.br().x; ++x) {
            if (!figure.at<std::uint8_t>(y, x)) continue;
            if (groundAlike(cv::Vec3s(smooth.at<cv::Vec3b>(y, x)), samples, least))
                ground.at<std::uint8_t>(y, x) = 255;
        }
    }
    // A rim of the ground's colours is his edge blended with the ground, which the edge's
    // unmixing weighs: only patches wider than it go.
    const int across =
        std::max(3, int(std::lround(cutout::tuning::kBesideWidestBodyHeights * bodyHeight)) | 1);
    cv::morphologyEx(ground, ground, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_ELLIPSE, {across, across}));
    const cv::Mat kept = joinedTo(figure & ~ground, axis);
    if (2 * cv::countNonZero(kept) < cv::countNonZero(figure)) return figure;
    // A hole in him is his: a buckle or a shadowed fold of his own as grey as the tarmac.
    cv::Mat border = cv::Mat::zeros(figure.size(), CV_8UC1);
    cv::rectangle(border, cv::Rect(cv::Point(), figure.size()), cv::Scalar(255), 1);
    const cv::Mat outside = joinedTo(~kept, border & ~kept);
    return kept | (figure & ~outside);
}

// The things behind him in `figure` (on `smooth`), with the blend along their edges: parts of
// colours none of his axis runs over that his axis does not run through, that do not come down
// to his feet (a shoe of another colour) and are no part of his head over his axis. Of the disc at
// the click, which may reach past the garment clicked on, only the click itself counts.
cv::Mat thingsBehind(const cv::Mat& smooth, const cv::Mat& figure, const cv::Mat& axis, cv::Point seed,
                     double bodyHeight) {
    cv::Mat things = cv::Mat::zeros(figure.size(), CV_8UC1);
    const cv::Rect bounds = cv::boundingRect(figure);
    if (bounds.empty() || bodyHeight < 20) return things;
    cv::Mat lab;
    cv::cvtColor(smooth, lab, cv::COLOR_BGR2Lab);
    const double clicked = std::max(1.5, cutout::tuning::kSeedRadiusBodyHeights * bodyHeight + 0.5);
    std::vector<cv::Vec3f> cloth;
    for (int y = 0; y < axis.rows; ++y)
        for (int x = 0; x < axis.cols; ++x)
            if (axis.at<std::uint8_t>(y, x) &&
                (std::hypot(x - seed.x, y - seed.y) > clicked || cv::Point(x, y) == seed))
                cloth.emplace_back(lab.at<cv::Vec3b>(y, x));
    if (cloth.empty()) return things;
    cv::Mat foreign = cv::Mat::zeros(figure.size(), CV_8UC1);
    for (int y = bounds.y; y < bounds.br().y; ++y)
        for (int x = bounds.x; x < bounds.br().x; ++x)
            if (figure.at<std::uint8_t>(y, x) &&
                !clothAlike(cv::Vec3f(lab.at<cv::Vec3b>(y, x)), cloth, cutout::tuning::kForeignClothLab8))
                foreign.at<std::uint8_t>(y, x) = 255;
    const int width =
        std::max(3, int(std::lround(cutout::tuning::kForeignWidthBodyHeights * bodyHeight)) | 1);
    cv::Mat wide, parts;
    cv::morphologyEx(foreign, wide, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_ELLIPSE, {width, width}));
    const int count = cv::connectedComponents(wide, parts, 8, CV_32S);
    if (count < 2) return things;
    const int head = bounds.y + int(std::lround(cutout::tuning::kForeignBelowTopBodyHeights * bodyHeight));
    const int feet = bounds.br().y - int(std::lround(cutout::tuning::kFeetAboveBodyHeights * bodyHeight));
    // His head lies over the top of his axis; a thing at his head's height beside it (a cone he
    // holds up) does not.
    cv::Point top(-1, -1);
    for (int y = 0; y < axis.rows && top.y < 0; ++y)
        for (int x = 0; x < axis.cols; ++x)
            if (axis.at<std::uint8_t>(y, x)) {
                top = {x, y};
                break;
            }
    const double headReach = cutout::tuning::kHeadBesideAxisBodyHeights * bodyHeight;
    std::vector<bool> his(std::size_t(count), false);
    for (int y = 0; y < parts.rows; ++y)
        for (int x = 0; x < parts.cols; ++x)
            if (const auto l = std::size_t(parts.at<int>(y, x));
                l > 0 && (axis.at<std::uint8_t>(y, x) ||
                          (y < head && (top.y < 0 || std::abs(x - top.x) <= headReach)) || y >= feet))
                his[l] = true;
    for (int l = 1; l < count; ++l)
        if (!his[std::size_t(l)]) things.setTo(255, parts == l);
    if (cv::countNonZero(things) == 0) return things;
    things = joinedTo(foreign, things);
    cv::dilate(things, things, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
    return things;
}

// The figure without the things behind him (`Refining::things`): what is left is the part joined
// to his axis, unless little would be.
cv::Mat withoutThingsBehind(const Refining& r, const cv::Mat& figure) {
    if (cv::countNonZero(r.things & figure) == 0) return figure;
    const cv::Mat kept = joinedTo(figure & ~r.things, r.axis);
    return 2 * cv::countNonZero(kept) < cv::countNonZero(figure) ? figure : kept;
}

// ------------------------------------------------------------------------------------------------

// The figure with the hair on its head: what differs from the ground beside the head's window,
// joins the figure, ends inside the window (a line or a post behind him runs on out of it) and
// sits on the head.
cv::Mat withHair(const Refining& r, const cv::Mat& figure) {
    const cv::Mat& smooth = r.smooth;
    const double bodyHeight = r.bodyHeight;
    const cv::Rect bounds = cv::boundingRect(figure);
    if (bounds.empty() || bodyHeight < 20) return figure;
    cv::Point axisTop(-1, -1);
    for (int y = 0; y < r.axis.rows && axisTop.y < 0; ++y)
        for (int x = 0; x < r.axis.cols; ++x)
            if (r.axis.at<std::uint8_t>(y, x)) {
                axisTop = {x, y};
                break;
            }
    if (axisTop.y < 0) return figure;
    // The head's rows: the run of the figure nearest the axis's top column on each.
    const int reach = std::max(1, int(std::lround(cutout::tuning::kHeadBesideAxisBodyHeights * bodyHeight)));
    const auto runAt = [&](int y) {
        const auto* row = figure.ptr<std::uint8_t>(y);
        int best = -1;
        for (int x = std::max(0, axisTop.x - reach); x <= std::min(figure.cols - 1, axisTop.x + reach); ++x)
            if (row[x] && (best < 0 || std::abs(x - axisTop.x) < std::abs(best - axisTop.x))) best = x;
        if (best < 0) return std::pair{-1, -1};
        int first = best, last = best;
        while (first > 0 && row[first - 1])
            --first;
        while (last < figure.cols - 1 && row[last + 1])
            ++last;
        return std::pair{first, last};
    };
    int top = -1;
    const int lowest = std::min(bounds.br().y - 1, std::max(axisTop.y, bounds.y + reach));
    for (int y = bounds.y; y <= lowest && top < 0; ++y)
        if (runAt(y).first >= 0) top = y;
    if (top < 0) return figure;
    std::vector<int> widths, middles;
    for (int y = top;
         y <= std::min(figure.rows - 1,
                       top + int(std::lround(cutout::tuning::kHairHeadRowsBodyHeights * bodyHeight)));
         ++y)
        if (const auto [first, last] = runAt(y); first >= 0) {
            widths.push_back(last - first + 1);
            middles.push_back(first + last);
        }
    if (widths.empty()) return figure;
    const auto median = [](std::vector<int>& v) {
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const int width = median(widths), middle = median(middles) / 2;
    const int beside = std::max(1, int(std::lround(cutout::tuning::kHairBesideHeadWidths * width)));
    const cv::Rect window =
        cv::Rect(cv::Point(middle - beside,
                           int(std::lround(top - cutout::tuning::kHairAboveBodyHeights * bodyHeight))),
                 cv::Point(middle + beside + 1,
                           int(std::lround(top + cutout::tuning::kHairBelowBodyHeights * bodyHeight)) + 1)) &
        cv::Rect(cv::Point(), figure.size());
    if (window.empty()) return figure;

    cv::Mat hair = unlikeTheGroundBeside(smooth, figure, r.groundOfLines, window, bodyHeight);
    // Not a rim of his edge's blend (the edge's unmixing weighs it): only about a wider patch.
    const int radius =
        std::max({1, int(std::lround(cutout::tuning::kBesideWidestBodyHeights * bodyHeight / 2)),
                  int(std::lround(r.pixel))});
    const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, {2 * radius + 1, 2 * radius + 1});
    cv::Mat patches;
    cv::morphologyEx(hair, patches, cv::MORPH_OPEN, disc);
    cv::dilate(patches, patches, disc);
    hair &= patches;
    cv::Mat touching;
    const int gap = std::max(1, int(std::lround(cutout::tuning::kHairGapBodyHeights * bodyHeight)));
    cv::dilate(figure, touching, cv::getStructuringElement(cv::MORPH_ELLIPSE, {2 * gap + 1, 2 * gap + 1}));
    cv::Mat parts;
    const int count = cv::connectedComponents(hair, parts, 8, CV_32S);
    std::vector<bool> joins(std::size_t(count), false), runsOut(std::size_t(count), false);
    std::vector<double> column(std::size_t(count), 0), row(std::size_t(count), 0);
    std::vector<int> area(std::size_t(count), 0);
    for (int y = window.y; y < window.br().y; ++y)
        for (int x = window.x; x < window.br().x; ++x)
            if (const auto l = std::size_t(parts.at<int>(y, x)); l > 0) {
                joins[l] = joins[l] || touching.at<std::uint8_t>(y, x);
                column[l] += x;
                row[l] += y;
                ++area[l];
                // The window's top and sides, also where the raster ends it: what runs on past
                // what is seen is not known to end on his head.
                runsOut[l] = runsOut[l] || y == window.y || x == window.x || x == window.br().x - 1;
            }
    // And it sits on the head: centred over it, mostly above its top row (the ground's texture
    // beside a head is off to one side of it).
    cv::Mat out = figure.clone();
    for (int l = 1; l < count; ++l) {
        const auto k = std::size_t(l);
        if (!joins[k] || runsOut[k] || std::abs(column[k] / area[k] - middle) > width / 2.0 ||
            row[k] / area[k] > top)
            continue;
        out.setTo(255, parts == l);
    }
    return out;
}

// ------------------------------------------------------------------------------------------------

// The painted line in `figure` (on `smooth`) under his feet, as the block above tells it; `others`
// is all the cut took for a player, no ground to sample. `pixel`: one footage pixel.
cv::Mat paintedLineUnder(const cv::Mat& smooth, const cv::Mat& figure, const cv::Mat& others,
                         double bodyHeight, double pixel) {
    cv::Mat line = cv::Mat::zeros(figure.size(), CV_8UC1);
    const cv::Rect bounds = cv::boundingRect(figure);
    if (bounds.empty() || bodyHeight < 20) return line;
    const int bottom = bounds.br().y - 1;
    const int from =
        std::max(bounds.y, int(std::lround(bottom - cutout::tuning::kLineUnderRowsBodyHeights * bodyHeight)));
    const int near = std::max(2, int(std::lround(cutout::tuning::kBesideNearBodyHeights * bodyHeight)));
    cv::Mat off;
    cv::dilate(figure, off, cv::getStructuringElement(cv::MORPH_ELLIPSE, {2 * near + 1, 2 * near + 1}));
    off |= others;
    const int window =
        std::max(2, int(std::lround(cutout::tuning::kLineUnderWindowBodyHeights * bodyHeight)));
    // `pale`: no darker than the ground around it, as the blend of a line's rim with the ground.
    cv::Mat lighter = cv::Mat::zeros(figure.size(), CV_8UC1), pale = lighter.clone();
    std::vector<cv::Vec3s> samples;
    for (int y = from; y <= bottom; ++y) {
        samples.clear();
        // As many rows at the raster's end, where the line may fill those left. Every other pixel
        // of every other row is plenty.
        const int first = std::clamp(y - window, 0, std::max(0, smooth.rows - 1 - 2 * window));
        for (int r = first; r <= std::min(smooth.rows - 1, first + 2 * window); r += 2)
            for (int x = (r / 2) & 1; x < smooth.cols; x += 2)
                if (!off.at<std::uint8_t>(r, x)) samples.emplace_back(smooth.at<cv::Vec3b>(r, x));
        if (samples.size() < std::size_t(5 * cutout::tuning::kBesideLeastSamples)) continue;
        const cv::Vec3d ground = cutout::medianColour(samples);
        for (int x = bounds.x; x < bounds.br().x; ++x) {
            if (!figure.at<std::uint8_t>(y, x)) continue;
            const cv::Vec3b c = smooth.at<cv::Vec3b>(y, x);
            const double sum = double(c[0]) + c[1] + c[2] - ground[0] - ground[1] - ground[2];
            const bool darker = c[0] < ground[0] - cutout::tuning::kLineUnderNotDarkerLevels8 ||
                                c[1] < ground[1] - cutout::tuning::kLineUnderNotDarkerLevels8 ||
                                c[2] < ground[2] - cutout::tuning::kLineUnderNotDarkerLevels8;
            if (darker) continue;
            pale.at<std::uint8_t>(y, x) = 255;
            if (sum >= cutout::tuning::kLineUnderLighterLevels8) lighter.at<std::uint8_t>(y, x) = 255;
        }
    }
    const double widest = std::max(cutout::tuning::kLineUnderWidestBodyHeights * bodyHeight,
                                   cutout::tuning::kLineUnderWidestPx * pixel);
    // The straight bands among `lit`, framed in ground: a band the raster's end cuts is no wider
    // for it.
    const int frame = int(std::ceil(widest)) + 2;
    const auto bandsOf = [&](const cv::Mat& lit) {
        cv::Mat framed;
        cv::copyMakeBorder(lit, framed, frame, frame, frame, frame, cv::BORDER_CONSTANT, cv::Scalar(0));
        return straightLines(framed, cutout::tuning::kLeastLineBodyHeights * bodyHeight,
                             widest)(cv::Rect(frame, frame, lit.cols, lit.rows));
    };
    cv::Mat bands = bandsOf(lighter);
    // Where a box ends inside the line, a dark shoe on it parts it on every row the raster holds,
    // into runs shorter than a line: then it is looked for across gaps a shoe's width.
    if (cv::countNonZero(bands) == 0) {
        const int gap =
            std::max(1, int(std::lround(cutout::tuning::kLineUnderShoeGapBodyHeights * bodyHeight))) | 1;
        cv::Mat bridged;
        cv::morphologyEx(lighter, bridged, cv::MORPH_CLOSE,
                         cv::getStructuringElement(cv::MORPH_ELLIPSE, {gap, gap}));
        bands = bandsOf(bridged) & lighter;
    }
    cv::Mat parts, stats, centres;
    const int count = cv::connectedComponentsWithStats(bands, parts, stats, centres, 8, CV_32S);
    if (count < 2) return line;
    const cv::Mat rest = figure & ~lighter;
    const int legRows =
        std::max(2, int(std::lround(cutout::tuning::kLineUnderLegRowsBodyHeights * bodyHeight)));
    const double toe = std::max(2.0, cutout::tuning::kFeetSidewaysBodyHeights * bodyHeight),
                 oneSide = cutout::tuning::kLineUnderOneSideBodyHeights * bodyHeight;
    cv::Mat joins, joinStats, joinCentres;
    const int joinCount = cv::connectedComponentsWithStats(lighter, joins, joinStats, joinCentres, 8, CV_32S);
    const int rim = std::max(1, int(std::lround(cutout::tuning::kLineUnderRimPx * pixel)));
    cv::Mat lab;
    cv::cvtColor(smooth, lab, cv::COLOR_BGR2Lab);
    for (int l = 1; l < count; ++l) {
        const int top = stats.at<int>(l, cv::CC_STAT_TOP);
        const int last = top + stats.at<int>(l, cv::CC_STAT_HEIGHT) - 1;
        const cv::Mat band = parts == l;
        // Its reach along its rows, with the lighter pixels joined to it (the cut may end the
        // straight run short of where the line leaves the figure) and those lying within its rows
        // (the line beyond a dark shoe that parts it).
        int left = figure.cols, right = -1;
        cv::Mat reach = cv::Mat::zeros(figure.size(), CV_8UC1);
        {
            std::vector<int> labels;
            for (int y = top; y <= last; ++y)
                for (int x = 0; x < figure.cols; ++x)
                    if (band.at<std::uint8_t>(y, x)) labels.push_back(joins.at<int>(y, x));
            for (int j = 1; j < joinCount; ++j)
                if (joinStats.at<int>(j, cv::CC_STAT_TOP) >= top - rim &&
                    joinStats.at<int>(j, cv::CC_STAT_TOP) + joinStats.at<int>(j, cv::CC_STAT_HEIGHT) - 1 <=
                        last + rim)
                    labels.push_back(j);
            for (int y = top; y <= last; ++y)
                for (int x = 0; x < figure.cols; ++x)
                    if (const int j = joins.at<int>(y, x);
                        j > 0 && std::ranges::find(labels, j) != labels.end()) {
                        reach.at<std::uint8_t>(y, x) = 255;
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
        }
        int legsLeft = figure.cols, legsRight = -1;
        for (int y = std::max(0, top - legRows); y < top; ++y)
            for (int x = 0; x < figure.cols; ++x)
                if (rest.at<std::uint8_t>(y, x)) {
                    legsLeft = std::min(legsLeft, x);
                    legsRight = std::max(legsRight, x);
                }
        if (legsRight < 0) continue;
        const double outLeft = legsLeft - left, outRight = right - legsRight;
        if (!((outLeft > toe && outRight > toe) || std::max(outLeft, outRight) >= oneSide)) continue;
        line.setTo(255, band | reach);
        // With its blurred rims above and below, where they are no darker than the ground.
        cv::Mat rims;
        cv::dilate(band | reach, rims, cv::getStructuringElement(cv::MORPH_RECT, {1, 2 * rim + 1}));
        line.setTo(255, rims & pale);
        // What of its colour shows between his legs on its rows is the line too.
        std::vector<cv::Vec3s> colours;
        for (int y = top; y <= last; ++y)
            for (int x = left; x <= right; ++x)
                if (band.at<std::uint8_t>(y, x)) colours.emplace_back(lab.at<cv::Vec3b>(y, x));
        const cv::Vec3d colour = cutout::medianColour(colours);
        for (int y = top; y <= last; ++y)
            for (int x = bounds.x; x < bounds.br().x; ++x)
                if (figure.at<std::uint8_t>(y, x) && cv::norm(cv::Vec3d(lab.at<cv::Vec3b>(y, x)) - colour) <=
                                                         cutout::tuning::kLineUnderAlikeLab8)
                    line.at<std::uint8_t>(y, x) = 255;
    }
    return line;
}

// The figure without the painted line under his feet (`Refining::lineUnder`): what is left is the
// part joined to his axis, unless little would be.
cv::Mat withoutLineUnder(const Refining& r, const cv::Mat& figure) {
    if (cv::countNonZero(r.lineUnder & figure) == 0) return figure;
    const cv::Mat kept = joinedTo(figure & ~r.lineUnder, r.axis);
    return 2 * cv::countNonZero(kept) < cv::countNonZero(figure) ? figure : kept;
}

// The shoes under his legs (CutoutShoes.h), read off the refinements' raster.
cv::Mat withShoesUnderLegs(const Refining& r, const cv::Mat& figure) {
    return cutout::withShoesUnderLegs(r.smooth, r.groundOfLines, figure, r.bodyHeight);
}

// One refinement of the figure the graph cut gave: it reads the figure so far (and what
// `Refining` holds) and writes the next.
struct Refinement {
    const char* name;
    cv::Mat (*refine)(const Refining&, const cv::Mat& figure);
};

// The refinements in their order. The things behind him go first, and stay out: the later stages
// take none of them back. Slivers go before the ground beside him is judged (their own
// colours, a blend of two grounds, are no ground's) and again after his head, rim and shoes are
// added, which may hang on what is left of one.
constexpr Refinement kRefinements[] = {
    {"things behind", withoutThingsBehind}, // drops what has colours none of him has
    {"line under him", withoutLineUnder},   // drops the painted line he stands on beside his shoes
    {"slivers", withoutSlivers},            // drops thin strips of a ground's edge sticking out of him
    {"ground beside", withoutGroundBeside}, // drops what has the colours of the ground on his rows
    {"head", withHead},                     // adds the head above his shoulders
    {"hair", withHair},                     // adds the hair that lies on his head
    {"feet", withFeet},                     // adds his shoes across his foot and the rim above it
    {"shoes", withShoesUnderLegs},          // adds the shoes under his legs, dark ones too
    {"slivers again", withoutSlivers},      // drops the strips the head, rim and shoes hang on
};

// The click in pixels of a crop of w × h, inside it.
cv::Point2d seedPixel(Point seed, int w, int h) {
    return {std::clamp(seed.x * w, 0.0, w - 1.0), std::clamp(seed.y * h, 0.0, h - 1.0)};
}

// The crop's ground model, the region that stands out from it joined to the click, and the
// detector's person under the click.
struct Under {
    std::optional<cutout::GroundModel> model;
    std::optional<cv::Rect> keyedBox;
    std::optional<cv::Rect2d> detected;
};

// The body: the detector's person under the click, seen with the frame around the crop, so that
// he is found whole where the crop cuts him; else the region that stands out from the ground
// joined to the click. A click where nothing stands out is on the ground: the detector is not
// asked then.
Under lookedUnder(const cv::Mat& bgr, cv::Point2d seedAt, const ClickPlayerCutout::Ground& ground) {
    Under under;
    under.model.emplace(bgr, ground.color, ground.tolerance, cutout::GroundModel::likelyBody(bgr.size()));
    under.keyedBox = keyedBody(under.model->keyed(bgr), cv::Point(seedAt));
    if (under.model->empty() || !under.keyedBox) refuseCut("選手を認識できませんでした。");
    under.detected = detectedBody(ground, seedAt, *under.keyedBox);
    return under;
}

} // namespace

bool ClickPlayerCutout::ClickedPerson::mayBeShorter() const {
    return !found || crop.isEmpty() || found->height() / crop.height() <= cutout::tuning::kWholeRatio * least;
}

bool ClickPlayerCutout::ClickedPerson::mayBeTaller() const {
    return !found || crop.isEmpty() || found->height() / crop.height() >= most / cutout::tuning::kWholeRatio;
}

void ClickPlayerCutout::lookUnderClick(const QImage& source, Point seed, const Ground& ground) {
    const QImage crop = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (crop.isNull() || crop.width() < 8 || crop.height() < 8) refuseCut("選手を認識できませんでした。");
    const cv::Point2d seedAt = seedPixel(seed, crop.width(), crop.height());
    // A height told says what the region that stands out from the ground would: the detector is
    // asked at once.
    if (ground.bodyHeight > 0)
        detectedBody(ground, seedAt, cv::Rect());
    else
        lookedUnder(vision::bgrImage(crop), seedAt, ground);
}

QImage ClickPlayerCutout::recognize(const QImage& source, Point seed, const Ground& ground) {
    const QImage crop = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = crop.width();
    const int h = crop.height();
    if (crop.isNull() || w < 8 || h < 8) refuseCut("選手を認識できませんでした。");
    const cv::Mat bgr = vision::bgrImage(crop);
    const cv::Point2d seedAt = seedPixel(seed, w, h);
    Under under = lookedUnder(bgr, seedAt, ground);
    std::optional<cutout::GroundModel>& model = under.model;
    std::optional<cv::Rect>& keyedBox = under.keyedBox;
    const std::optional<cv::Rect2d>& detected = under.detected;
    if (detected) {
        // The border the detected body crosses is no ground.
        model.emplace(bgr, ground.color, ground.tolerance, grown(*detected, 0, bgr.size()));
        keyedBox = keyedBody(model->keyed(bgr), cv::Point(seedAt));
    }
    // The detector's box is a window trimmed to a standing person's usual share of it: an arm
    // held out or a stride reaches past it, so what stands out from the ground joined to the
    // click may widen it a little.
    cv::Rect2d body = keyedBox ? cv::Rect2d(*keyedBox) : *detected;
    if (detected) {
        const double reach = cutout::tuning::kDetectorSlackBodyHeights * detected->height;
        const cv::Rect2d around(detected->x - reach, detected->y - reach, detected->width + 2 * reach,
                                detected->height + 2 * reach);
        body = (body & around) | *detected;
    }
    if (body.height < 2 || body.width < 1) refuseCut("選手を認識できませんでした。");

    // The working raster: the crop enlarged until the body is kBodyWorkHeightPx high. A body that
    // tall already in the crop's own pixels is never enlarged, also where the crop shows only a
    // part of him (a tall player's first box, cut at his knees): his limbs are thick enough, and
    // the part enlarged to the working height cost the graph cut several times as long.
    const double shown = std::min(body.height, double(h));
    const double scale =
        body.height >= cutout::tuning::kBodyWorkHeightPx
            ? std::max(cutout::tuning::kLeastWorkScaleRatio, cutout::tuning::kBodyWorkHeightPx / body.height)
            : std::clamp(cutout::tuning::kBodyWorkHeightPx / shown, cutout::tuning::kLeastWorkScaleRatio,
                         cutout::tuning::kMostWorkScaleRatio);
    const cv::Size workSize(std::max(8, int(std::lround(w * scale))),
                            std::max(8, int(std::lround(h * scale))));
    const double sx = double(workSize.width) / w, sy = double(workSize.height) / h;
    cv::Mat work;
    cv::resize(bgr, work, workSize, 0, 0, scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
    const cv::Rect2d workBody(body.x * sx, body.y * sy, body.width * sx, body.height * sy);
    const cv::Point workSeed(std::clamp(int(seedAt.x * sx), 0, workSize.width - 1),
                             std::clamp(int(seedAt.y * sy), 0, workSize.height - 1));
    const double bodyHeight = workBody.height;

    // Only the body and a margin of ground around it take part in the cut.
    const cv::Rect roi = (grown(workBody, cutout::tuning::kCutMarginBodyHeights * bodyHeight, workSize) |
                          cv::Rect(workSeed - cv::Point(1, 1), cv::Size(3, 3))) &
                         cv::Rect(cv::Point(), workSize);
    const cv::Mat image = work(roi);
    const auto [keyed, keyedPlain] = model->keyedBoth(image);
    const cv::Rect2d localBody(workBody.x - roi.x, workBody.y - roi.y, workBody.width, workBody.height);
    const cv::Point localSeed = workSeed - roi.tl();
    const cv::Rect maybe = grown(localBody, cutout::tuning::kBodySlackBodyHeights * bodyHeight, image.size());
    cv::Mat mask(image.size(), CV_8UC1, cv::Scalar(cv::GC_BGD));
    for (int y = maybe.y; y < maybe.y + maybe.height; ++y)
        for (int x = maybe.x; x < maybe.x + maybe.width; ++x)
            mask.at<std::uint8_t>(y, x) = keyedPlain.at<std::uint8_t>(y, x) ? cv::GC_PR_FGD : cv::GC_PR_BGD;
    // Painted lines are ground wherever they run, also between the legs and behind the head:
    // long straight runs of a line's colour. White shorts or socks are as white, but no line
    // that long fits in them.
    const cv::Mat lines =
        straightLines(keyedPlain & ~keyed, cutout::tuning::kLeastLineBodyHeights * bodyHeight,
                      cutout::GroundModel::thinRun(bgr.size()) * std::max(sx, sy));
    mask.setTo(cv::GC_BGD, lines);
    // Where the detector saw a person, his trunk below the click is his whatever the key says: a
    // light jacket on light tarmac is as plain as the ground to the key.
    seedAxis(mask, keyedPlain & ~lines,
             detected ? cv::Mat(image.size(), CV_8UC1, cv::Scalar(255)) : keyedPlain, localBody, localSeed);
    // The disc at the click is player, where it is not ground: a click on the ground beside a
    // player must not make a player of the ground.
    const int radius = std::max(1, int(std::lround(cutout::tuning::kSeedRadiusBodyHeights * bodyHeight)));
    for (int y = localSeed.y - radius; y <= localSeed.y + radius; ++y)
        for (int x = localSeed.x - radius; x <= localSeed.x + radius; ++x)
            if (x >= 0 && y >= 0 && x < image.cols && y < image.rows &&
                std::hypot(x - localSeed.x, y - localSeed.y) <= radius && keyedPlain.at<std::uint8_t>(y, x))
                mask.at<std::uint8_t>(y, x) = cv::GC_FGD;

    // The graph cut starts its colour models from the thread's random numbers: from a fixed
    // start, the same click always gives the same cut-out, whatever ran on the thread before.
    cv::RNG& random = cv::theRNG();
    const std::uint64_t before = random.state;
    random.state = cutout::tuning::kCutRandomState;
    try {
        cv::Mat backgroundModel, foregroundModel;
        cv::grabCut(image, mask, cv::Rect(), backgroundModel, foregroundModel, cutout::tuning::kGrabCutRounds,
                    cv::GC_INIT_WITH_MASK);
        random.state = before;
    } catch (const cv::Exception&) {
        random.state = before;
        // One side without samples (all ground or all player): nothing to separate.
        refuseCut("選手を認識できませんでした。");
    }
    // Clothes of a line's colour touching the line he stands on went with the line, being of
    // one colour with it; what of that colour is no straight line and touches the figure is his.
    cv::Mat lineColoured = cv::Mat::zeros(image.size(), CV_8UC1);
    lineColoured(maybe).setTo(255, (keyedPlain & ~keyed & ~lines)(maybe));
    // What the key says is surely grass stays ground whatever the cut says: the colour model
    // learns the blend of his legs' edges with the grass and then takes the strip of grass
    // between his legs for more of it.
    // What the cut was told is surely his: the click's disc and his axis.
    const cv::Mat axis = mask == cv::GC_FGD;
    const cv::Mat grass = model->grass(image);
    const cv::Mat player = (axis | (mask == cv::GC_PR_FGD) | lineColoured) & ~grass;
    // The component joined to the click, counting a seam of a pixel or two (a neck, a belt, an
    // ankle the cut narrowed away) as joined.
    cv::Mat closed, labels;
    const int seam = std::max(3, int(std::lround(cutout::tuning::kSeamBodyHeights * bodyHeight)) | 1);
    cv::morphologyEx(player, closed, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_ELLIPSE, {seam, seam}));
    const int count = cv::connectedComponents(closed, labels, 8, CV_32S);
    int best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x) {
            const int label = labels.at<int>(y, x);
            if (label == 0 || !player.at<std::uint8_t>(y, x)) continue;
            const double d = std::hypot(double(x + roi.x) / workSize.width - seed.x,
                                        double(y + roi.y) / workSize.height - seed.y);
            if (d < bestDistance) {
                bestDistance = d;
                best = label;
            }
        }
    if (count < 2 || best == 0 || !(bestDistance < cutout::tuning::kSeedReachCropUnits))
        refuseCut("クリックした選手を特定できませんでした。");
    const cv::Mat joined = player & (labels == best);
    // A player touching the clicked one is told apart by his kit: the detector's box around an
    // overlapping pair holds them both.
    // The detector's box is one person's height; the region joined to the click may be a pair's.
    // The detector's box on the cut's raster.
    const cv::Rect detectedHere =
        detected ? grown(cv::Rect2d(detected->x * sx - roi.x, detected->y * sy - roi.y, detected->width * sx,
                                    detected->height * sy),
                         cutout::tuning::kTouchedSlackBodyHeights * detected->height * sy, image.size())
                 : cv::Rect();
    const cv::Mat him = withoutTouched(
        image,
        cutout::clickedFigure(image, joined, localSeed,
                              detected ? cutout::tuning::kKnownHeightBoxShare * detected->height * sy : 0),
        axis, int(std::lround(cutout::tuning::kTouchedWidthBodyHeights * bodyHeight)) | 1,
        int(std::lround(cutout::tuning::kFootLevelBodyHeights * bodyHeight)), detectedHere);
    // A piece of him (a scarf, a bag, the lit side of a jacket) is not the player: the chain's
    // next method tries rather than a fragment being erased or moved as if it were him, and
    // the ground below a fragment is not his feet.
    if (cv::boundingRect(him).height < cutout::tuning::kLeastFigureBodyHeights * bodyHeight)
        refuseCut("クリックした選手を特定できませんでした。");
    // Painted lines, grass and a neighbour parted from him are the ground's wherever they join him.
    const cv::Mat groundOfLines = lines | grass | (joined & ~him);
    Refining refining{cv::Mat(), axis,      player,     groundOfLines,
                      cv::Mat(), localSeed, bodyHeight, std::max(sx, sy)};
    cv::blur(image, refining.smooth, cv::Size(3, 3));
    refining.things = thingsBehind(refining.smooth, him, axis, localSeed, bodyHeight);
    refining.groundOfLines |= refining.things;
    refining.lineUnder = paintedLineUnder(refining.smooth, him, player, bodyHeight, std::max(sx, sy));
    refining.groundOfLines |= refining.lineUnder;
    cv::Mat figure = him;
    for (const Refinement& stage : kRefinements) {
        if (!cutout::switchedOn(stage.name)) continue;
        figure = stage.refine(refining, figure);
        cutout::writeStage(stage.name, figure);
    }

    // A soft edge of about half a crop pixel, then at the crop's own size.
    cv::Mat alpha(workSize, CV_32F, cv::Scalar(0));
    figure.convertTo(alpha(roi), CV_32F, 1.0 / 255);
    const double sigma = cutout::tuning::kEdgeSoftnessPx * std::max(sx, 1.0);
    cv::GaussianBlur(alpha, alpha, cv::Size(), sigma);
    cv::resize(alpha, alpha, cv::Size(w, h), 0, 0, scale > 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
    const cv::Mat covered = body.height < cutout::tuning::kFullyUnmixedHeightPx ? alpha.clone() : cv::Mat();
    unmixEdge(bgr, alpha);
    if (!covered.empty())
        cv::addWeighted(alpha, cutout::tuning::kSmallUnmixedShare, covered,
                        1 - cutout::tuning::kSmallUnmixedShare, 0, alpha);
    // What beside his edge is more him than ground by its colours, where the cut left it outside
    // him; painted lines, a neighbour parted from him and the things behind him are none of it.
    if (cutout::switchedOn("rim")) {
        cv::Mat notHis(workSize, CV_8UC1, cv::Scalar(0));
        notHis(roi).setTo(255, lines | (joined & ~him) | refining.things | refining.lineUnder);
        cv::resize(notHis, notHis, cv::Size(w, h), 0, 0, scale > 1 ? cv::INTER_AREA : cv::INTER_NEAREST);
        cutout::withRim(bgr, notHis > 127, alpha);
        cutout::writeStage("rim", cv::Mat(alpha > 0.5f));
    }

    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) refuseCut("選手を切り抜けませんでした。");
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(crop.constScanLine(y));
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        const float* a = alpha.ptr<float>(y);
        for (int x = 0; x < w; ++x) {
            const double k = std::clamp<double>(a[x], 0, 1);
            o[x] = qRgba(int(qRed(in[x]) * k), int(qGreen(in[x]) * k), int(qBlue(in[x]) * k),
                         int(qAlpha(in[x]) * k));
        }
    }
    if (!PlayerMovement::hasSubject(out)) refuseCut("選手を切り抜けませんでした。");
    return out;
}

} // namespace zb
