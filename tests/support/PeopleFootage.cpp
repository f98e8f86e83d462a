#include "support/PeopleFootage.h"

#include "support/BuildPaths.h"

#include "canvas/PlayerCutoutDetection.h"
#include "ghost/PlayerMovement.h"
#include "ghost/PlayerSprites.h"
#include "render/FrameReader.h"
#include "render/RendererGeometry.h"
#include "render/SourceMovie.h"
#include "repair/ClickPlayerCutout.h"
#include "repair/PlayerRepairComposition.h"
#include "render/RenderError.h"
#include "repair/StoredPng.h"

#include <QPainter>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <unordered_map>

namespace zb::test {
namespace {

constexpr const char* kFootage = "/usr/share/doc/opencv-doc/examples/data/vtest.avi";
// A real match photo whose grass the held-out people are pasted on.
constexpr const char* kPitchPhoto = "/usr/share/doc/opencv-doc/examples/data/messi5.jpg";
// The frames shown around the smaller picture: people walk in each of them.
constexpr int kAroundFrames[] = {300, 500, 700};
// Changed pixels: the largest channel differs from the empty ground by more than this.
constexpr int kChanged = 28;
// The closing that joins a full-size person's pieces across a pixel or two of noise (its diameter),
// and the height of the fluttering tape the truth leaves out, at full size.
constexpr int kClosingPx = 5;
constexpr int kTapeRows = 6;

} // namespace

struct PeopleFootage::Impl {
    Media media;
    std::mutex lock;
    FrameReader reader{false};
    std::vector<cv::Mat> around; // kAroundFrames at half size
};

cv::Mat bgrOf(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    cv::Mat wrapped(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()),
                    std::size_t(rgb.bytesPerLine()));
    cv::Mat bgr;
    cv::cvtColor(wrapped, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

QImage imageOf(const cv::Mat& bgr) {
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return QImage(rgb.data, rgb.cols, rgb.rows, int(rgb.step), QImage::Format_RGB888)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

const PeopleFootage* PeopleFootage::shared() {
    static const std::optional<PeopleFootage> footage = []() -> std::optional<PeopleFootage> {
        const char* chosen = std::getenv("ZB_PEOPLE_FOOTAGE");
        const std::string path = chosen && *chosen ? chosen : kFootage;
        if (!std::filesystem::exists(path)) return std::nullopt;
        PeopleFootage f;
        f.impl_ = std::make_shared<Impl>();
        const auto info = probeSourceMovie(path);
        f.impl_->media.id = Uuid::random();
        f.impl_->media.name = std::filesystem::path(path).filename().string();
        f.impl_->media.path = path;
        f.impl_->media.fps = info.fps;
        f.impl_->media.frameCount = info.frameCount;
        f.frameCount_ = int(info.frameCount);
        // The median of every tenth frame, a channel of a row at a time.
        std::vector<cv::Mat> samples;
        for (std::int64_t n = 0; n < info.frameCount; n += 10)
            if (const auto image = f.impl_->reader.frame(f.impl_->media, n, true))
                samples.push_back(bgrOf(*image));
        if (samples.empty()) return std::nullopt;
        f.background_ = cv::Mat(samples.front().size(), CV_8UC3);
        std::vector<std::uint8_t> values(samples.size());
        const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
        for (int y = 0; y < f.background_.rows; ++y)
            for (int x = 0; x < f.background_.cols; ++x)
                for (int c = 0; c < 3; ++c) {
                    for (std::size_t i = 0; i < samples.size(); ++i)
                        values[i] = samples[i].at<cv::Vec3b>(y, x)[c];
                    std::nth_element(values.begin(), middle, values.end());
                    f.background_.at<cv::Vec3b>(y, x)[c] = *middle;
                }
        for (const int n : kAroundFrames) {
            const auto image =
                f.impl_->reader.frame(f.impl_->media, std::min<std::int64_t>(n, info.frameCount - 1), true);
            if (!image) return std::nullopt;
            cv::Mat small;
            cv::resize(bgrOf(*image), small, {f.background_.cols / 2, f.background_.rows / 2}, 0, 0,
                       cv::INTER_AREA);
            f.impl_->around.push_back(small);
        }
        return f;
    }();
    return footage ? &*footage : nullptr;
}

const Media& PeopleFootage::media() const {
    return impl_->media;
}

QImage PeopleFootage::frame(int n) const {
    const std::lock_guard hold(impl_->lock);
    const auto image = impl_->reader.frame(impl_->media, n, true);
    return image ? *image : QImage();
}

cv::Mat PeopleFootage::changed(const cv::Mat& frame, bool half) const {
    return changedFrom(frame, half ? halfSizeGround() : background_, 0, half);
}

namespace {

// The ground darkened evenly on every channel, as a cast shadow darkens it (255).
cv::Mat darkenedEvenly(const cv::Mat& frame, const cv::Mat& background) {
    cv::Mat even = cv::Mat::zeros(frame.size(), CV_8UC1);
    for (int y = 0; y < frame.rows; ++y)
        for (int x = 0; x < frame.cols; ++x) {
            const cv::Vec3b c = frame.at<cv::Vec3b>(y, x), g = background.at<cv::Vec3b>(y, x);
            double least = 9, most = 0;
            for (int k = 0; k < 3; ++k) {
                const double r = (c[k] + 1.0) / (g[k] + 1.0);
                least = std::min(least, r);
                most = std::max(most, r);
            }
            if (least > 0.45 && most < 0.92 && most - least < 0.08) even.at<std::uint8_t>(y, x) = 255;
        }
    return even;
}

} // namespace

// What differs from `background`, the ground darkened evenly counted as no change only on the rows
// from `shadowFromRow` down. The smaller picture is cleaned with the same elements at its own
// scale: a full-size closing would fill the gap between a small person's legs with ground.
cv::Mat PeopleFootage::changedFrom(const cv::Mat& frame, const cv::Mat& background, int shadowFromRow,
                                   bool half) const {
    cv::Mat difference;
    cv::absdiff(frame, background, difference);
    std::vector<cv::Mat> channels;
    cv::split(difference, channels);
    cv::Mat changed = cv::max(cv::max(channels[0], channels[1]), channels[2]) > kChanged;
    // The traffic cones were moved during the clip: orange or yellow, well saturated, is no
    // person's here.
    for (int y = 0; y < frame.rows; ++y)
        for (int x = 0; x < frame.cols; ++x) {
            const cv::Vec3b c = frame.at<cv::Vec3b>(y, x);
            if (c[2] > 140 && c[1] > 70 && c[0] < 0.55 * c[1] && c[2] > c[0] + 80)
                changed.at<std::uint8_t>(y, x) = 0;
        }
    // A cast shadow is the ground darkened evenly on every channel: not the person.
    if (shadowFromRow < frame.rows) {
        const int from = std::max(0, shadowFromRow);
        const cv::Rect rows(0, from, frame.cols, frame.rows - from);
        changed(rows).setTo(0, darkenedEvenly(frame(rows), background(rows)));
    }
    cv::morphologyEx(changed, changed, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, {3, 3}));
    const int closing = half ? kClosingPx / 2 + 1 : kClosingPx;
    cv::morphologyEx(changed, changed, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_ELLIPSE, {closing, closing}));
    // The warning tape that flutters across the plaza: level and a few pixels thin. The opening of an
    // even-height element is written out with the dilation's anchor mirrored: morphologyEx anchors both
    // halves alike, which moves every person down by a row.
    const int tapeRows = half ? kTapeRows / 2 : kTapeRows;
    const cv::Mat tape = cv::getStructuringElement(cv::MORPH_RECT, {1, tapeRows});
    cv::erode(changed, changed, tape, {0, tapeRows / 2});
    cv::dilate(changed, changed, tape, {0, tapeRows - 1 - tapeRows / 2});
    return changed;
}

namespace {

// The component of `labels` nearest the click, within a few pixels; 0 when none.
int labelAt(const cv::Mat& labels, cv::Point click) {
    int label = 0;
    double nearest = 6;
    for (int y = click.y - 5; y <= click.y + 5; ++y)
        for (int x = click.x - 5; x <= click.x + 5; ++x)
            if (x >= 0 && y >= 0 && x < labels.cols && y < labels.rows && labels.at<int>(y, x) &&
                std::hypot(x - click.x, y - click.y) < nearest) {
                nearest = std::hypot(x - click.x, y - click.y);
                label = labels.at<int>(y, x);
            }
    return label;
}

// His feet and shins: the rows of his lowest share of height, where they meet their shadow on
// the ground (the feet figure's share).
constexpr double kFeetBand = 0.15;
// How far a shoe reaches out forward or back beside the leg above it, a share of his height.
constexpr double kShoeReach = 0.04;
// A shoe's height, a share of his: a shoe that darkens the ground evenly all over reaches this far
// below the lowest of him that does not.
constexpr double kShoeHeight = 0.03;

} // namespace

cv::Mat PeopleFootage::shadowOf(const cv::Mat& frame, cv::Point click, bool half) const {
    const cv::Mat ground = half ? halfSizeGround() : background_;
    cv::Mat labels;
    cv::connectedComponents(changedFrom(frame, ground, frame.rows, half), labels, 8, CV_32S);
    const int label = labelAt(labels, click);
    if (!label) return cv::Mat::zeros(frame.size(), CV_8UC1);
    return cv::Mat(labels == label) & ~personMask(frame, click, half);
}

cv::Mat PeopleFootage::personMaskFeetAsShadow(const cv::Mat& frame, cv::Point click, bool half) const {
    const cv::Mat ground = half ? halfSizeGround() : background_;
    cv::Mat labels;
    cv::connectedComponents(changedFrom(frame, ground, 0, half), labels, 8, CV_32S);
    int label = labelAt(labels, click);
    if (!label) return cv::Mat::zeros(frame.size(), CV_8UC1);
    const cv::Rect body = cv::boundingRect(labels == label);
    cv::connectedComponents(changedFrom(frame, ground, body.br().y - int(std::ceil(kFeetBand * body.height)), half),
                            labels, 8, CV_32S);
    label = labelAt(labels, click);
    return label ? cv::Mat(labels == label) : cv::Mat::zeros(frame.size(), CV_8UC1);
}

cv::Mat PeopleFootage::personMask(const cv::Mat& frame, cv::Point click, bool half) const {
    const cv::Mat ground = half ? halfSizeGround() : background_;
    const cv::Mat none = cv::Mat::zeros(frame.size(), CV_8UC1);
    // His height and where his feet are: the person found with the ground darkened evenly left out
    // everywhere (dark shoes on the tarmac may go with it, his head and legs stay).
    cv::Mat labels;
    cv::connectedComponents(changedFrom(frame, ground, 0, half), labels, 8, CV_32S);
    int label = labelAt(labels, click);
    if (!label) return none;
    const cv::Mat found = labels == label;
    const cv::Rect body = cv::boundingRect(found);
    const int feetTop = body.br().y - int(std::ceil(kFeetBand * body.height));
    // Him with the ground darkened evenly left out from his lowest share down: his legs, and shoes
    // that do not darken the ground evenly.
    cv::connectedComponents(changedFrom(frame, ground, feetTop, half), labels, 8, CV_32S);
    label = labelAt(labels, click);
    if (!label) return none;
    cv::Mat him = labels == label;
    // Where his legs part, the ground between them that his body shades evenly is no more his
    // than his cast shadow: on the rows of his lower half where he shows two legs or more, what
    // lies between the outer two darkened evenly.
    const cv::Rect lower(body.x, body.y + body.height / 2, body.width, feetTop - body.y - body.height / 2);
    if (lower.height > 0) {
        const cv::Mat even = darkenedEvenly(frame(lower), ground(lower));
        for (int y = lower.y; y < lower.br().y; ++y) {
            int first = -1, last = -1, runs = 0;
            for (int x = lower.x; x < lower.br().x; ++x)
                if (found.at<std::uint8_t>(y, x)) {
                    if (x == lower.x || !found.at<std::uint8_t>(y, x - 1)) ++runs, last = x;
                    if (first < 0) first = x;
                }
            if (runs < 2) continue;
            for (int x = first; x < last; ++x)
                if (!found.at<std::uint8_t>(y, x) && even.at<std::uint8_t>(y - lower.y, x - lower.x))
                    him.at<std::uint8_t>(y, x) = 0;
        }
    }
    // Everything that differs from the ground there, his cast shadow included.
    cv::connectedComponents(changedFrom(frame, ground, frame.rows, half), labels, 8, CV_32S);
    const int allLabel = labelAt(labels, click);
    if (!allLabel) return him;
    const cv::Mat all = labels == allLabel;
    const cv::Rect whole = cv::boundingRect(all | him);
    if (whole.br().y <= feetTop) return him;
    // What else of that lies under his legs is his shoes: a cast shadow runs out sideways from
    // below his lowest shoe row, or lies on the ground between his feet where his legs part. Under
    // his legs is straight down from him, through what differs, to a shoe's height below his
    // lowest row (a shoe that darkens the ground evenly all over reaches that far below the leg
    // above it), and out forward or back along a row as far as a shoe reaches beside the leg.
    const cv::Rect band(whole.x, feetTop, whole.width, whole.br().y - feetTop);
    int lowest = feetTop;
    for (int y = band.y; y < band.br().y; ++y)
        for (int x = band.x; x < band.br().x; ++x)
            if (him.at<std::uint8_t>(y, x)) lowest = std::max(lowest, y);
    const int shoeBottom = std::min(band.br().y - 1, lowest + int(std::ceil(kShoeHeight * body.height)));
    cv::Mat shoes = cv::Mat::zeros(frame.size(), CV_8UC1);
    for (int x = band.x; x < band.br().x; ++x) {
        bool hanging = false;
        for (int y = band.y; y <= shoeBottom; ++y) {
            const bool mine = him.at<std::uint8_t>(y, x) != 0;
            hanging = mine || (hanging && all.at<std::uint8_t>(y, x));
            if (hanging && !mine) shoes.at<std::uint8_t>(y, x) = 255;
        }
    }
    const int reach = std::max(1, int(std::lround(kShoeReach * body.height)));
    cv::Mat feet = him | shoes;
    for (int y = band.y; y <= shoeBottom; ++y)
        for (int x = band.x; x < band.br().x; ++x) {
            if (!shoes.at<std::uint8_t>(y, x)) continue;
            for (const int step : {-1, 1})
                for (int d = 1, to = x + step; d <= reach && to >= band.x && to < band.br().x &&
                                               all.at<std::uint8_t>(y, to);
                     ++d, to += step)
                    feet.at<std::uint8_t>(y, to) = 255;
        }
    cv::morphologyEx(feet, feet, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, {3, 3}));
    cv::connectedComponents(feet | him, labels, 8, CV_32S);
    label = labelAt(labels, click);
    return label ? cv::Mat(labels == label) : none;
}

