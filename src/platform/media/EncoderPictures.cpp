#include "platform/media/EncoderPictures.h"

#include "platform/media/FrameConverter.h"
#include "platform/media/MediaError.h"
#include "platform/media/PlaneTwoThirds.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define ZB_PICTURE_ROWS __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define ZB_PICTURE_ROWS
#endif

namespace zb::media {

namespace {

// BT.709 in limited range, in units of 1/65536: luma from R, G, B, and the two colour
// differences (each row sums to 0, so grey has none).
constexpr std::int32_t kYR = 11966, kYG = 40254, kYB = 4064;
constexpr std::int32_t kUR = -6596, kUG = -22188, kUB = 28784;
constexpr std::int32_t kVR = 28784, kVG = -26145, kVB = -2639;

// Pixels compared at once: a frame's untouched stretches are found in pieces this wide and two
// rows high, the block of one pair of colour-difference values times eight.
constexpr int kComparedPiece = 16;

// QImage's 32-bit pixels are BGRA in memory on little-endian machines.
inline std::int32_t redOf(std::uint32_t p) {
    return std::int32_t((p >> 16) & 0xff);
}
inline std::int32_t greenOf(std::uint32_t p) {
    return std::int32_t((p >> 8) & 0xff);
}
inline std::int32_t blueOf(std::uint32_t p) {
    return std::int32_t(p & 0xff);
}

ZB_PICTURE_ROWS
void lumaRow(const std::uint32_t* pixels, std::uint8_t* luma, int n) {
    for (int x = 0; x < n; ++x) {
        const std::uint32_t p = pixels[x];
        luma[x] = std::uint8_t(
            (kYR * redOf(p) + kYG * greenOf(p) + kYB * blueOf(p) + (16 << 16) + (1 << 15)) >> 16);
    }
}

// The colour differences of `pairs` 2 × 2 blocks from two rows, from the blocks' mean colour.
ZB_PICTURE_ROWS
void chromaRow(const std::uint32_t* top, const std::uint32_t* bottom, std::uint8_t* u, std::uint8_t* v,
               int pairs) {
    for (int x = 0; x < pairs; ++x) {
        const std::uint32_t a = top[2 * x], b = top[2 * x + 1], c = bottom[2 * x], d = bottom[2 * x + 1];
        const std::int32_t r = redOf(a) + redOf(b) + redOf(c) + redOf(d);
        const std::int32_t g = greenOf(a) + greenOf(b) + greenOf(c) + greenOf(d);
        const std::int32_t bl = blueOf(a) + blueOf(b) + blueOf(c) + blueOf(d);
        u[x] = std::uint8_t((kUR * r + kUG * g + kUB * bl + (128 << 18) + (1 << 17)) >> 18);
        v[x] = std::uint8_t((kVR * r + kVG * g + kVB * bl + (128 << 18) + (1 << 17)) >> 18);
    }
}

const std::uint32_t* bgraRow(const QImage& image, int y) {
    return reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
}

// Where a pair of rows goes: the luma of the two rows and their colour differences.
struct RowPair {
    std::uint8_t* luma[2];
    std::uint8_t* u;
    std::uint8_t* v;
};

RowPair rowPair(const AVFrame& picture, int y) {
    const int below = std::min(y + 1, picture.height - 1);
    return {{picture.data[0] + std::ptrdiff_t(y) * picture.linesize[0],
             picture.data[0] + std::ptrdiff_t(below) * picture.linesize[0]},
            picture.data[1] + std::ptrdiff_t(y / 2) * picture.linesize[1],
            picture.data[2] + std::ptrdiff_t(y / 2) * picture.linesize[2]};
}

// Converts columns [x0, x1) of rows y and y + 1 of `frame` (the last row again at an odd
// height's end) into `out`; x0 is even.
void convertStretch(const QImage& frame, const RowPair& out, int y, int x0, int x1) {
    const int h = frame.height();
    const int w = frame.width();
    const std::uint32_t* top = bgraRow(frame, y);
    const std::uint32_t* bottom = bgraRow(frame, std::min(y + 1, h - 1));
    lumaRow(top + x0, out.luma[0] + x0, x1 - x0);
    if (y + 1 < h) lumaRow(bottom + x0, out.luma[1] + x0, x1 - x0);
    const int pairs = (std::min(x1, w - (w & 1)) - x0) / 2;
    if (pairs > 0) chromaRow(top + x0, bottom + x0, out.u + x0 / 2, out.v + x0 / 2, pairs);
    if (x1 == w && (w & 1)) {
        // An odd width's last column stands alone in its block.
        const std::uint32_t last[2] = {top[w - 1], top[w - 1]};
        const std::uint32_t under[2] = {bottom[w - 1], bottom[w - 1]};
        chromaRow(last, under, out.u + w / 2, out.v + w / 2, 1);
    }
}

// out = read + (drawn − plain), each value kept within a byte.
ZB_PICTURE_ROWS
void addChange(std::uint8_t* out, const std::uint8_t* read, const std::uint8_t* drawn,
               const std::uint8_t* plain, int n) {
    for (int x = 0; x < n; ++x)
        out[x] = std::uint8_t(std::clamp(int(read[x]) + int(drawn[x]) - int(plain[x]), 0, 255));
}

// Rows y and y + 1 of a frame drawn over `plain` (the full-colour image of the picture `read`),
// columns [x0, x1): the values read with the change the drawing made, as converted. Converting
// the frame alone would carry the round trip's rounding of the picture under what was drawn into
// the change: a faint material would come out a little stronger or weaker than drawn.
void convertChange(const QImage& frame, const QImage& plain, const AVFrame& read, const RowPair& out, int y,
                   int x0, int x1) {
    const int w = frame.width();
    const std::size_t chroma = std::size_t(w / 2 + 1);
    thread_local std::vector<std::uint8_t> scratch;
    scratch.resize(4 * std::size_t(w) + 4 * chroma);
    std::uint8_t* at = scratch.data();
    const auto take = [&](std::size_t n) {
        std::uint8_t* p = at;
        at += n;
        return p;
    };
    const RowPair drawn{{take(w), take(w)}, take(chroma), take(chroma)};
    const RowPair under{{take(w), take(w)}, take(chroma), take(chroma)};
    convertStretch(frame, drawn, y, x0, x1);
    convertStretch(plain, under, y, x0, x1);
    const RowPair source = rowPair(read, y);
    for (int row = 0; row < std::min(2, frame.height() - y); ++row)
        addChange(out.luma[row] + x0, source.luma[row] + x0, drawn.luma[row] + x0, under.luma[row] + x0,
                  x1 - x0);
    const int c0 = x0 / 2, c1 = (x1 + 1) / 2;
    addChange(out.u + c0, source.u + c0, drawn.u + c0, under.u + c0, c1 - c0);
    addChange(out.v + c0, source.v + c0, drawn.v + c0, under.v + c0, c1 - c0);
}

// Copies columns [x0, x1) of rows y and y + 1 (x0 even) from `source`, a picture of the same size.
void copyStretch(const AVFrame& source, AVFrame& picture, int y, int x0, int x1) {
    const int h = picture.height;
    for (int row = y; row < std::min(y + 2, h); ++row)
        std::memcpy(picture.data[0] + std::ptrdiff_t(row) * picture.linesize[0] + x0,
                    source.data[0] + std::ptrdiff_t(row) * source.linesize[0] + x0, std::size_t(x1 - x0));
    const int c0 = x0 / 2, c1 = (x1 + 1) / 2;
    for (int plane = 1; plane <= 2; ++plane)
        std::memcpy(picture.data[plane] + std::ptrdiff_t(y / 2) * picture.linesize[plane] + c0,
                    source.data[plane] + std::ptrdiff_t(y / 2) * source.linesize[plane] + c0,
                    std::size_t(c1 - c0));
}

// Two rows of a picture: the second is none at an odd height's last row.
struct TwoRows {
    const std::uint32_t* top;
    const std::uint32_t* bottom;
};

bool samePiece(const TwoRows& a, const TwoRows& b, int x0, int x1) {
    const std::size_t bytes = std::size_t(x1 - x0) * 4;
    if (std::memcmp(a.top + x0, b.top + x0, bytes) != 0) return false;
    return !a.bottom || std::memcmp(a.bottom + x0, b.bottom + x0, bytes) == 0;
}

// out = centre + (read − centre) × factor / 65536, rounded: values scaled towards `centre`.
ZB_PICTURE_ROWS
void scaleTowards(std::uint8_t* out, const std::uint8_t* read, int n, int centre, std::int32_t factor) {
    for (int x = 0; x < n; ++x)
        out[x] = std::uint8_t(centre + (((int(read[x]) - centre) * factor + (1 << 15)) >> 16));
}

// Columns [x0, x1) of rows y and y + 1 (x0 even) from `source`, a picture of the same size,
// darkened towards black by `factor` / 65536 in the encoder's form: black is luma 16 and no colour
// difference (128) in limited range, and the form is linear in full colour, so scaling the full
// colour towards black scales each value towards those.
void darkenStretch(const AVFrame& source, AVFrame& picture, int y, int x0, int x1, std::int32_t factor) {
    const int h = picture.height;
    for (int row = y; row < std::min(y + 2, h); ++row)
        scaleTowards(picture.data[0] + std::ptrdiff_t(row) * picture.linesize[0] + x0,
                     source.data[0] + std::ptrdiff_t(row) * source.linesize[0] + x0, x1 - x0, 16, factor);
    const int c0 = x0 / 2, c1 = (x1 + 1) / 2;
    for (int plane = 1; plane <= 2; ++plane)
        scaleTowards(picture.data[plane] + std::ptrdiff_t(y / 2) * picture.linesize[plane] + c0,
                     source.data[plane] + std::ptrdiff_t(y / 2) * source.linesize[plane] + c0, c1 - c0, 128,
                     factor);
}

// How a piece of a frame drawn over a picture reaches the encoder.
enum class Piece { unchanged, darkened, drawn };

// Whether the darkness falls on every pixel of `piece`, on none, or on some (nullopt).
std::optional<bool> darkensWhole(const Darkening& d, const QRect& piece) {
    if (d.alpha == 0 || !d.pixels.intersects(piece) || d.kept.contains(piece)) return false;
    if (d.pixels.contains(piece) && !d.kept.intersects(piece)) return true;
    return std::nullopt;
}

// darkensWhole for the pieces of one pair of rows, told by their columns alone: which rows of the
// pair the darkness and its kept box cover is known once for the pair, and a piece's columns are
// then compared as plain numbers rather than as rectangles, piece after piece. No darkness (null)
// darkens nothing.
class RowPairDarkness {
  public:
    RowPairDarkness(const Darkening* d, int y, int rows) : d_(d), y_(y), rows_(rows) {
        // Rectangles of no area take the general way (Qt's rules for them are its own).
        plain_ = d && d->alpha > 0 && d->pixels.isValid() && d->kept.isValid();
        if (!plain_) return;
        const int last = y + rows - 1;
        pixelsAny_ = d->pixels.top() <= last && d->pixels.bottom() >= y;
        pixelsAll_ = d->pixels.top() <= y && d->pixels.bottom() >= last;
        keptAny_ = d->kept.top() <= last && d->kept.bottom() >= y;
        keptAll_ = d->kept.top() <= y && d->kept.bottom() >= last;
    }

