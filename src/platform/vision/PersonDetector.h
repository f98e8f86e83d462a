#pragma once

#include <QImage>
#include <QRectF>

#include <memory>
#include <vector>

namespace zb::vision {

// One person found in an image: the box normalised to the image with the origin at the
// bottom-left corner (y up), and how sure the detector is, 0…1.
struct PersonDetection {
    QRectF box;
    double confidence = 0;
};

// Finds standing people in an image. Called once per tracking run on a small region around a
// click, so it may take a few tenths of a second.
class PersonDetector {
  public:
    virtual ~PersonDetector() = default;
    // Detections in the detector's own order. Throws std::exception when the image cannot be
    // analysed.
    virtual std::vector<PersonDetection> detect(const QImage& image) = 0;
};

// The histogram-of-gradients people detector. People much smaller than its 128-pixel window
// are found on an enlarged copy of the image. Safe to share between threads.
std::shared_ptr<PersonDetector> defaultPersonDetector();

} // namespace zb::vision
