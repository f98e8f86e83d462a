#include "platform/vision/PersonDetector.h"

#include "platform/vision/VisionImages.h"

#include <QPainter>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <optional>

namespace zb::vision {

namespace {

// The detector's window is 64 × 128 pixels with the person standing in the middle 32 × 96; the
// boxes it returns are windows, so they are trimmed to the person before they leave here.
constexpr double kSideMargin = 16.0 / 64;
constexpr double kEndMargin = 16.0 / 128;
// Working height of the searched region: people in a click's search region span most of it, so
// a few hundred pixels keep them above the window's size without making the pyramid deep.
constexpr int kSmallest = 256;
constexpr int kLargest = 400;
// Windows every 4 working pixels: at 8 the box of a person jumps by a sixteenth of a window
// with where the grid happens to fall, which moves the foot point by as much.
const cv::Size kStride(4, 4);
// How far past the picture (or the part of it searched) a window may reach.
constexpr int kPadding = 16;
// A person is a cluster of at least this many overlapping windows; fewer are texture that
// happens to look like a body.
constexpr int kMinWindows = 3;
// Windows overlap when their sides differ by less than this share (OpenCV's grouping measure).
constexpr double kOverlap = 0.2;
// Windows that fit a person better count more in the cluster's box: weight exp(k · margin).
// Windows a little too large for the person still fire and smaller ones do not, so a plain
// mean makes the box too tall and puts the foot below the feet.
constexpr double kFitWeight = 2;

// The SVM's margin of a cluster's best window as the probability that the box is a person's: a
// logistic fitted to 3,965 detections around clicks on synthetic match frames (players of 0.08 to
// 0.25 of the frame, crowds, lines, shade), each labelled right when its bottom lies within a
// fifth of a player's height of his feet and its top and centre within a quarter. One in twelve
// was wrong, nearly all with a margin under 1. Detections come only with a positive margin, so
// a probability of one half at margin 0 would let no confidence floor below that drop any; with
// this fit the tracker's floor of 0.4 lies at a margin of 0.65 and drops seven in ten wrong boxes
// and one in seventy right ones.
constexpr double kConfidenceSlope = 5.2;
constexpr double kConfidenceOffset = -3.8;

double calibratedConfidence(double margin) {
    return 1 / (1 + std::exp(-(kConfidenceSlope * margin + kConfidenceOffset)));
}

struct Cluster {
    cv::Rect2d window;
    double margin = 0; // of the best window
    int windows = 0;
};

// Every window the detector fires on over a pyramid of `image` shrunk by `step` a level, with its
// SVM margin, ungrouped (clusters() groups them), level after level: the same picture always
// gives the same lists. OpenCV's detectMultiScale finds the same windows, but its threads add
// them to shared lists in the order the levels finish, so a cluster's sums changed in their
// last bits from run to run, and they add a level's windows and its margins in two separate
// locked steps, so a level finishing in between can pair windows with another level's margins.
// Only the levels whose window holds a person of `least` … `most` working pixels (and a level
// either side) are searched, and with `covering` only the part of each level where a window's
// person covers that point (working pixels).
void windowsOfEveryLevel(const cv::HOGDescriptor& hog, const cv::Mat& image, double step,
                         std::vector<cv::Rect>& windows, std::vector<double>& margins, double least,
                         double most, const std::optional<cv::Point2d>& covering) {
    const double person = hog.winSize.height * (1 - 2 * kEndMargin);
    std::vector<double> scales;
    for (double scale = 1; int(scales.size()) < hog.nlevels; scale *= step) {
        if (cvRound(image.cols / scale) < hog.winSize.width ||
            cvRound(image.rows / scale) < hog.winSize.height || person * scale > most * step)
            break;
        if (person * scale * step >= least) scales.push_back(scale);
    }
    if (scales.empty()) scales.push_back(1);
    struct Level {
        std::vector<cv::Rect> windows;
        std::vector<double> margins;
    };
    std::vector<Level> levels(scales.size());
    cv::parallel_for_(cv::Range(0, int(scales.size())), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i) {
            const double scale = scales[std::size_t(i)];
            const cv::Size size(cvRound(image.cols / scale), cvRound(image.rows / scale));
            cv::Mat smaller = image;
            if (size != image.size()) cv::resize(image, smaller, size, 0, 0, cv::INTER_LINEAR_EXACT);
            // Windows whose person part (the middle of the window) covers the point: their
            // corners lie within the person's size of it; the detector's padding beyond.
            cv::Point offset;
            if (covering) {
                const cv::Point2d at = *covering / scale;
                const int side = hog.winSize.width * 3 / 4 + kPadding,
                          end = hog.winSize.height * 7 / 8 + kPadding;
                const cv::Rect part = cv::Rect(cvFloor(at.x) - side, cvFloor(at.y) - end, 2 * side, 2 * end) &
                                      cv::Rect(0, 0, smaller.cols, smaller.rows);
                if (part.width < hog.winSize.width || part.height < hog.winSize.height) continue;
                offset = part.tl();
                smaller = smaller(part).clone();
            }
            std::vector<cv::Point> found;
            std::vector<double> weights;
            hog.detect(smaller, found, weights, 0, kStride, cv::Size(kPadding, kPadding));
            const cv::Size window(cvRound(hog.winSize.width * scale), cvRound(hog.winSize.height * scale));
            Level& level = levels[std::size_t(i)];
            for (std::size_t j = 0; j < found.size(); ++j) {
                // Windows reaching past the picture are cut at its edge; ones left empty go.
                const cv::Rect r =
                    cv::Rect(cvRound((found[j].x + offset.x) * scale),
                             cvRound((found[j].y + offset.y) * scale), window.width, window.height) &
                    cv::Rect(0, 0, image.cols, image.rows);
                if (r.area() <= 0) continue;
                level.windows.push_back(r);
                level.margins.push_back(j < weights.size() ? weights[j] : 0);
            }
        }
    });
    windows.clear();
    margins.clear();
    for (const Level& level : levels) {
        windows.insert(windows.end(), level.windows.begin(), level.windows.end());
        margins.insert(margins.end(), level.margins.begin(), level.margins.end());
    }
}

