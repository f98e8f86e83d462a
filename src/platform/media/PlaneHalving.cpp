#include "platform/media/PlaneHalving.h"

#include "platform/media/FrameConverter.h"
#include "platform/media/PlaneShrink.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

namespace zb::media {

namespace {

// The conversion in units of 1/65536 of a level, for sums of four luma samples.
struct HalvingCoefficients {
    std::int32_t luma;       // per unit of a four-sample sum
    std::int32_t lumaOffset; // black level, the converter's rounding and rounding to the nearest
    std::int32_t redV, greenU, greenV, blueU;
    std::int32_t greenOffset;
};

HalvingCoefficients halvingCoefficients(const AVFrame& frame) {
    // The converter's table expands limited-range chroma; full-range chroma takes it back by
    // 224/255.
    const int* table = sws_getCoefficients(colourCoefficients(frame));
    const bool full = frame.format == AV_PIX_FMT_YUVJ420P || frame.color_range == AVCOL_RANGE_JPEG;
    const double chroma = full ? 224.0 / 255.0 : 1.0;
    const double lumaScale = full ? 1.0 : 255.0 / 219.0, black = full ? 0.0 : 16.0;
    const auto fixed = [](double v) { return std::int32_t(std::lround(v * 65536)); };
    return {fixed(lumaScale / 4),
            fixed(0.5 - black * lumaScale - kConverterDarker),
            std::int32_t(std::lround(table[0] * chroma)),
            std::int32_t(std::lround(table[2] * chroma)),
            std::int32_t(std::lround(table[3] * chroma)),
            std::int32_t(std::lround(table[1] * chroma)),
            fixed(-kConverterGreenDarker)};
}

inline std::uint32_t halvingByte(std::int32_t fixed) {
    return std::uint32_t(std::clamp(fixed >> 16, 0, 255));
}

// One output row from two luma rows and one row of each colour plane. A plain loop over whole
// pixels, which the wider build does many at a time.
__attribute__((target_clones("avx2", "default"))) void
halvedPictureRow(const std::uint8_t* top, const std::uint8_t* bottom, const std::uint8_t* u,
                 const std::uint8_t* v, std::uint32_t* out, int width, const HalvingCoefficients& k) {
    for (int x = 0; x < width; ++x) {
        const std::int32_t sum =
            std::int32_t(top[2 * x]) + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1];
        const std::int32_t l = sum * k.luma + k.lumaOffset;
        const std::int32_t cu = std::int32_t(u[x]) - 128, cv = std::int32_t(v[x]) - 128;
        const std::uint32_t r = halvingByte(l + k.redV * cv);
        const std::uint32_t g = halvingByte(l - k.greenU * cu - k.greenV * cv + k.greenOffset);
        const std::uint32_t b = halvingByte(l + k.blueU * cu);
        out[x] = 0xff000000u | (r << 16) | (g << 8) | b;
    }
}

} // namespace

bool halvable(const AVFrame& frame) {
    return PlaneShrink::handles(frame) && frame.width % 2 == 0 && frame.height % 2 == 0;
}

void halvePicture(const AVFrame& frame, QImage& target) {
    const QSize size(frame.width / 2, frame.height / 2);
    if (target.size() != size || target.format() != QImage::Format_ARGB32_Premultiplied ||
        !target.isDetached())
        target = QImage(size, QImage::Format_ARGB32_Premultiplied);
    if (target.isNull()) throw std::bad_alloc();
    const HalvingCoefficients k = halvingCoefficients(frame);
    for (int y = 0; y < size.height(); ++y) {
        const std::uint8_t* top = frame.data[0] + std::ptrdiff_t(2 * y) * frame.linesize[0];
        halvedPictureRow(top, top + frame.linesize[0], frame.data[1] + std::ptrdiff_t(y) * frame.linesize[1],
                         frame.data[2] + std::ptrdiff_t(y) * frame.linesize[2],
                         reinterpret_cast<std::uint32_t*>(target.scanLine(y)), size.width(), k);
    }
}

} // namespace zb::media
