#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>

#include <QPointF>

#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace zb::vision {

// One person found in an image: the box normalised to the searched region with the origin at the
// region's bottom-left corner (y up), and how likely the box is to be a person's, 0…1.
struct PersonDetection {
    QRectF box;
    double confidence = 0;
};

// What a caller knows of the person it looks for, so that the detector need not look elsewhere:
// how tall he may be (the box's height, in heights of the searched region) and a point of the
// image (pixels) he covers.
struct PersonSearch {
    double leastHeight = 0;
    double mostHeight = std::numeric_limits<double>::infinity();
    std::optional<QPointF> covering;
};

// Finds standing people in an image. Called once per tracking run on a small region around a
// click, so it may take a few tenths of a second.
class PersonDetector {
  public:
    virtual ~PersonDetector() = default;
    // The people in `region` (pixels of `image`), in the detector's own order. The rest of the
    // image is context: a person the region cuts (the legs below a search region around the
    // chest) is found whole, so a box may reach past 0…1 of the region, never past the image.
    // With `search`, only people as tall as it allows and covering its point are looked for.
    // Throws std::exception when the image cannot be analysed.
    virtual std::vector<PersonDetection> detect(const QImage& image, const QRect& region,
                                                const PersonSearch& search = {}) = 0;
};

// A person found about a region of a picture: the box in the picture's pixels (origin top left),
// and how likely it is a person's, 0…1.
struct FoundPerson {
    QRectF box;
    double confidence = 0;
};

// The people `detector` finds in `region` of `image`, seen with the picture around the region:
// a person the region cuts (the legs below a region around the chest, a head above it) is found
// whole. The region and its surroundings are redrawn `redrawnHeight` pixels high for the
// region, so a region only a few dozen pixels high serves as well as a large one; the
// default suits people from about a third of the region's height up, 256 from two fifths up at
// less than half the work. `search` narrows the search as in PersonDetector::detect, its point
// in pixels of `image`. Throws std::exception when the picture cannot be analysed; empty when
// the region misses the picture.
std::vector<FoundPerson> detectAround(PersonDetector& detector, const QImage& image, const QRect& region,
                                      int redrawnHeight = 768, const PersonSearch& search = {});

// The histogram-of-gradients people detector. People much smaller than its 128-pixel window
// are found on an enlarged copy of the image. Safe to share between threads.
std::shared_ptr<PersonDetector> defaultPersonDetector();

} // namespace zb::vision