std::vector<cv::Point> PeopleFootage::lonePeople(const cv::Mat& frame, bool half) const {
    cv::Mat labels, stats, centroids;
    const cv::Mat mask = changed(frame, half);
    const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
    const double scale = half ? 0.5 : 1.0;
    const cv::Rect picture(0, 0, int(background_.cols * scale), int(background_.rows * scale));
    std::vector<cv::Point> people;
    for (int l = 1; l < count; ++l) {
        const cv::Rect box(stats.at<int>(l, cv::CC_STAT_LEFT), stats.at<int>(l, cv::CC_STAT_TOP),
                           stats.at<int>(l, cv::CC_STAT_WIDTH), stats.at<int>(l, cv::CC_STAT_HEIGHT));
        const int area = stats.at<int>(l, cv::CC_STAT_AREA);
        if (box.height < 50 * scale || box.height > 130 * scale) continue;
        if (box.height < 2 * box.width || box.height > 5 * box.width) continue;
        if (area < 0.3 * box.area()) continue;
        const int margin = box.height / 3;
        const cv::Rect around(box.x - margin, box.y - margin, box.width + 2 * margin,
                              box.height + 2 * margin);
        if ((around & picture) != around) continue;
        // Alone: nothing else changed around him (a pair shoulder to shoulder, a person half
        // hidden by another, asks more of a chest click than which one is meant).
        const cv::Mat near = labels(around);
        if (cv::countNonZero((near != l) & (near != 0)) > 0) continue;
        // The chest: a third of the way down, in the middle of his pixels on that row.
        const int y = box.y + box.height * 3 / 10;
        std::vector<int> xs;
        for (int x = box.x; x < box.br().x; ++x)
            if (labels.at<int>(y, x) == l) xs.push_back(x);
        if (xs.empty()) continue;
        people.emplace_back(xs[xs.size() / 2], y);
    }
    return people;
}

