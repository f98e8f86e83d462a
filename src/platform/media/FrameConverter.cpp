/*
 * Turns decoded frames into upright 32-bit images no larger than a requested size. A call to
 * convert settles the output size, takes an image from a pool, scales and colour-converts into it
 * through swscale, then premultiplies and rotates where needed. The scaler context, the rotation
 * buffer and the pool persist between calls, so a run of like frames reuses them, and calls on one
 * converter must not overlap. The free functions supply aligned images, buffer sizes, colour
 * matrices and area scalers without touching that state.
 */
#include "platform/media/FrameConverter.h"

#include "platform/media/MediaError.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace zb::media {

namespace {

// Images live until every copy is released; beyond this many, a busy buffer is given up to
// its holders and a new one made. The pool grows only while every image in it is held: a
// viewer holds one or two, the export's pipeline one per frame in flight.
constexpr std::size_t kPoolSize = 8;

// The YUVJ formats imply full range by themselves, so they win over whatever color_range says;
// other formats count as full range only when tagged so.
bool isFullRange(const AVFrame& frame) {
    switch (AVPixelFormat(frame.format)) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
        return true;
    default:
        return frame.color_range == AVCOL_RANGE_JPEG;
    }
}

bool hasAlpha(const AVFrame& frame) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(frame.format));
    return descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA);
}

// Copies `source` into `target` turned clockwise by `rotation`, in tiles so that both images
// are walked in cache-sized pieces.
void rotate(const QImage& source, QImage& target, int rotation) {
    // The target must already have the turned size. The mapping runs backwards, from each target
    // pixel to its source: for a source 4 wide and 3 high at 90, target (0,0) reads source (0,2),
    // the bottom-left corner. Any rotation other than 90 or 270 is handled as 180, so 0 must not
    // reach here.
    const int w = source.width();
    const int h = source.height();
    constexpr int tile = 32;
    const auto* src = reinterpret_cast<const quint32*>(source.constBits());
    const qsizetype srcStride = source.bytesPerLine() / 4;
    auto* dst = reinterpret_cast<quint32*>(target.bits());
    const qsizetype dstStride = target.bytesPerLine() / 4;
    const int tw = target.width();
    const int th = target.height();
    // The inner limits cut the last tile short at the edges: a width of 1080 ends in a tile of 24
    // pixels.
    for (int ty = 0; ty < th; ty += tile)
        for (int tx = 0; tx < tw; tx += tile)
            for (int y = ty; y < std::min(ty + tile, th); ++y) {
                quint32* row = dst + y * dstStride;
                for (int x = tx; x < std::min(tx + tile, tw); ++x) {
                    int sx, sy;
                    if (rotation == 90) {
                        sx = y;
                        sy = h - 1 - x;
                    } else if (rotation == 270) {
                        sx = w - 1 - y;
                        sy = x;
                    } else {
                        sx = w - 1 - x;
                        sy = h - 1 - y;
                    }
                    row[x] = src[sy * srcStride + sx];
                }
            }
}

// Release callback for a buffer whose pixels belong to a QImage. It must free nothing, or the
// image would later free the same memory again.
void borrowed(void*, std::uint8_t*) {}

constexpr int kScalerRowAlignment = 64;

// Expects straight alpha and must run once per picture, since a second pass would darken it again.
// Red 255 at alpha 128 becomes 128.
void premultiply(QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = qPremultiply(row[x]);
    }
}

} // namespace

// Without a positive count, half the machine's threads are used, held to 1 to 4: six give 3,
// sixteen give 4, and an unknown count (-1) gives 1.
FrameConverter::FrameConverter(int threads)
    : threads_(threads > 0 ? threads : std::clamp(QThread::idealThreadCount() / 2, 1, 4)) {}

// Keeps the aspect ratio and never enlarges. 1920 × 1080 within 1280 × 1280 has scale 0.667 and
// gives 1280 × 720. Each side stays at least 1, so 4000 × 2 within 100 × 100 gives 100 × 1 rather
// than an empty image.
QSize FrameConverter::fittedSize(QSize display, QSize maximum) {
    if (display.width() <= 0 || display.height() <= 0) return {1, 1};
    const double scale =
        std::min(double(maximum.width()) / display.width(), double(maximum.height()) / display.height());
    if (!(scale < 1)) return display;
    return {std::max(1, int(std::lround(display.width() * scale))),
            std::max(1, int(std::lround(display.height() * scale)))};
}