    bool darkens() const { return d_ != nullptr; }

    // For the piece of columns [x0, x1).
    std::optional<bool> darkensWhole(int x0, int x1) const {
        if (!d_) return false;
        if (!plain_) return media::darkensWhole(*d_, QRect(x0, y_, x1 - x0, rows_));
        const int right = x1 - 1;
        const auto meets = [&](const QRect& r) { return r.left() <= right && r.right() >= x0; };
        const auto holds = [&](const QRect& r) { return r.left() <= x0 && r.right() >= right; };
        if (!(pixelsAny_ && meets(d_->pixels)) || (keptAll_ && holds(d_->kept))) return false;
        if (pixelsAll_ && holds(d_->pixels) && !(keptAny_ && meets(d_->kept))) return true;
        return std::nullopt;
    }

  private:
    const Darkening* d_;
    int y_, rows_;
    bool plain_ = false;
    bool pixelsAny_ = false, pixelsAll_ = false, keptAny_ = false, keptAll_ = false;
};

struct PictureImageScaler {
    ScaleContextPtr scaler;
    int width = 0;
    int height = 0;
    QImage image;
};

} // namespace

bool inEncoderColours(const AVFrame& frame) {
    if (frame.format != AV_PIX_FMT_YUV420P || frame.color_range == AVCOL_RANGE_JPEG) return false;
    switch (frame.colorspace) {
    case AVCOL_SPC_BT709:
        return true;
    case AVCOL_SPC_UNSPECIFIED:
        return frame.height >= 720;
    default:
        return false;
    }
}

FramePtr encoderPicture(int width, int height) {
    FramePtr picture = makeFrame();
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = width;
    picture->height = height;
    picture->color_primaries = AVCOL_PRI_BT709;
    picture->color_trc = AVCOL_TRC_BT709;
    picture->colorspace = AVCOL_SPC_BT709;
    picture->color_range = AVCOL_RANGE_MPEG;
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) throw std::bad_alloc();
    // Rows aligned as av_frame_get_buffer aligns them, the three planes in one buffer with room
    // for the wide loads of converters past a row's end.
    const int chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
    const int lumaStride = (width + 63) & ~63, chromaStride = (chromaWidth + 63) & ~63;
    const std::size_t luma = std::size_t(lumaStride) * std::size_t(height);
    const std::size_t chroma = std::size_t(chromaStride) * std::size_t(chromaHeight);
    const std::size_t size = luma + 2 * chroma + 128;
    // The pictures a thread makes come from its own pool and return to it when released on any
    // thread, so frame after frame reuses pages already mapped instead of clearing fresh ones. A
    // pool lasts while its thread and its pictures do.
    struct Pool {
        AVBufferPool* buffers = nullptr;
        std::size_t size = 0;
        ~Pool() { av_buffer_pool_uninit(&buffers); }
    };
    thread_local Pool pool;
    if (!pool.buffers || pool.size != size) {
        av_buffer_pool_uninit(&pool.buffers);
        pool.buffers = av_buffer_pool_init(size, av_buffer_alloc);
        pool.size = size;
        if (!pool.buffers) throw std::bad_alloc();
    }
    picture->buf[0] = av_buffer_pool_get(pool.buffers);
    if (!picture->buf[0]) throw std::bad_alloc();
    std::uint8_t* data = picture->buf[0]->data;
    picture->data[0] = data;
    picture->data[1] = data + luma;
    picture->data[2] = data + luma + chroma;
    picture->linesize[0] = lumaStride;
    picture->linesize[1] = picture->linesize[2] = chromaStride;
    return picture;
}

