#include "platform/vision/PersonDetector.h"

#include "platform/vision/VisionImages.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace zb::vision {

namespace {

// The detector's window is 64 × 128 pixels with the person standing in the middle 32 × 96; the
// boxes it returns are windows, so they are trimmed to the person before they leave here.
constexpr double kSideMargin = 16.0 / 64;
constexpr double kEndMargin = 16.0 / 128;
// Working height: people in a click's search region span most of it, so a few hundred pixels
// keep them above the window's size without making the pyramid deep.
constexpr int kSmallest = 256;
constexpr int kLargest = 400;

class HogPersonDetector final : public PersonDetector {
  public:
    HogPersonDetector() { hog_.setSVMDetector(cv::HOGDescriptor::getDefaultPeopleDetector()); }

    std::vector<PersonDetection> detect(const QImage& image) override {
        if (image.isNull() || image.width() < 1 || image.height() < 1) return {};
        cv::Mat bgr = bgrImage(image);
        const double scale = image.height() > kLargest    ? double(kLargest) / image.height()
                             : image.height() < kSmallest ? double(kSmallest) / image.height()
                                                          : 1.0;
        if (scale != 1.0)
            cv::resize(bgr, bgr, cv::Size(), scale, scale, scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
        if (bgr.cols < 64 || bgr.rows < 128) return {};
        std::vector<cv::Rect> found;
        std::vector<double> weights;
        hog_.detectMultiScale(bgr, found, weights, 0, cv::Size(8, 8), cv::Size(16, 16), 1.05, 2);
        std::vector<std::size_t> order(found.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return (a < weights.size() ? weights[a] : 0) > (b < weights.size() ? weights[b] : 0);
        });
        std::vector<PersonDetection> result;
        for (std::size_t i : order) {
            const cv::Rect& r = found[i];
            cv::Rect2d person(r.x + kSideMargin * r.width, r.y + kEndMargin * r.height,
                              r.width * (1 - 2 * kSideMargin), r.height * (1 - 2 * kEndMargin));
            person = person & cv::Rect2d(0, 0, bgr.cols, bgr.rows);
            if (person.width <= 0 || person.height <= 0) continue;
            const double weight = i < weights.size() ? weights[i] : 0;
            // The SVM's margin as a probability-like score: 0.5 on the decision boundary.
            const double confidence = 1 / (1 + std::exp(-2 * weight));
            result.push_back({normalisedBox(person, bgr.cols, bgr.rows), confidence});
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
