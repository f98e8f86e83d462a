#pragma once

#include "platform/vision/PersonSegmenter.h"

#include <memory>
#include <mutex>

namespace zb::vision {

// The person mask of a match frame by keying out the grass: the dominant green chromaticities of
// the frame (the sunlit pitch, and the part in the stands' shadow when there is one) are the
// pitch colours, brightness aside, so mowing stripes and players' shadows stay pitch; everything
// else is a candidate. Thin strokes of line paint with grass on both sides are dropped as pitch
// lines, and connected regions too small or too thin to be a player are dropped as noise. Of the
// rest, only what is sized and shaped like people stays in the mask of a whole frame.
// A frame with too little grass to be a view of the pitch gets an empty mask, so materials stay
// visible instead of vanishing under a frame-sized foreground.
//
// The analysis runs on the frame shrunk by a power of two (720p and 1080p by 2). Its work buffers,
// and the masks handed out once their callers have dropped them, live in the instance and are
// reused while the frame size stays the same. mask() holds the instance's lock for its whole run:
// one instance may be shared between threads, but each rendering thread (preview worker, export)
// should hold its own to run masks in parallel. Frames in formats other than the 32-bit RGB ones
// are converted first, which costs a copy.
class GrassKeySegmenter final : public PersonSegmenter {
  public:
    GrassKeySegmenter();
    ~GrassKeySegmenter() override;
    QImage mask(const QImage& frame) override;
    // Reads `halved` in place of the frame's own two by two means when the frame is analysed at
    // half its size (720p and 1080p frames of even sizes).
    QImage maskWithHalved(const QImage& frame, const QImage& halved) override;

  private:
    QImage segment(const QImage& frame, const QImage* halved);

    struct Work;
    std::mutex lock_; // guards work_
    std::unique_ptr<Work> work_;
};

} // namespace zb::vision
