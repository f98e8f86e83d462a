#pragma once

#include <QImage>

#include <memory>

namespace zb::vision {

// Tells the players in a frame from the pitch, so that materials drawn on the pitch can pass
// under them. Runs on every frame of playback and export that needs it, so implementations must
// be fast and must not allocate full-size work buffers per frame.
class PersonSegmenter {
  public:
    virtual ~PersonSegmenter() = default;
    // Single-channel mask (QImage::Format_Grayscale8, same size as the frame): 255 = player.
    virtual QImage mask(const QImage& frame) = 0;
    // The same mask, given also `halved`: the frame averaged over two by two pixels
    // (Format_ARGB32_Premultiplied), made by a caller that had the frame in a form that shrinks
    // for less. A segmenter that analyses the frame at half its size reads that instead.
    virtual QImage maskWithHalved(const QImage& frame, const QImage& halved) { return mask(frame); }
};

// A new segmenter of the default kind (the grass-colour key) for whole frames: only what is
// shaped and sized like people counts. Each instance keeps its own work buffers under its own
// lock: callers on several threads may share one, but then wait for each other, so a reader that
// renders on its own thread should hold its own instance.
std::shared_ptr<PersonSegmenter> defaultPersonSegmenter();

} // namespace zb::vision
