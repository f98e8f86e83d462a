#pragma once

#include <QImage>
#include <QRectF>

#include <memory>
#include <optional>

namespace zb::vision {

// Where a followed object was found in the next frame: the box normalised to the image with
// the origin at the bottom-left corner (y up), and how much the tracker trusts it, 0…1.
struct TrackedObject {
    QRectF box;
    double confidence = 0;
};

// Follows one object from frame to frame. One instance serves one run: it keeps its model of
// the object between frames. Not thread-safe.
class ObjectTracker {
  public:
    virtual ~ObjectTracker() = default;
    // Starts on `image` with the object in `box` (normalised, bottom-left origin).
    virtual void start(const QImage& image, const QRectF& box) = 0;
    // The object in the next image, or none when the tracker has nothing to offer.
    virtual std::optional<TrackedObject> update(const QImage& image) = 0;
    // The last result is accepted: the tracker may refresh its reference appearance from it.
    virtual void accept() {}
};

// The discriminative correlation filter tracker with channel and spatial reliability. Its
// confidence is our own: how close the colours inside the new box are to those the object had
// when it was last accepted, zero when the filter's peak is too weak to trust.
std::unique_ptr<ObjectTracker> makeObjectTracker();

} // namespace zb::vision