FramePtr EncoderPictureScaler::scale(const AVFrame& frame, QSize size) {
    if (frame.format == AV_PIX_FMT_YUV420P &&
        shrinksToTwoThirds(frame.width, frame.height, size.width(), size.height())) {
        // 1080p to 720p: the same area averaging in a fraction of the general scaler's time.
        FramePtr picture = encoderPicture(size.width(), size.height());
        for (int plane = 0; plane < 3; ++plane) {
            const int w = plane == 0 ? size.width() : size.width() / 2;
            const int h = plane == 0 ? size.height() : size.height() / 2;
            shrinkPlaneToTwoThirds(frame.data[plane], frame.linesize[plane], picture->data[plane],
                                   picture->linesize[plane], w, h);
        }
        return picture;
    }
    if (!scaler_ || frame.width != sourceWidth_ || frame.height != sourceHeight_ ||
        frame.format != sourceFormat_ || size != target_) {
        scaler_.reset();
        // The filter the full-colour reading shrinks with, so both give the same picture.
        scaler_ = areaScaler(frame, size, AV_PIX_FMT_YUV420P, 1);
        sourceWidth_ = frame.width;
        sourceHeight_ = frame.height;
        sourceFormat_ = frame.format;
        target_ = size;
    }
    // The picture comes from this thread's pool: one let go by the stages after is refilled.
    FramePtr picture = encoderPicture(size.width(), size.height());
    const int scaled = sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, picture->data,
                                 picture->linesize);
    if (scaled <= 0) throw MediaError(MediaError::Kind::unreadable, "", "scaling failed");
    return picture;
}

