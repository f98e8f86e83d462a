#pragma once

// Pictures in the encoder's own form (planar 4:2:0, BT.709, limited range) on the way from the
// decoder to the encoder. A decoded picture already in those colours is scaled to the output
// size without leaving them, as a plain transcode scales it; only where something is drawn over
// it does a frame make the round trip through full colour. Most of a frame is drawn over
// nowhere, and there the picture reaches the encoder as it was scaled.

#include "platform/media/FFmpegOwners.h"

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QSize>

#include <cstdint>
#include <functional>

namespace zb::media {

// Whether a decoded picture's colours are the encoder's: planar 4:2:0 in limited range, tagged
// BT.709 or untagged at high definition (which is how such pictures are read for display).
bool inEncoderColours(const AVFrame& frame);

// A new picture of `width` × `height` in the encoder's form, tagged as the encoder writes it.
FramePtr encoderPicture(int width, int height);

// Scales decoded pictures in the encoder's colours to one size, averaging areas as the full-colour
// reading does. Not thread-safe: one owner at a time.
class EncoderPictureScaler {
  public:
    EncoderPictureScaler() = default;
    EncoderPictureScaler(const EncoderPictureScaler&) = delete;
    EncoderPictureScaler& operator=(const EncoderPictureScaler&) = delete;

    // `frame` (inEncoderColours) at `size`. Throws MediaError when it cannot be scaled.
    FramePtr scale(const AVFrame& frame, QSize size);

  private:
    ScaleContextPtr scaler_;
    int sourceWidth_ = 0;
    int sourceHeight_ = 0;
    int sourceFormat_ = -1;
    QSize target_;
};

// The full-colour image (Format_ARGB32_Premultiplied, opaque) of a picture in the encoder's
// form, of its size, in the colours the full-colour reading gives. Reuses the image this thread
// made last once nothing else holds it. Safe to call from several threads at once.
QImage encoderPictureImage(const AVFrame& picture);

// A uniform darkening towards black that a frame's composition laid on its whole picture but a
// box (a spotlight's darkness around its hole): black at `alpha` (0…255) over the pixels of
// `pixels` except those of `kept`. `fullColour` lays `n` pixels of `from` on `row` from column
// `x0` of row `y`, darkened where the darkness falls, exactly as the composition laid them.
struct Darkening {
    QRect pixels;
    QRect kept;
    unsigned alpha = 0;
    std::function<void(const std::uint32_t* from, std::uint32_t* row, int x0, int n, int y)> fullColour;
};

// Writes the encoder's form of the opaque full-colour `frame` (Format_ARGB32_Premultiplied, RGB32
// or ARGB32, of the picture's size) into `picture`. Given the image `unchanged` was made from
// (`unchangedPicture`, by encoderPictureImage), the pieces of 16 × 2 pixels where `frame` still
// equals it are copied from that picture instead of being converted again: the source's own
// values, with no rounding of a round trip. Given the `darkening` the composition laid over
// `unchanged`, pieces that show nothing but it are the values read scaled towards black in the
// encoder's form (luma towards 16, colour differences towards 128), never converted at all.
// Given the pixels `drawn` outside which `frame` is known to show `unchanged` as it is (darkened by
// `darkening` where that falls), the pieces wholly outside them are taken from the picture without
// being compared. Safe to call from several threads at once.
void toEncoderPicture(const QImage& frame, AVFrame& picture, const QImage* unchanged = nullptr,
                      const AVFrame* unchangedPicture = nullptr, const Darkening* darkening = nullptr,
                      const QRegion* drawn = nullptr);

} // namespace zb::media