// The people among the raw windows: overlapping windows form a cluster, clusters of too few
// windows and clusters nested inside a stronger one (a part of a body) are dropped, and each
// remaining cluster's window is the mean of its windows weighted by their fit.
std::vector<Cluster> clusters(const std::vector<cv::Rect>& windows, const std::vector<double>& margins) {
    if (windows.empty()) return {}; // cv::partition indexes the first element unconditionally
    std::vector<int> labels;
    const int n = cv::partition(windows, labels, cv::SimilarRects(kOverlap));
    struct Sum {
        double weight = 0, x = 0, y = 0, width = 0, height = 0;
        double best = -std::numeric_limits<double>::infinity();
        int count = 0;
    };
    std::vector<Sum> sums(std::size_t(std::max(n, 0)));
    for (std::size_t i = 0; i < windows.size(); ++i) {
        Sum& s = sums[std::size_t(labels[i])];
        const double margin = i < margins.size() ? margins[i] : 0;
        const double w = std::exp(kFitWeight * std::clamp(margin, -10.0, 10.0));
        const cv::Rect& r = windows[i];
        s.weight += w;
        s.x += w * r.x, s.y += w * r.y, s.width += w * r.width, s.height += w * r.height;
        s.best = std::max(s.best, margin);
        ++s.count;
    }
    std::vector<Cluster> all;
    for (const Sum& s : sums)
        all.push_back({cv::Rect2d(s.x / s.weight, s.y / s.weight, s.width / s.weight, s.height / s.weight),
                       s.best, s.count});
    std::vector<Cluster> people;
    for (const Cluster& c : all) {
        if (c.windows < kMinWindows) continue;
        const bool nested = std::ranges::any_of(all, [&](const Cluster& outer) {
            if (&outer == &c || outer.windows < kMinWindows) return false;
            const double dx = outer.window.width * kOverlap, dy = outer.window.height * kOverlap;
            return c.window.x >= outer.window.x - dx && c.window.y >= outer.window.y - dy &&
                   c.window.br().x <= outer.window.br().x + dx &&
                   c.window.br().y <= outer.window.br().y + dy &&
                   outer.windows > std::max(kMinWindows, c.windows);
        });
        if (!nested) people.push_back(c);
    }
    return people;
}

class HogPersonDetector final : public PersonDetector {
  public:
    HogPersonDetector() { hog_.setSVMDetector(cv::HOGDescriptor::getDefaultPeopleDetector()); }