QImage encoderPictureImage(const AVFrame& picture) {
    thread_local PictureImageScaler kept;
    const int w = picture.width, h = picture.height;
    if (!kept.scaler || kept.width != w || kept.height != h) {
        kept.scaler.reset(sws_getContext(w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_BGRA, SWS_AREA, nullptr,
                                         nullptr, nullptr));
        if (!kept.scaler) throw MediaError(MediaError::Kind::unsupported, "", "no conversion to full colour");
        // As the full-colour reading converts such a picture (see inEncoderColours).
        sws_setColorspaceDetails(kept.scaler.get(), sws_getCoefficients(SWS_CS_ITU709), 0,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        kept.width = w;
        kept.height = h;
    }
    if (kept.image.size() != QSize(w, h) || !kept.image.isDetached()) {
        kept.image = scalerImage({w, h});
    }
    std::uint8_t* planes[1] = {kept.image.bits()};
    const int strides[1] = {int(kept.image.bytesPerLine())};
    sws_scale(kept.scaler.get(), picture.data, picture.linesize, 0, h, planes, strides);
    return kept.image;
}

namespace {

// The columns of rows y and y + 1 that `drawn` covers, as runs [first, end) widened to whole
// compared pieces, in order and apart.
void drawnColumns(const QRegion& drawn, int y, int width, std::vector<std::pair<int, int>>& runs) {
    runs.clear();
    for (const QRect& r : drawn) {
        if (r.bottom() < y || r.top() > y + 1) continue;
        const int first = std::max(0, r.left()) / kComparedPiece * kComparedPiece;
        const int end = std::min(width, (std::min(r.right() + 1, width) + kComparedPiece - 1) /
                                            kComparedPiece * kComparedPiece);
        if (first < end) runs.emplace_back(first, end);
    }
    std::sort(runs.begin(), runs.end());
    std::size_t kept = 0;
    for (const auto& run : runs) {
        if (kept > 0 && run.first <= runs[kept - 1].second)
            runs[kept - 1].second = std::max(runs[kept - 1].second, run.second);
        else
            runs[kept++] = run;
    }
    runs.resize(kept);
}

} // namespace

void toEncoderPicture(const QImage& frame, AVFrame& picture, const QImage* unchanged,
                      const AVFrame* unchangedPicture, const Darkening* darkening, const QRegion* drawn) {
    const int w = frame.width(), h = frame.height();
    const bool compares = unchanged && unchangedPicture && unchanged->size() == frame.size() &&
                          unchanged->format() == frame.format() && unchangedPicture->width == w &&
                          unchangedPicture->height == h && unchangedPicture->format == AV_PIX_FMT_YUV420P;
    const bool darkens = compares && darkening && darkening->alpha > 0 && darkening->fullColour;
    const std::int32_t factor = darkens ? std::int32_t(((255 - darkening->alpha) * 65536 + 127) / 255) : 0;
    // The rows the frame is compared with: the picture, darkened as the composition laid it.
    thread_local std::vector<std::uint32_t> laid;
    if (darkens) laid.resize(2 * std::size_t(w));
    // Where the frame may differ from the picture on this pair of rows: everywhere, or the runs
    // `drawn` covers.
    thread_local std::vector<std::pair<int, int>> runs;
    runs.assign(1, {0, w});
    for (int y = 0; y < h; y += 2) {
        const RowPair out = rowPair(picture, y);
        if (!compares) {
            convertStretch(frame, out, y, 0, w);
            continue;
        }
        const bool second = y + 1 < h;
        const TwoRows shown{bgraRow(frame, y), second ? bgraRow(frame, y + 1) : nullptr};
        TwoRows plain{bgraRow(*unchanged, y), second ? bgraRow(*unchanged, y + 1) : nullptr};
        if (drawn) drawnColumns(*drawn, y, w, runs);
        if (darkens) {
            for (const auto& [first, end] : runs) {
                darkening->fullColour(plain.top + first, laid.data(), first, end - first, y);
                if (second)
                    darkening->fullColour(plain.bottom + first, laid.data() + w, first, end - first, y + 1);
            }
            plain = {laid.data(), second ? laid.data() + w : nullptr};
        }
        const auto within = [&](int x0) {
            for (const auto& [first, end] : runs)
                if (x0 >= first && x0 < end) return true;
            return false;
        };
        const RowPairDarkness darkness(darkens ? darkening : nullptr, y, second ? 2 : 1);
        const auto pieceAt = [&](int x0, int x1) {
            if (within(x0) && !samePiece(shown, plain, x0, x1)) return Piece::drawn;
            if (!darkness.darkens()) return Piece::unchanged;
            const std::optional<bool> dark = darkness.darkensWhole(x0, x1);
            if (!dark) return Piece::drawn; // a colour difference both darkened and not
            return *dark ? Piece::darkened : Piece::unchanged;
        };
        // Runs of pieces of one kind, each handled at once.
        int x = 0;
        Piece kind = pieceAt(0, std::min(kComparedPiece, w));
        while (x < w) {
            int end = std::min(x + kComparedPiece, w);
            Piece next = kind;
            while (end < w && (next = pieceAt(end, std::min(end + kComparedPiece, w))) == kind)
                end = std::min(end + kComparedPiece, w);
            switch (kind) {
            case Piece::unchanged:
                copyStretch(*unchangedPicture, picture, y, x, end);
                break;
            case Piece::darkened:
                darkenStretch(*unchangedPicture, picture, y, x, end, factor);
                break;
            case Piece::drawn:
                convertChange(frame, *unchanged, *unchangedPicture, out, y, x, end);
                break;
            }
            x = end;
            kind = next;
        }
    }
}

} // namespace zb::media