cv::Mat PeopleFootage::halfSizePicture(const cv::Mat& frame) const {
    const cv::Size half(frame.cols / 2, frame.rows / 2);
    cv::Mat small;
    cv::resize(frame, small, half, 0, 0, cv::INTER_AREA);
    cv::Mat picture(half.height * 2, half.width * 2, CV_8UC3);
    for (int i = 0; i < 4; ++i)
        (i == 0 ? small : impl_->around[std::size_t(i - 1)])
            .copyTo(picture(cv::Rect((i % 2) * half.width, (i / 2) * half.height, half.width, half.height)));
    return picture;
}

Point canvasPoint(const QImage& image, double x, double y) {
    const QRectF fit = Renderer::fit(image, Renderer::canvasRect);
    return {(fit.left() + (x + 0.5) / image.width() * fit.width()) / Renderer::canvasWidth,
            (fit.top() + (y + 0.5) / image.height() * fit.height()) / Renderer::canvasHeight};
}

CutoutScore scoreCutout(const Graphic& g, const QImage& image, const cv::Mat& truth) {
    CutoutScore s;
    const auto cut = g.playerCutoutPNG ? StoredPng::decode(*g.playerCutoutPNG) : std::nullopt;
    const QRect crop = PlayerMovement::sourcePixels(g, image);
    if (!cut || cut->size() != crop.size() || cv::countNonZero(truth) == 0) return s;
    const auto kept = [&](int x, int y) {
        return crop.contains(x, y) && qAlpha(cut->pixel(x - crop.x(), y - crop.y())) > 127;
    };
    const cv::Rect box = cv::boundingRect(truth);
    // What of him the crop does not reach is lost like what it holds and the cut-out leaves out.
    const QRect over = crop.united(QRect(box.x, box.y, box.width, box.height)).intersected(image.rect());
    int both = 0, either = 0, his = 0;
    for (int y = over.top(); y <= over.bottom(); ++y)
        for (int x = over.left(); x <= over.right(); ++x) {
            const bool k = kept(x, y), person = truth.at<std::uint8_t>(y, x) != 0;
            both += k && person;
            either += k || person;
            his += person;
        }
    s.iou = either ? double(both) / either : 1;
    s.missed = his ? double(his - both) / his : 0;
    s.extra = his ? double(either - his) / his : 0;
    const int feetTop = box.br().y - int(std::ceil(0.15 * box.height));
    int feet = 0, covered = 0;
    for (int y = feetTop; y < box.br().y; ++y)
        for (int x = box.x; x < box.br().x; ++x)
            if (truth.at<std::uint8_t>(y, x)) {
                ++feet;
                covered += kept(x, y);
            }
    s.feet = feet ? double(covered) / feet : 1;
    return s;
}