    std::vector<PersonDetection> detect(const QImage& image, const QRect& region,
                                        const PersonSearch& search) override {
        const QRect searched = region.intersected(image.rect());
        if (image.isNull() || searched.isEmpty()) return {};
        cv::Mat bgr = bgrImage(image);
        const int h = searched.height();
        const double scale = h > kLargest    ? double(kLargest) / h
                             : h < kSmallest ? double(kSmallest) / h
                                             : 1.0;
        if (scale != 1.0)
            cv::resize(bgr, bgr, cv::Size(), scale, scale, scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
        if (bgr.cols < 64 || bgr.rows < 128) return {};
        std::vector<cv::Rect> windows;
        std::vector<double> margins;
        std::optional<cv::Point2d> covering;
        if (search.covering) covering = cv::Point2d(search.covering->x(), search.covering->y()) * scale;
        windowsOfEveryLevel(hog_, bgr, 1.05, windows, margins, search.leastHeight * h * scale,
                            search.mostHeight * h * scale, covering);
        std::vector<Cluster> people = clusters(windows, margins);
        std::ranges::stable_sort(people, std::greater<>(), &Cluster::margin);

        const cv::Rect2d picture(0, 0, bgr.cols, bgr.rows);
        std::vector<PersonDetection> result;
        for (const Cluster& c : people) {
            const cv::Rect2d& r = c.window;
            const cv::Rect2d person =
                cv::Rect2d(r.x + kSideMargin * r.width, r.y + kEndMargin * r.height,
                           r.width * (1 - 2 * kSideMargin), r.height * (1 - 2 * kEndMargin)) &
                picture;
            if (person.width <= 0 || person.height <= 0) continue;
            // Working pixels → pixels of the region, then normalised with the origin at its bottom left.
            const double left = person.x / scale - searched.x(), top = person.y / scale - searched.y();
            const double width = person.width / scale, height = person.height / scale;
            result.push_back({QRectF(left / searched.width(), 1 - (top + height) / searched.height(),
                                     width / searched.width(), height / searched.height()),
                              calibratedConfidence(c.margin)});
        }
        return result;
    }

  private:
    // Detection only reads the descriptor, so one instance serves every thread.
    cv::HOGDescriptor hog_;
};

// The picture around a searched region that detectAround shows the detector, in region heights:
// enough for a player clicked on the chest whose boots reach far below the region and whose
// head and arms reach out of it.
constexpr double kContextAbove = 0.2;
constexpr double kContextBelow = 0.8;
constexpr double kContextSide = 0.35;

} // namespace

std::vector<FoundPerson> detectAround(PersonDetector& detector, const QImage& image, const QRect& region,
                                      int redrawnHeight, const PersonSearch& search) {
    const QRect searched = region.intersected(image.rect());
    if (image.isNull() || searched.isEmpty()) return {};
    const int h = searched.height();
    const QRect context = searched
                              .adjusted(-int(kContextSide * h), -int(kContextAbove * h),
                                        int(kContextSide * h), int(kContextBelow * h))
                              .intersected(image.rect());
    const double scale = double(redrawnHeight) / h;
    QImage redrawn(
        QSize(std::max(1, int(context.width() * scale)), std::max(1, int(context.height() * scale))),
        QImage::Format_RGB32);
    if (redrawn.isNull()) throw std::bad_alloc();
    {
        QPainter p(&redrawn);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(redrawn.rect()), image, QRectF(context));
    }
    const QRect inRedrawn(int(std::lround((searched.x() - context.x()) * scale)),
                          int(std::lround((searched.y() - context.y()) * scale)),
                          std::max(1, int(std::lround(searched.width() * scale))), redrawnHeight);
    std::vector<FoundPerson> found;
    PersonSearch redrawnSearch = search;
    if (search.covering) redrawnSearch.covering = (*search.covering - QPointF(context.topLeft())) * scale;
    for (const PersonDetection& d : detector.detect(redrawn, inRedrawn, redrawnSearch)) {
        // Normalised to the region with the origin at its bottom left → pixels of the picture.
        const double height = d.box.height() * searched.height();
        const double bottom = searched.y() + (1 - d.box.top()) * searched.height();
        found.push_back({QRectF(searched.x() + d.box.left() * searched.width(), bottom - height,
                                d.box.width() * searched.width(), height),
                         d.confidence});
    }
    return found;
}

std::shared_ptr<PersonDetector> defaultPersonDetector() {
    static const auto shared = std::make_shared<HogPersonDetector>();
    return shared;
}

} // namespace zb::vision
