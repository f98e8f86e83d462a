#pragma once

#include "platform/vision/PersonSegmenter.h"

#include <atomic>
#include <stdexcept>

namespace zb::vision {

// A segmenter for tests: answers every frame with the mask it was given (scaled to the frame's
// size when the sizes differ), or with an empty mask when it was given none; counts its calls
// and, when told to, fails like a segmenter that cannot make a mask.
class FakeSegmenter final : public PersonSegmenter {
  public:
    FakeSegmenter() = default;
    explicit FakeSegmenter(QImage mask) : mask_(mask.convertToFormat(QImage::Format_Grayscale8)) {}

    QImage mask(const QImage& frame) override {
        ++calls_;
        if (failing_) throw std::runtime_error("FakeSegmenter: no mask");
        if (mask_.isNull()) {
            QImage empty(frame.size(), QImage::Format_Grayscale8);
            empty.fill(0);
            return empty;
        }
        return mask_.size() == frame.size() ? mask_ : mask_.scaled(frame.size());
    }

    void setFailing(bool failing) { failing_ = failing; }
    int calls() const { return calls_; }

  private:
    QImage mask_;
    std::atomic<bool> failing_{false};
    std::atomic<int> calls_{0};
};

} // namespace zb::vision