const std::vector<FootageClick>& checkedClicks() {
    static const std::vector<FootageClick> clicks{
        {80, 272, 193},  {140, 396, 206}, {140, 536, 212}, {200, 501, 166}, {200, 93, 171},  {200, 234, 210},
        {260, 172, 165}, {260, 48, 195},  {260, 499, 197}, {380, 547, 182}, {380, 297, 198}, {440, 508, 188},
        {560, 92, 188},  {620, 130, 158}, {680, 186, 174}, {680, 286, 179}, {740, 136, 238},
    };
    return clicks;
}

std::vector<FootagePerson> measuredPeople(const PeopleFootage& f, int first, int step) {
    std::vector<FootagePerson> people;
    const auto add = [&](const cv::Mat& picture, cv::Point click, bool half, int frame) {
        // A click a pixel or two from one already measured on the same picture is on the same person.
        for (const FootagePerson& p : people)
            if (p.frame == frame && p.half == half && std::abs(p.click.x - click.x) <= 2 &&
                std::abs(p.click.y - click.y) <= 2)
                return;
        const std::string name = std::string(half ? "half" : "full") + "-" + std::to_string(frame) + "-" +
                                 std::to_string(click.x) + "-" + std::to_string(click.y);
        // Two people walking side by side whom the search takes for one (their truth holds both),
        // seen on the sheets of every truth.
        for (const char* pair : {"half-170-231-119", "full-710-228-204"})
            if (name == pair) return;
        people.push_back({frame,
                          click,
                          half,
                          name,
                          picture,
                          half ? f.halfSizeGround() : f.background(),
                          f.personMask(picture, click, half),
                          {}});
    };
    for (const FootageClick& c : checkedClicks())
        add(bgrOf(f.frame(c.frame)), {c.x, c.y}, false, c.frame);
    for (int n = first; n < f.frameCount(); n += step) {
        const cv::Mat frame = bgrOf(f.frame(n));
        for (const cv::Point& p : f.lonePeople(frame))
            add(frame, p, false, n);
        const cv::Mat half = f.halfSizePicture(frame);
        for (const cv::Point& p : f.lonePeople(half, true))
            add(half, p, true, n);
    }
    return people;
}

