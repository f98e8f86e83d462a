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
    // `half`: the picture is halfSizePicture's. What differs from the empty ground as the ground
    // darkened evenly (his cast shadow) is left out only on his lowest 15 % and between his parted
    // legs (grey and dark clothes on grey tarmac darken it evenly too), and there only where it
    // does not lie under his legs: his shoes hang straight down from his legs to a shoe's height
    // below the lowest of him, a cast shadow runs out sideways from below them.
    cv::Mat personMask(const cv::Mat& frameBgr, cv::Point click, bool half = false) const;
    // The truth as it was before shoes were told from a shadow: the ground darkened evenly left out
    // everywhere from his lowest 15 % down, his shoes with it. Only the per-case floors of the click
    // cut-out's footage tests still use it: they were set against it, and a cut-out that does not
    // take the shoes falls below them against personMask.
    cv::Mat personMaskFeetAsShadow(const cv::Mat& frameBgr, cv::Point click, bool half = false) const;
    // What differs from the ground joined to the person under the click that personMask leaves
    // out as his cast shadow (255), for a look at the truth.
    cv::Mat shadowOf(const cv::Mat& frameBgr, cv::Point click, bool half = false) const;
    // Every separate person of `frameBgr` standing alone (no other change within a third of
    // his height), 50 to 130 pixels tall and clear of the picture's edge, with a click on his
    // chest.
    std::vector<cv::Point> lonePeople(const cv::Mat& frameBgr, bool half = false) const;
    // Every changed region, cleaned of the clip's tape, cones and shadows.
    cv::Mat changed(const cv::Mat& frameBgr, bool half = false) const;
    // The frame shown as a smaller picture: the frame at half size in the top left quadrant of a
    // picture of its own size, the other three other frames of the clip at half size (with their
    // people), so that the canvas shows its people at half the size and the patch search and the
    // ground estimate find no empty ground around him that a user's picture would not hold.
    cv::Mat halfSizePicture(const cv::Mat& frameBgr) const;
    // What every smaller picture shows without the frame's people.
    cv::Mat halfSizeGround() const { return halfSizePicture(background_); }

  private:
    cv::Mat changedFrom(const cv::Mat& frameBgr, const cv::Mat& ground, int shadowFromRow, bool half) const;

    struct Impl;
    std::shared_ptr<Impl> impl_;
    cv::Mat background_;
    int frameCount_ = 0;
};

cv::Mat bgrOf(const QImage& image);
QImage imageOf(const cv::Mat& bgr);

// The canvas point (normalised) of a pixel's centre of `image` fitted into the canvas.
Point canvasPoint(const QImage& image, double x, double y);

// How a cut-out made from a click matches the truth.
struct CutoutScore {
    double iou = 0;  // alpha above one half against the truth, over the crop and the truth's bounds
    double feet = 0; // the share of the truth's lowest 15 % (of its height) the cut-out covers
    double missed = 0; // the share of the truth the cut-out leaves out
    double extra = 0;  // what the cut-out holds beyond the truth, as a share of the truth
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
    cv::Mat ground;  // the picture without him (BGR); the footage's empty ground when none
    cv::Mat truth;   // his pixels (255); the footage's personMask when none
    cv::Mat line;    // the pixels of a painted line he stands on (255); none on the footage
    // Ground the user chose to fill from ("Choose ground to fill from"), normalised canvas point;
    // none lets the engine search.
    std::optional<Point> chosenGround;
};
// The checked clicks at full size, then every person standing alone on frames `first`,
// `first + step`, … at full size and in the smaller picture; chest clicks on one person (a pixel
// or two apart on the same frame) are measured once.
std::vector<FootagePerson> measuredPeople(const PeopleFootage& f, int first = 110, int step = 60);

// The checked people of the clip, each cut out along his truth and pasted on the grass of a real
// match photo (Debian's opencv-doc, messi5.jpg, shown at twice its size) standing on a bright
// painted line 4 or 5 pixels wide laid across the grass, as a broadcast shows a touchline; the
// empty ground is the grass with its line, known exactly. First every one with his shoes over the
// line's whole width ("line4-FRAME-X-Y", "line5-…"), then every one with his shoes on its middle
// ("line4-mid-…"). None when the photo is not installed. The cut-out was tuned on them.
// `feetAsShadow`: each pasted as the truth of before cut him out, his shoes left on the tarmac
// (personMaskFeetAsShadow), as the window test of the line chose its two people.
std::vector<FootagePerson> linePeople(const PeopleFootage& f, bool feetAsShadow = false);
// The two stills of tests/fixtures/erase-on-painted-line (a wide shot, a real person standing on
// a 4-pixel touchline over messi5.jpg's grass, and the same picture without him), named
// "fixture-man-red-jacket" and "fixture-woman-fair-hair"; his truth is what differs from the empty
// ground, the line the ground's bright paint. None when the stills cannot be read.
std::vector<FootagePerson> fixturePeople();
// The checked people pasted as linePeople does on a second real grass: the meadow of opencv-doc's
// hfs/data/002.jpg (a tree on a green hill, shown at its width of 1280 pixels), on a painted line
// 4 or 5 pixels wide ("grass2-4-FRAME-X-Y", "grass2-5-mid-…"). None when it is not installed.
std::vector<FootagePerson> secondGrassPeople(const PeopleFootage& f);
// People no constant was tuned on, to be measured only when asked: every person standing alone at
// full size, 55 to 100 pixels tall, on frames 35, 95, 155, … (half way between the frames the
// tuned people come from), pasted on a painted line 4 or 5 pixels wide across other real photos
// of opencv-doc toned to grass (baboon.jpg's fur, leuvenA.jpg's cobbles, aero3.jpg's town seen
// from the air), named "heldout-GROUND-FRAME-X-Y". None when they are not installed.
std::vector<FootagePerson> heldOutPeople(const PeopleFootage& f);
// That real match photo as installed (548 × 342, a player in a striped shirt filling much of it);
// null when it is not.
QImage matchPhoto();

// The largest channel difference of two pixels; visibly different above kVisible.
int difference(QRgb a, QRgb b);
inline constexpr int kVisible = 30;

// A person erased from a chest click as the erase tool does it (the click cut-out, the erase
// material, its sprite and the ground patch the frame composition makes), on the 1280 × 720
// canvas, against the empty ground over all his pixels: those outside the erase area are left.
struct ErasedPerson {
    Graphic material;
    bool patched = false;
    QImage before, after, empty; // the canvas with him, with the patch, and the empty ground
    // The empty ground with his pixels marked: erased green, still visible red, outside the erase
    // area blue.
    QImage leftPixels;
    QRect box;                   // the material's box on the canvas
    double left = 1;             // share of his pixels still visibly different from the ground
    double error = 1;            // mean difference to the ground, against the same with him in
    // Along the painted line he stands on, over his bounds and the erase area: the difference to
    // the empty ground against the same with him in; below zero without a line or where he hides none.
    double line = -1;
};
ErasedPerson erasePerson(const PeopleFootage& f, const FootagePerson& person);

} // namespace zb::test