// The maximum applies to the picture as displayed, the result to the picture before turning. 1920
// × 1080 at 90 within 1280 × 720 is fitted as 1080 × 1920, giving 405 × 720, and returned as 720 ×
// 405. Negative angles wrap, so -90 counts as 270.
QSize FrameConverter::scaledSize(QSize decoded, int rotation, QSize maximum) {
    rotation = ((rotation % 360) + 360) % 360;
    const bool sideways = rotation % 180 != 0 && rotation % 90 == 0;
    const QSize fitted = fittedSize(sideways ? decoded.transposed() : decoded, maximum);
    return sideways ? fitted.transposed() : fitted;
}

// Returns 0 when FFmpeg rejects the format or size, so a negative error code never turns into a
// huge unsigned size.
std::size_t pictureBytes(int format, QSize size) {
    const int bytes =
        av_image_get_buffer_size(AVPixelFormat(format), size.width(), size.height(), kPictureAlign);
    return bytes > 0 ? std::size_t(bytes) + kPictureAlign : 0;
}

// A picture in a hardware frame pool counts as 0.
std::size_t decodedBytes(const AVFrame& picture) {
    return picture.hw_frames_ctx ? 0 : pictureBytes(picture.format, {picture.width, picture.height});
}

QImage scalerImage(QSize size) {
    if (size.width() <= 0 || size.height() <= 0) throw std::bad_alloc();
    // Rounds the row up to a multiple of 64 bytes: 100 pixels take 400 bytes and get 448. This
    // keeps every row aligned, and makes the total size a multiple of the alignment, as
    // aligned_alloc requires.
    const qsizetype stride =
        (qsizetype(size.width()) * 4 + kScalerRowAlignment - 1) / kScalerRowAlignment * kScalerRowAlignment;
    void* pixels = std::aligned_alloc(kScalerRowAlignment, std::size_t(stride) * std::size_t(size.height()));
    if (!pixels) throw std::bad_alloc();
    // The image owns the pixels through the cleanup function. They are passed as non-const so that
    // bits() can write in place; a QImage over const data would copy itself first.
    QImage image(
        static_cast<uchar*>(pixels), size.width(), size.height(), stride, QImage::Format_ARGB32_Premultiplied,
        [](void* p) { std::free(p); }, pixels);
    // A null image has not taken over the buffer, so its cleanup will not run and the pixels are
    // freed here.
    if (image.isNull()) {
        std::free(pixels);
        throw std::bad_alloc();
    }
    return image;
}