QImage matchPhoto() {
    return QImage(kPitchPhoto);
}

namespace {

// A ground with a bright painted line `width` pixels high from row `top` across columns
// [0, `end`) of `grass`, the grass's grain showing faintly through its paint.
struct PaintedGround {
    cv::Mat ground, line;
};
PaintedGround paintLine(const cv::Mat& grass, int top, int end, int width) {
    PaintedGround g{grass.clone(), cv::Mat::zeros(grass.size(), CV_8UC1)};
    g.line(cv::Rect(0, top, end, width)).setTo(255);
    cv::Mat paint(grass.size(), CV_8UC3, cv::Scalar(252, 254, 252)), blended;
    cv::addWeighted(grass, 0.1, paint, 0.9, 0, blended);
    blended.copyTo(g.ground, g.line);
    return g;
}

// The person of `frame` under `click` cut out along his truth and pasted on `on` with the top left
// of his bounds at `to`; none when the truth holds nobody there.
std::optional<FootagePerson> pasted(const PeopleFootage& f, int frameNumber, const cv::Mat& frame, cv::Point click,
                                    const PaintedGround& on, cv::Point shoesAt, std::string name,
                                    bool feetAsShadow = false) {
    const cv::Mat him = feetAsShadow ? f.personMaskFeetAsShadow(frame, click) : f.personMask(frame, click);
    const cv::Rect box = cv::boundingRect(him);
    if (box.empty()) return std::nullopt;
    const cv::Point to(shoesAt.x, shoesAt.y - box.height);
    const cv::Rect placed(to, box.size());
    if ((placed & cv::Rect(0, 0, on.ground.cols, on.ground.rows)) != placed) return std::nullopt;
    cv::Mat picture = on.ground.clone(), truth = cv::Mat::zeros(on.ground.size(), CV_8UC1);
    frame(box).copyTo(picture(placed), him(box));
    him(box).copyTo(truth(placed));
    return FootagePerson{frameNumber, click - box.tl() + to, false, std::move(name), picture, on.ground, truth,
                         on.line};
}

std::string clickName(int frame, int x, int y) {
    return std::to_string(frame) + "-" + std::to_string(x) + "-" + std::to_string(y);
}

// A photo of opencv-doc's examples, BGR; empty when it is not installed.
cv::Mat examplePhoto(const char* path) {
    const QImage read(QString("/usr/share/doc/opencv-doc/examples/") + path);
    return read.isNull() ? cv::Mat() : bgrOf(read);
}

} // namespace

