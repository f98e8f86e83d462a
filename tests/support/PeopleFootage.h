#pragma once

// Real footage of people for the cut-out's tests and benchmarks: OpenCV's sample clip of
// pedestrians crossing a plaza of grey tarmac and grass, filmed by a fixed camera (vtest.avi,
// 768 × 576, installed by Debian's opencv-doc package, which scripts/setup installs; another
// path in ZB_PEOPLE_FOOTAGE). Because the camera does not move, the empty ground behind each
// person is the per-pixel median of frames across the clip, and each person's true silhouette
// is what differs from it.

#include "model/Graphic.h"
#include "model/Model.h"
#include "model/Primitives.h"

#include <QImage>
#include <QRect>

#include <opencv2/core.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace zb::test {

// A chest click on one person: the frame and the click in frame pixels.
struct FootageClick {
    int frame;
    int x, y;
};

class PeopleFootage {
  public:
    // The clip with its empty ground, or none when it is not installed.
    static const PeopleFootage* shared();

    QImage frame(int n) const;
    const Media& media() const;
    const cv::Mat& background() const { return background_; } // BGR
    int frameCount() const { return frameCount_; }

    // The person under the click, as the fixed camera shows him: 255 on him, 0 elsewhere.
    // `half`: the picture is halfSizePicture's.
    cv::Mat personMask(const cv::Mat& frameBgr, cv::Point click, bool half = false) const;
    // Every separate person of `frameBgr` standing alone (no other change within a third of
    // his height), 50 to 130 pixels tall and clear of the picture's edge, with a click on his
    // chest.
    std::vector<cv::Point> lonePeople(const cv::Mat& frameBgr, bool half = false) const;
    // Every changed region, cleaned of the clip's tape and cones.
    cv::Mat changed(const cv::Mat& frameBgr, bool half = false) const;

  private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
    cv::Mat background_;
    int frameCount_ = 0;
};

cv::Mat bgrOf(const QImage& image);
QImage imageOf(const cv::Mat& bgr);

// The frame shown as a smaller picture: the frame at half size in the top left quadrant of a
// picture of its own size, the other three the empty ground at half size, so that the canvas
// shows its people at half the size.
cv::Mat halfSizePicture(const cv::Mat& frame, const cv::Mat& background);

// The canvas point (normalised) of a pixel's centre of `image` fitted into the canvas.
Point canvasPoint(const QImage& image, double x, double y);

// How a cut-out made from a click matches the truth.
struct CutoutScore {
    double iou = 0;  // inside the cut-out's crop, alpha above one half against the truth
    double feet = 0; // the share of the truth's lowest 15 % (of its height) the cut-out covers
};
// The cut-out stored in `g` (made on `image`) against `truth` (a mask of `image`'s size).
CutoutScore scoreCutout(const Graphic& g, const QImage& image, const cv::Mat& truth);

} // namespace zb::test