int colourCoefficients(const AVFrame& frame) {
    switch (frame.colorspace) {
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    case AVCOL_SPC_FCC:
        return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M:
        return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        return SWS_CS_ITU601;
    default:
        // Untagged or unlisted colour spaces go by the decoded height, not the scaled one: 1280 ×
        // 720 is read as BT.709, 720 × 576 as BT.601.
        return frame.height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

ScaleContextPtr areaScaler(const AVFrame& frame, QSize target, int format, int threads) {
    // The options must be set before sws_init_context, which builds the filters from them. Colour
    // matrix and range are not set here; FrameConverter::scaler adds them afterwards.
    ScaleContextPtr scaler(sws_alloc_context());
    if (!scaler) throw std::bad_alloc();
    SwsContext* s = scaler.get();
    av_opt_set_int(s, "srcw", frame.width, 0);
    av_opt_set_int(s, "srch", frame.height, 0);
    av_opt_set_int(s, "src_format", frame.format, 0);
    av_opt_set_int(s, "dstw", target.width(), 0);
    av_opt_set_int(s, "dsth", target.height(), 0);
    av_opt_set_int(s, "dst_format", format, 0);
    // Pictures are only ever shrunk: area averaging keeps them free of aliasing and costs half
    // of what bicubic or Lanczos filters do, which matters on the playback path.
    av_opt_set_int(s, "sws_flags", SWS_AREA, 0);
    av_opt_set_int(s, "threads", threads, 0);
    if (sws_init_context(s, nullptr, nullptr) < 0)
        throw MediaError(MediaError::Kind::unsupported, "", "no conversion from this picture format");
    return scaler;
}

SwsContext* FrameConverter::scaler(const AVFrame& frame, QSize target) {
    const int colorspace = colourCoefficients(frame);
    const int range = isFullRange(frame) ? 1 : 0;
    // The key holds the resolved matrix rather than the frame's tag, so an untagged 1080-line
    // frame and one tagged BT.709 share a context.
    if (scaler_ && frame.width == sourceWidth_ && frame.height == sourceHeight_ &&
        frame.format == sourceFormat_ && target == target_ && colorspace == colorspace_ && range == range_)
        return scaler_.get();
    // Cleared first so that, if building the new context throws, the null pointer forces a rebuild
    // next time, although the key fields still describe the old one.
    scaler_.reset();
    scaler_ = areaScaler(frame, target, AV_PIX_FMT_BGRA, threads_);
    // The output is full-range RGB; brightness 0 with contrast and saturation at 1 << 16, which is
    // 1.0 in 16.16 fixed point, leaves the colours unadjusted.
    sws_setColorspaceDetails(scaler_.get(), sws_getCoefficients(colorspace), range,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    sourceWidth_ = frame.width;
    sourceHeight_ = frame.height;
    sourceFormat_ = frame.format;
    target_ = target;
    colorspace_ = colorspace;
    range_ = range;
    return scaler_.get();
}

// The reference holds until the pool next changes. A detached image is held by the pool alone and
// may be overwritten.
QImage& FrameConverter::outputImage(QSize size) {
    for (QImage& image : pool_)
        if (image.size() == size && image.isDetached()) return image;
    // An idle image found here has another size, so it makes way for the new one. With eight
    // images all held, the oldest is dropped from the pool, while its holders keep its pixels.
    const auto idle =
        std::find_if(pool_.begin(), pool_.end(), [](const QImage& i) { return i.isDetached(); });
    if (idle != pool_.end())
        pool_.erase(idle);
    else if (pool_.size() >= kPoolSize)
        pool_.erase(pool_.begin());
    pool_.push_back(scalerImage(size));
    return pool_.back();
}

void FrameConverter::releaseIdle() {
    std::erase_if(pool_, [](const QImage& image) { return image.isDetached(); });
}

QImage FrameConverter::convert(const AVFrame& frame, int rotation, QSize maximumSize) {
    if (!frame.data[0] || frame.width <= 0 || frame.height <= 0)
        throw MediaError(MediaError::Kind::unreadable, "", "empty frame");
    rotation = ((rotation % 360) + 360) % 360;
    if (rotation % 90 != 0) rotation = 0;
    // `stored` is the size in the decoder's orientation, which the scaler writes; `fitted` is the
    // size after turning.
    const QSize stored = scaledSize({frame.width, frame.height}, rotation, maximumSize);
    const QSize fitted = rotation % 180 != 0 ? stored.transposed() : stored;

    // Written while only the pool holds it, so bits() never copies; handed out as a shared copy.
    QImage& output = outputImage(fitted);
    QImage* scaled = &output;
    if (rotation != 0) {
        // This buffer is never handed out, so it stays unshared and can be reused for as long as
        // the size holds.
        if (unrotated_.size() != stored) unrotated_ = scalerImage(stored);
        scaled = &unrotated_;
    }
    SwsContext* s = scaler(frame, stored);
    // The scaler writes straight into the image: the frame only borrows its pixels.
    targetFrame_->width = stored.width();
    targetFrame_->height = stored.height();
    targetFrame_->format = AV_PIX_FMT_BGRA;
    targetFrame_->data[0] = scaled->bits();
    targetFrame_->linesize[0] = int(scaled->bytesPerLine());
    // swscale allocates its own picture when the target has no buffer reference, and the result
    // would then miss the image.
    targetFrame_->buf[0] =
        av_buffer_create(targetFrame_->data[0], int(scaled->sizeInBytes()), borrowed, nullptr, 0);
    if (!targetFrame_->buf[0]) throw std::bad_alloc();
    const int scaledOk = sws_scale_frame(s, targetFrame_.get(), &frame);
    // Done before the error check so that the reused frame keeps no pointer into the image on
    // either path.
    av_frame_unref(targetFrame_.get());
    if (scaledOk < 0) throw MediaError(MediaError::Kind::unreadable, "", errorText(scaledOk));
    // The scaler writes straight alpha while the image format is premultiplied. Formats without
    // alpha come out opaque, where premultiplying changes nothing.
    if (hasAlpha(frame)) premultiply(*scaled);
    if (rotation != 0) rotate(unrotated_, output, rotation);
    return output;
}

} // namespace zb::media