std::vector<FootagePerson> linePeople(const PeopleFootage& f, bool feetAsShadow) {
    const QImage read = matchPhoto();
    if (read.isNull()) return {};
    const cv::Mat photo = bgrOf(read);
    // The photo's grass fills its rows from 262 down; at twice the size its left part, clear of the
    // player there, is grass from row 524 and column 0 to 460.
    cv::Mat pitch;
    cv::resize(photo, pitch, {}, 2, 2, cv::INTER_LINEAR);
    constexpr int kLineTop = 648, kLineEnd = 460;
    constexpr int kFirstX = 50, kXStep = 53, kXRange = 330;
    std::vector<FootagePerson> people;
    // He stands on it with his shoes over its whole width, then with his shoes on its middle (the
    // line showing below them, as it does seen from the stand).
    for (const bool over : {true, false}) {
        int i = 0;
        for (const FootageClick& c : checkedClicks()) {
            const int width = i % 2 ? 5 : 4;
            const PaintedGround ground = paintLine(pitch, kLineTop, kLineEnd, width);
            const cv::Point shoes(kFirstX + (i * kXStep) % kXRange, kLineTop + (over ? width + 1 : width / 2));
            if (auto p = pasted(f, c.frame, bgrOf(f.frame(c.frame)), {c.x, c.y}, ground, shoes,
                                "line" + std::to_string(width) + (over ? "" : "-mid") + "-" +
                                    clickName(c.frame, c.x, c.y),
                                feetAsShadow)) {
                people.push_back(std::move(*p));
                ++i;
            }
        }
    }
    return people;
}

std::vector<FootagePerson> fixturePeople() {
    const std::string folder = sourceDir() + "/tests/fixtures/erase-on-painted-line/";
    const QImage groundImage(QString::fromStdString(folder + "ground.png"));
    if (groundImage.isNull()) return {};
    const cv::Mat ground = bgrOf(groundImage);
    // The line: the ground's bright paint, long and thin across the picture (the photo's player and
    // ball, light too, are neither).
    cv::Mat bright, parts, stats, centroids;
    cv::inRange(ground, cv::Scalar(200, 200, 200), cv::Scalar(255, 255, 255), bright);
    const int count = cv::connectedComponentsWithStats(bright, parts, stats, centroids, 8, CV_32S);
    cv::Mat line = cv::Mat::zeros(ground.size(), CV_8UC1);
    for (int l = 1; l < count; ++l)
        if (stats.at<int>(l, cv::CC_STAT_WIDTH) > ground.cols / 4 && stats.at<int>(l, cv::CC_STAT_HEIGHT) < 40)
            line.setTo(255, parts == l);
    struct Still {
        const char* name;
        double x, y; // the chest click, unit point of the canvas
    };
    std::vector<FootagePerson> people;
    for (const Still& s : {Still{"man-red-jacket", 0.09609, 0.85097}, Still{"woman-fair-hair", 0.33203, 0.85792}}) {
        const QImage read(QString::fromStdString(folder + s.name + ".png"));
        if (read.isNull() || read.size() != groundImage.size()) return {};
        const cv::Mat picture = bgrOf(read);
        // He is what differs from the empty ground: the stills are the ground with him pasted on.
        cv::Mat difference, channels[3];
        cv::absdiff(picture, ground, difference);
        cv::split(difference, channels);
        cv::Mat truth = cv::max(cv::max(channels[0], channels[1]), channels[2]) > 0;
        const cv::Point click(int(s.x * read.width()), int(s.y * read.height()));
        cv::Mat labels;
        cv::connectedComponents(truth, labels, 8, CV_32S);
        if (const int label = labelAt(labels, click)) truth = labels == label;
        people.push_back({10, click, false, std::string("fixture-") + s.name, picture, ground, truth, line});
    }
    return people;
}

