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
#include <string>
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

// People 60 to 85 pixels tall, on the tarmac and on the grass beside it, each looked at with his
// mask drawn over him (two people walking shoulder to shoulder were left out, as a chest click
// cannot tell which one is meant).
const std::vector<FootageClick>& checkedClicks();

// One person to measure on: his picture (a frame, or its smaller picture when `half`) and the
// chest click in it, named "full-FRAME-X-Y" or "half-…".
struct FootagePerson {
    int frame = 0;
    cv::Point click;
    bool half = false;
    std::string name;
    cv::Mat picture; // BGR
    // Ground the user chose to fill from ("Choose ground to fill from"), normalised canvas point;
    // none lets the engine search.
    std::optional<Point> chosenGround;
};
// The checked clicks at full size, then every person standing alone on frames `first`,
// `first + step`, … at full size and in the smaller picture.
std::vector<FootagePerson> measuredPeople(const PeopleFootage& f, int first = 110, int step = 60);

// The largest channel difference of two pixels; visibly different above kVisible.
int difference(QRgb a, QRgb b);
inline constexpr int kVisible = 30;

// A person erased from a chest click as the erase tool does it (the click cut-out, the erase
// material, its sprite and the ground patch the frame composition makes), on the 1280 × 720
// canvas, against the empty ground over his pixels inside the erase area.
struct ErasedPerson {
    Graphic material;
    bool patched = false;
    QImage before, after, empty; // the canvas with him, with the patch, and the empty ground
    QRect box;                   // the material's box on the canvas
    double left = 1;             // share of his pixels still visibly different from the ground
    double error = 1;            // mean difference to the ground, against the same with him in
};
ErasedPerson erasePerson(const PeopleFootage& f, const FootagePerson& person);

} // namespace zb::test
