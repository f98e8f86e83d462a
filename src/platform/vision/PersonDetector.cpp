#include "platform/vision/PersonDetector.h"

#include "platform/vision/VisionImages.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <tuple>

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

// The detector's threads hand in the windows of each scale as they finish, so their order
// changes from run to run; the sums of a cluster, added in that order, then differ in their
// last bits. Sorted, the same picture always gives the same boxes.
void inOneOrder(std::vector<cv::Rect>& windows, std::vector<double>& margins) {
    margins.resize(windows.size());
    std::vector<std::size_t> order(windows.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto key = [&](std::size_t i) {
        const cv::Rect& r = windows[i];
        return std::tuple(r.height, r.y, r.x, r.width, margins[i]);
    };
    std::ranges::sort(order, [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
    std::vector<cv::Rect> sortedWindows;
    std::vector<double> sortedMargins;
    sortedWindows.reserve(order.size());
    sortedMargins.reserve(order.size());
    for (const std::size_t i : order) {
        sortedWindows.push_back(windows[i]);
        sortedMargins.push_back(margins[i]);
    }
    windows = std::move(sortedWindows);
    margins = std::move(sortedMargins);
}

// The people among the raw windows: overlapping windows form a cluster, clusters of too few
// windows and clusters nested inside a stronger one (a part of a body) are dropped, and each
// remaining cluster's window is the mean of its windows weighted by their fit.
std::vector<Cluster> clusters(const std::vector<cv::Rect>& windows, const std::vector<double>& margins) {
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

    std::vector<PersonDetection> detect(const QImage& image, const QRect& region) override {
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
        // No grouping here (threshold 0): clusters() groups with the margins in hand.
        hog_.detectMultiScale(bgr, windows, margins, 0, kStride, cv::Size(16, 16), 1.05, 0);
        inOneOrder(windows, margins);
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
    // detectMultiScale only reads the descriptor, so one instance serves every thread.
    cv::HOGDescriptor hog_;
};

} // namespace

std::shared_ptr<PersonDetector> defaultPersonDetector() {
    static const auto shared = std::make_shared<HogPersonDetector>();
    return shared;
}

} // namespace zb::vision