std::vector<FootagePerson> secondGrassPeople(const PeopleFootage& f) {
    const cv::Mat photo = examplePhoto("hfs/data/002.jpg");
    if (photo.empty()) return {};
    // At a width of 1280 its lowest 720 rows: sky, the tree, and the meadow from row 575 down; the
    // line runs across the meadow left of the tree's trunk.
    cv::Mat wide;
    cv::resize(photo, wide, {1280, int(std::lround(photo.rows * 1280.0 / photo.cols))}, 0, 0, cv::INTER_CUBIC);
    const cv::Mat meadow = wide(cv::Rect(0, wide.rows - 720, 1280, 720)).clone();
    constexpr int kLineTop = 680, kLineEnd = 720, kFirstX = 40, kXStep = 71, kXRange = 600;
    std::vector<FootagePerson> people;
    int i = 0;
    for (const FootageClick& c : checkedClicks()) {
        const int width = i % 2 ? 5 : 4;
        const bool over = (i / 2) % 2 == 0;
        const PaintedGround ground = paintLine(meadow, kLineTop, kLineEnd, width);
        const cv::Point shoes(kFirstX + (i * kXStep) % kXRange, kLineTop + (over ? width + 1 : width / 2));
        if (auto p = pasted(f, c.frame, bgrOf(f.frame(c.frame)), {c.x, c.y}, ground, shoes,
                            "grass2-" + std::to_string(width) + (over ? "" : "-mid") + "-" +
                                clickName(c.frame, c.x, c.y))) {
            people.push_back(std::move(*p));
            ++i;
        }
    }
    return people;
}

std::vector<FootagePerson> heldOutPeople(const PeopleFootage& f) {
    struct Ground {
        const char* name;
        const char* path;
    };
    const Ground photos[] = {{"fur", "data/baboon.jpg"}, {"cobbles", "data/leuvenA.jpg"}, {"town", "data/aero3.jpg"}};
    std::vector<cv::Mat> grounds;
    for (const Ground& g : photos) {
        const cv::Mat photo = examplePhoto(g.path);
        if (photo.empty()) return {};
        // Filling a 1280 × 720 picture, its brightness toned to the greens of a pitch's grass.
        const double scale = std::max(1280.0 / photo.cols, 720.0 / photo.rows);
        cv::Mat big, grey;
        cv::resize(photo, big, {}, scale, scale, cv::INTER_CUBIC);
        cv::cvtColor(big((cv::Rect(0, 0, 1280, 720) + cv::Point((big.cols - 1280) / 2, (big.rows - 720) / 2))), grey,
                     cv::COLOR_BGR2GRAY);
        cv::Mat toned(grey.size(), CV_8UC3);
        for (int y = 0; y < grey.rows; ++y)
            for (int x = 0; x < grey.cols; ++x) {
                const double l = grey.at<std::uint8_t>(y, x);
                toned.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uchar>(0.25 * l + 20),
                                                      cv::saturate_cast<uchar>(0.55 * l + 55),
                                                      cv::saturate_cast<uchar>(0.35 * l + 25));
            }
        grounds.push_back(toned);
    }
    constexpr int kFirstFrame = 35, kStep = 60, kLineTop = 560;
    std::vector<FootagePerson> people;
    int i = 0;
    for (int n = kFirstFrame; n < f.frameCount(); n += kStep) {
        const cv::Mat frame = bgrOf(f.frame(n));
        for (const cv::Point& c : f.lonePeople(frame)) {
            const int height = cv::boundingRect(f.personMask(frame, c)).height;
            if (height < 55 || height > 100) continue;
            const int width = i % 2 ? 5 : 4;
            const bool over = (i / 2) % 2 == 0;
            const std::size_t g = std::size_t(i % 3);
            const PaintedGround ground = paintLine(grounds[g], kLineTop, 1280, width);
            const cv::Point shoes(100 + (i * 137) % 1000, kLineTop + (over ? width + 1 : width / 2));
            if (auto p = pasted(f, n, frame, c, ground, shoes,
                                std::string("heldout-") + photos[g].name + "-" + clickName(n, c.x, c.y))) {
                people.push_back(std::move(*p));
                ++i;
            }
        }
    }
    return people;
}

