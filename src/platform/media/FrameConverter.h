#pragma once

#include "platform/media/FFmpegOwners.h"

#include <QImage>
#include <QSize>

#include <cstddef>
#include <vector>

namespace zb::media {

// Turns decoded frames into upright QImages (Format_ARGB32_Premultiplied), scaled down to fit a
// maximum size and never enlarged. The scaler and the image buffers are kept and reused: an
// output image is written again once every copy handed out has been released, so a consumer
// that lets go of old frames causes no allocation per frame.
//
// Not thread-safe: one owner at a time.
// The colour coefficients (SWS_CS_*) a decoded picture is made with; untagged high-definition
// pictures count as BT.709, smaller ones as BT.601.
int colourCoefficients(const AVFrame& frame);

// The converter's fixed-point stages round down, leaving its colours about this many levels
// darker than the exact conversion, and its green a little more: readers that convert planes
// themselves subtract the same, so their pixels fall on the same side of a colour rule.
inline constexpr double kConverterDarker = 1.2;
inline constexpr double kConverterGreenDarker = 0.43;

// A Format_ARGB32_Premultiplied image for a scaler to write into: its rows padded to whole
// groups of 16 pixels (64 bytes) and starting on 64-byte boundaries, as FFmpeg lays out its own
// pictures. The scaler's vector code writes a row in such groups: into rows exactly as wide as
// the picture (QImage's own layout) it wrote up to 15 pixels past the end of each row that is not
// a multiple of 16 pixels wide, over the next row's start and, after the last row, over whatever
// the heap kept behind the image. Throws std::bad_alloc.
QImage scalerImage(QSize size);

// Rows and planes of a copy of a decoded picture start on this boundary, as the scaler's vector
// loads want; as much again lies behind the last plane.
inline constexpr int kPictureAlign = 64;
// Bytes of such a copy of a picture of `format` and `size` (0 when there is no such picture).
std::size_t pictureBytes(int format, QSize size);
// Bytes of such a copy of decoded `picture`, 0 when it is not a picture in memory that can be
// copied (one on the graphics card).
std::size_t decodedBytes(const AVFrame& picture);

// An area-averaging scaler from `frame`'s size and format to `target` in pixel format `format`,
// shared by `threads` threads. Throws MediaError when FFmpeg has no such conversion.
ScaleContextPtr areaScaler(const AVFrame& frame, QSize target, int format, int threads);

class FrameConverter {
  public:
    // `threads`: threads that share the scaling of one frame; 0 picks a few from the machine.
    explicit FrameConverter(int threads = 0);
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // `rotation`: clockwise degrees (0, 90, 180, 270) that show the picture upright.
    QImage convert(const AVFrame& frame, int rotation, QSize maximumSize);

    // Forgets the images of the pool that nobody else holds any more: the next conversion makes
    // one afresh (a reader resting, as playback paused).
    void releaseIdle();

    // The size of an image of `display` size fitted into `maximum`: scaled by the smaller of the
    // two ratios when that is below 1, else unchanged; never below 1×1.
    static QSize fittedSize(QSize display, QSize maximum);
    // The size convert() scales a decoded picture of `decoded` size to before turning it upright
    // by `rotation`: a picture already of that size is converted without scaling.
    static QSize scaledSize(QSize decoded, int rotation, QSize maximum);

  private:
    SwsContext* scaler(const AVFrame& frame, QSize target);
    QImage& outputImage(QSize size);

    int threads_ = 1;
    ScaleContextPtr scaler_;
    int sourceWidth_ = 0;
    int sourceHeight_ = 0;
    int sourceFormat_ = -1;
    int colorspace_ = -1;
    int range_ = -1;
    QSize target_;
    std::vector<QImage> pool_;
    QImage unrotated_; // scaled picture before rotation, only for rotated movies
    FramePtr targetFrame_ = makeFrame();
};

} // namespace zb::media
