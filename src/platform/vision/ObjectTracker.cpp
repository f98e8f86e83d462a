#include "platform/vision/ObjectTracker.h"

#include "platform/vision/VisionImages.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/tracking.hpp>

#include <algorithm>
#include <stdexcept>

namespace zb::vision {

namespace {

// Hue × saturation histogram of what is not grass inside the box (the kit, skin and hair), so
// that two boxes on the same pitch compare by the people in them rather than by the lawn.
cv::Mat appearance(const cv::Mat& bgr, const cv::Rect& box) {
    const cv::Rect inside = box & cv::Rect(0, 0, bgr.cols, bgr.rows);
    if (inside.area() <= 0) return {};
    cv::Mat hsv;
    cv::cvtColor(bgr(inside), hsv, cv::COLOR_BGR2HSV);
    cv::Mat grass;
    cv::inRange(hsv, cv::Scalar(30, 60, 30), cv::Scalar(90, 255, 255), grass);
    cv::Mat keep;
    cv::bitwise_not(grass, keep);
    if (cv::countNonZero(keep) < 12) return {};
    const int channels[] = {0, 1};
    const int bins[] = {18, 8};
    const float hue[] = {0, 180};
    const float sat[] = {0, 256};
    const float* ranges[] = {hue, sat};
    cv::Mat hist;
    cv::calcHist(&hsv, 1, channels, keep, hist, 2, bins, ranges);
    cv::normalize(hist, hist, 1, 0, cv::NORM_L1);
    return hist;
}

double similarity(const cv::Mat& a, const cv::Mat& b) {
    if (a.empty() || b.empty()) return 0;
    return std::clamp(1 - cv::compareHist(a, b, cv::HISTCMP_BHATTACHARYYA), 0.0, 1.0);
}

class CsrtObjectTracker final : public ObjectTracker {
  public:
    void start(const QImage& image, const QRectF& box) override {
        const cv::Mat bgr = bgrImage(image);
        const cv::Rect rect = pixelBox(box, bgr.cols, bgr.rows);
        if (rect.width < 2 || rect.height < 2) throw std::runtime_error("object box too small to follow");
        cv::TrackerCSRT::Params params;
        params.psr_threshold = 0.035f;
        // A smaller learning patch, fewer scales and ADMM rounds and no foreground mask: about
        // four times faster than the defaults on match footage, still on the player through
        // pans (the defaults spend ~80 ms a frame on a 720p frame).
        params.template_size = 100;
        params.number_of_scales = 9;
        params.admm_iterations = 2;
        params.use_segmentation = false;
        tracker_ = cv::TrackerCSRT::create(params);
        tracker_->init(bgr, rect);
        original_ = appearance(bgr, rect);
        recent_ = original_;
    }

    std::optional<TrackedObject> update(const QImage& image) override {
        if (!tracker_) return std::nullopt;
        const cv::Mat bgr = bgrImage(image);
        cv::Rect rect;
        const bool found = tracker_->update(bgr, rect);
        if (rect.width <= 0 || rect.height <= 0) return std::nullopt;
        candidate_ = appearance(bgr, rect);
        const double confidence =
            found ? std::max(similarity(candidate_, original_), similarity(candidate_, recent_)) : 0.0;
        return TrackedObject{normalisedBox(rect, bgr.cols, bgr.rows), confidence};
    }

    void accept() override {
        if (!candidate_.empty()) recent_ = candidate_;
    }

  private:
    cv::Ptr<cv::TrackerCSRT> tracker_;
    cv::Mat original_;
    cv::Mat recent_;
    cv::Mat candidate_;
};

} // namespace

std::unique_ptr<ObjectTracker> makeObjectTracker() {
    return std::make_unique<CsrtObjectTracker>();
}

} // namespace zb::vision
