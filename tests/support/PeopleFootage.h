#pragma once

// Real footage of people for the cut-out and ground-repair measurements: OpenCV's sample clip of
// pedestrians crossing a plaza of grey tarmac and grass, filmed by a fixed camera (vtest.avi,
// 768 × 576, installed by Debian's opencv-doc package, which scripts/setup installs; another path
// in ZB_PEOPLE_FOOTAGE). Because the camera does not move, the empty ground behind each person is
// the per-pixel median of frames taken across the clip, and each person is what differs from it.

#include "model/Model.h"
#include "model/Primitives.h"
#include "render/FrameReader.h"

#include <QImage>
#include <QRect>

#include <opencv2/core.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace zb::test::PeopleFootage {

inline constexpr const char* kDefaultPath = "/usr/share/doc/opencv-doc/examples/data/vtest.avi";

// Changed pixels: the largest channel differs from the empty ground by more than this.
inline constexpr int kChanged = 28;

struct Footage {
    Media media;
    std::unique_ptr<FrameReader> reader;
    cv::Mat background; // BGR, the empty ground
    QImage frame(std::int64_t n) const;
    QImage emptyGround() const;
};

// The footage with the median of every `step`-th frame as its empty ground, made once per step
// and kept for the process; none when the file is absent or unreadable.
const Footage* footage(std::int64_t step = 10);
const char* path();

cv::Mat bgrOf(const QImage& image);

// Everything that differs from the empty ground, cleaned of what is no person in this clip: the
// warning tape that flutters across the plaza (thin and level) and the traffic cones that were
// moved during the clip (their orange and yellow is nobody's clothing here). 255 on people.
cv::Mat changedMask(const cv::Mat& frame, const cv::Mat& background);

// The person under `click` (frame pixels) in `changed`: 255 on him, 0 elsewhere; all zero when
// nobody is within five pixels of the click.
cv::Mat personAt(const cv::Mat& changed, cv::Point click);
cv::Mat personMask(const cv::Mat& frame, const cv::Mat& background, cv::Point click);

// A chest click on one person: the frame and the click in frame pixels.
struct Case {
    int frame;
    int x, y;
};

// People 60 to 85 pixels tall, on the tarmac and on the grass beside it, each checked by eye
// with his mask drawn over him; two people walking shoulder to shoulder were left out, as a
// chest click cannot tell which one is meant.
const std::vector<Case>& checkedCases();

// More people, found by background subtraction on frames across the clip: figures 45 to 100
// pixels tall and standing alone (nobody else within a click box of them), clicked on the chest.
std::vector<Case> foundCases(const Footage& f, int frameStep = 60);

// How a frame of the footage reaches the 1280 × 720 canvas: fitted to it (full), or at half
// size in the middle of a black 1280 × 720 picture, as a smaller picture inside the canvas.
enum class Layout { full, half };
QImage laidOut(const QImage& frame, Layout layout);
cv::Mat laidOut(const cv::Mat& image, Layout layout, int interpolation);
// The click on a frame pixel's centre as a normalised canvas point, in the layout.
Point canvasPoint(const QImage& frame, Layout layout, int x, int y);

} // namespace zb::test::PeopleFootage

namespace zb::test::PeopleFootage {

// A player erased from a chest click as the erase tool does it (the click cut-out, the material,
// its sprite and the ground patch the composition makes), on the 1280 × 720 canvas.
struct Erased {
    Graphic material;
    bool patched = false;
    QImage before, after, empty; // the canvas with him, with the patch, and the empty ground
    QRect box;                   // the material's box on the canvas
    cv::Mat person;              // 255 on his canvas pixels inside the box (CV_8UC1, 1280 × 720)
    double left = 1;             // share of his pixels still visibly different from the empty ground
    double error = 1;            // mean difference to the empty ground, against the same with him in
    double uncovered = 1;        // share of his pixels that the patch leaves as filmed
};
// Visibly different: more than this on a channel.
inline constexpr int kVisible = 30;
Erased erase(const Footage& f, const Case& c, Layout layout);

// The largest channel difference of two canvas pixels.
int difference(QRgb a, QRgb b);

} // namespace zb::test::PeopleFootage

namespace zb::test::PeopleFootage {

// The person as the cut-out should take him: `person` (his mask on `frame`) without his cast
// shadow, the ground darkened evenly on every channel.
cv::Mat withoutShadow(const cv::Mat& person, const cv::Mat& frame, const cv::Mat& background);

// His mask from a chest click on a frame, laid out as the canvas shows it (a mask of `laidOut`'s
// picture), without his shadow.
cv::Mat cutoutTruth(const Footage& f, const Case& c, Layout layout);

// How a cut-out made from a click matches the truth.
struct CutoutScore {
    double iou = 0;  // inside the cut-out's crop, alpha above one half against the truth
    double feet = 0; // the share of the truth's lowest 15 % (of its height) the cut-out covers
};
// The cut-out stored in `g` (made on `picture`) against `truth` (a mask of `picture`'s size).
CutoutScore scoreCutout(const Graphic& g, const QImage& picture, const cv::Mat& truth);

} // namespace zb::test::PeopleFootage
