#pragma once

// A decoded 4:2:0 picture scaled down to a small 32-bit picture straight from its planes, for
// analysis that only ever looks at a few hundred pixels across. The result is what a
// FrameConverter fitting the picture into an intermediate size, followed by an area filter down
// to the final size, gives, within a level or two: both steps are area averages (linear), and
// averaging the planes before the colour conversion averages the colours (the conversion is
// linear too, short of clipping). Working on the planes skips the full-size colour picture, which
// costs several times the small one.
//
// Row by row: each output row is summed and converted while its few input rows are in the cache,
// and nothing of the picture's size is kept but the result.
//
// One owner at a time: the filter taps are kept for the next picture of the same sizes.

#include "platform/media/FFmpegOwners.h"

#include <QImage>
#include <QSize>

#include <vector>

namespace zb::media {

class PlaneShrink {
  public:
    // How many pixels are converted to colour at once: as many as the processor has room for, or
    // one at a time. Every value takes the same operations in the same order either way, so both
    // give the same bytes.
    enum class Lanes { widest, one };
    explicit PlaneShrink(Lanes lanes = Lanes::widest);

    // Whether `frame` can be scaled here: 8-bit planar 4:2:0 without alpha, limited or full range.
    static bool handles(const AVFrame& frame);

    // `frame` fitted into `via` (as FrameConverter::fittedSize does, never enlarged), then scaled
    // down by area to `size` (at most the fitted size), written into `target` as
    // Format_ARGB32_Premultiplied (opaque). `target` is reused when it has that size and no other
    // holder. The frame must be one that `handles` accepts.
    void shrink(const AVFrame& frame, QSize via, QSize size, QImage& target);

  private:
    // One direction of a scaling: for every output pixel, the first input pixel it reads and
    // the weights of the consecutive input pixels from there (adding up to 1).
    struct Taps {
        std::vector<int> first;
        std::vector<int> count;
        std::vector<int> offset; // into weights
        std::vector<float> weights;
    };
    struct Plan {
        int width = 0, height = 0, chromaWidth = 0, chromaHeight = 0;
        QSize via, size;
        Taps lumaX, lumaY, chromaX, chromaY;
    };
    const Plan& plan(const AVFrame& frame, QSize via, QSize size);
    // Output row `r` of a plane scaled by `x` and `y` into `out`.
    void scaleRow(const std::uint8_t* plane, int stride, int width, const Taps& x, const Taps& y,
                  std::size_t r, float* out);

    bool wide_ = false;
    Plan plan_;
    std::vector<float> rows_;
    std::vector<float> luma_, blue_, red_; // one output row each
};

} // namespace zb::media