int difference(QRgb a, QRgb b) {
    return std::max(
        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

namespace {

QImage canvasOf(const QImage& picture, const std::vector<PlayerRepairComposition::Active>& repairs = {}) {
    QImage canvas(1280, 720, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(Renderer::fit(picture, Renderer::canvasRect), picture);
    PlayerRepairComposition::draw(repairs, p, false);
    return canvas;
}

} // namespace

ErasedPerson erasePerson(const PeopleFootage& f, const FootagePerson& person) {
    ErasedPerson out;
    const QImage picture = imageOf(person.picture);
    // The smaller picture is another picture than the medium's frame: a medium of its own keeps
    // the caches of cut-outs and patches apart.
    static const Media smaller = [&] {
        Media m = f.media();
        m.id = Uuid::random();
        return m;
    }();
    // A pasted picture is another picture again: each keeps a medium of its own.
    static std::mutex pastedLock;
    static std::unordered_map<std::string, Media> pastedMedia;
    Media own;
    if (!person.line.empty()) {
        const std::lock_guard hold(pastedLock);
        auto [at, added] = pastedMedia.try_emplace(person.name, f.media());
        if (added) at->second.id = Uuid::random();
        own = at->second;
    }
    const Media& media = !person.line.empty() ? own : person.half ? smaller : f.media();
    Graphic g;
    try {
        g = ClickPlayerCutout::make(picture, canvasPoint(picture, person.click.x, person.click.y),
                                    std::nullopt, 0.085);
    } catch (const RenderError&) {
        return out; // a refused click erases nothing: all of him is left
    }
    makeErasing(g);
    g.repairSource = person.chosenGround;
    out.material = g;

    std::unordered_map<Uuid, QImage> sprites;
    try {
        sprites.emplace(g.id, PlayerMovement::extract(media, person.frame, g, picture));
    } catch (const std::exception&) {
    }
    Segment freeze;
    freeze.kind = Segment::Kind::freeze;
    freeze.startFrame = person.frame;
    freeze.graphics = {g};
    std::vector<PlayerRepairComposition::Active> active;
    for (const auto& [id, patch] :
         PlayerRepairComposition::repairs(media, person.frame, freeze, nullptr, &picture, sprites))
        active.push_back({patch, 1});
    out.patched = !active.empty();
    out.before = canvasOf(picture);
    out.after = canvasOf(picture, active);
    const cv::Mat ground = !person.ground.empty() ? person.ground
                           : person.half          ? f.halfSizeGround()
                                                  : f.background();
    out.empty = canvasOf(imageOf(ground));

    const QRectF source = PlayerMovement::sourceRect(g);
    out.box = source.toAlignedRect().intersected(QRect(0, 0, 1280, 720));
    const cv::Mat truth =
        !person.truth.empty() ? person.truth : f.personMask(person.picture, person.click, person.half);
    const QRectF fit = Renderer::fit(picture, Renderer::canvasRect);
    // Every canvas pixel over his bounds and the erase area.
    const cv::Rect bounds = cv::boundingRect(truth);
    const QRect over =
        QRectF(fit.left() + bounds.x * fit.width() / truth.cols,
               fit.top() + bounds.y * fit.height() / truth.rows, bounds.width * fit.width() / truth.cols,
               bounds.height * fit.height() / truth.rows)
            .toAlignedRect()
            .united(out.box)
            .intersected(QRect(0, 0, 1280, 720));
    out.leftPixels = out.empty.copy();
    long pixels = 0, visible = 0;
    double withHim = 0, patched = 0, lineWithHim = 0, linePatched = 0;
    for (int y = over.top(); y <= over.bottom(); ++y)
        for (int x = over.left(); x <= over.right(); ++x) {
            const int tx = int((x + 0.5 - fit.left()) / fit.width() * truth.cols);
            const int ty = int((y + 0.5 - fit.top()) / fit.height() * truth.rows);
            if (tx < 0 || ty < 0 || tx >= truth.cols || ty >= truth.rows) continue;
            const QRgb empty = out.empty.pixel(x, y);
            const int after = difference(out.after.pixel(x, y), empty);
            const int before = difference(out.before.pixel(x, y), empty);
            if (!person.line.empty() && person.line.at<std::uint8_t>(ty, tx)) {
                linePatched += after;
                lineWithHim += before;
            }
            if (!truth.at<std::uint8_t>(ty, tx)) continue;
            ++pixels;
            const bool outside = !out.box.contains(x, y);
            visible += after > kVisible || outside;
            out.leftPixels.setPixel(x, y, outside             ? qRgb(0, 0, 255)
                                          : after > kVisible ? qRgb(255, 0, 0)
                                                             : qRgb(0, 255, 0));
            patched += after;
            withHim += before;
        }
    if (lineWithHim > 0) out.line = linePatched / lineWithHim;
    if (pixels > 0 && withHim > 0) {
        out.left = double(visible) / double(pixels);
        out.error = patched / withHim;
    }
    return out;
}

} // namespace zb::test
