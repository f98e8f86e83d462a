#include "platform/media/PlaneShrink.h"

#include "platform/media/FrameConverter.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace zb::media {

namespace {

// A scaling in one direction as a sparse matrix: output pixel i reads input pixels
// first, first + 1, … with the weights of its row.
struct Row {
    int first = 0;
    std::vector<double> weights;
};
using Matrix = std::vector<Row>;

Matrix identity(int n) {
    Matrix m(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        m[std::size_t(i)] = {i, {1.0}};
    return m;
}

// Each output pixel averages the input it covers, weighted by the share it covers.
Matrix area(int in, int out) {
    if (in == out) return identity(out);
    Matrix m(static_cast<std::size_t>(out));
    const double scale = double(in) / out;
    for (int i = 0; i < out; ++i) {
        const double a = i * scale, b = (i + 1) * scale;
        const int first = int(std::floor(a)), last = std::min(in - 1, int(std::ceil(b)) - 1);
        Row& row = m[std::size_t(i)];
        row.first = first;
        for (int j = first; j <= last; ++j)
            row.weights.push_back((std::min(b, double(j + 1)) - std::max(a, double(j))) / scale);
    }
    return m;
}

// Enlarging: linear between the two nearest input pixels, centres aligned.
Matrix linear(int in, int out) {
    Matrix m(static_cast<std::size_t>(out));
    for (int i = 0; i < out; ++i) {
        const double x = std::clamp((i + 0.5) * in / out - 0.5, 0.0, double(in - 1));
        const int j = std::min(int(std::floor(x)), in - 1);
        const double f = x - j;
        Row& row = m[std::size_t(i)];
        row.first = j;
        row.weights = {1 - f};
        if (j + 1 < in) row.weights.push_back(f);
    }
    return m;
}

Matrix scaled(int in, int out) {
    return in >= out ? area(in, out) : linear(in, out);
}

// Every input pixel twice (a packed colour picture whose pixel pairs share one chroma sample).
Matrix doubled(int in, int out) {
    Matrix m(static_cast<std::size_t>(out));
    for (int i = 0; i < out; ++i)
        m[std::size_t(i)] = {std::min(i / 2, in - 1), {1.0}};
    return m;
}

// `second` after `first`.
Matrix then(const Matrix& first, const Matrix& second) {
    Matrix m(second.size());
    for (std::size_t i = 0; i < second.size(); ++i) {
        int low = 1 << 30, high = -1;
        for (std::size_t k = 0; k < second[i].weights.size(); ++k) {
            const Row& inner = first[std::size_t(second[i].first) + k];
            low = std::min(low, inner.first);
            high = std::max(high, inner.first + int(inner.weights.size()) - 1);
        }
        std::vector<double> weights(std::size_t(high - low + 1), 0.0);
        for (std::size_t k = 0; k < second[i].weights.size(); ++k) {
            const Row& inner = first[std::size_t(second[i].first) + k];
            for (std::size_t j = 0; j < inner.weights.size(); ++j)
                weights[std::size_t(inner.first - low) + j] += second[i].weights[k] * inner.weights[j];
        }
        m[i] = {low, std::move(weights)};
    }
    return m;
}

template <typename Taps> void flatten(const Matrix& m, Taps& taps) {
    taps.first.clear();
    taps.count.clear();
    taps.offset.clear();
    taps.weights.clear();
    for (const Row& row : m) {
        taps.first.push_back(row.first);
        taps.count.push_back(int(row.weights.size()));
        taps.offset.push_back(int(taps.weights.size()));
        for (const double w : row.weights)
            taps.weights.push_back(float(w));
    }
}

constexpr float kConverterOffset = float(kConverterDarker);
constexpr float kConverterGreenOffset = float(kConverterGreenDarker);

std::uint8_t toByte(float v) {
    return std::uint8_t(std::clamp(v, 0.0f, 255.0f) + 0.5f);
}

// The weighted sum of `count` rows `stride` bytes apart into `out`. Each output value is summed in
// the same order on either build, so both give the same floats; the wider one where the processor
// has it does eight at a time.
__attribute__((target_clones("avx2", "default"))) void
weightedRows(const std::uint8_t* src, int stride, const float* weights, int count, int width, float* out) {
    for (int i = 0; i < width; ++i)
        out[i] = weights[0] * src[i];
    for (int k = 1; k < count; ++k) {
        src += stride;
        const float w = weights[k];
        for (int i = 0; i < width; ++i)
            out[i] += w * src[i];
    }
}

// The horizontal pass: each sum from zero, tap after tap. (Eight sums at a time need a gather per
// tap, which on processors with the gather-sampling mitigation is slower than this loop.)
void horizontal(const float* acc, const std::vector<int>& first, const std::vector<int>& count,
                const std::vector<int>& offset, const std::vector<float>& weights, float* out) {
    for (std::size_t c = 0; c < first.size(); ++c) {
        const float* wc = weights.data() + offset[c];
        const float* a = acc + first[c];
        float sum = 0;
        for (int k = 0; k < count[c]; ++k)
            sum += wc[k] * a[k];
        out[c] = sum;
    }
}

// The colour conversion of one row, as the converter does it.
struct Colours {
    float lumaBlack, lumaScale, darker, cbu, cgu, cgv, crv;
};

void convertOne(const Colours& k, const float* luma, const float* blue, const float* red, int from, int to,
                std::uint8_t* row) {
    for (int x = from; x < to; ++x) {
        const float l = (luma[x] - k.lumaBlack) * k.lumaScale - k.darker;
        const float u = blue[x] - 128.0f, v = red[x] - 128.0f;
        row[4 * x] = toByte(l + k.cbu * u);
        row[4 * x + 1] = toByte(l - k.cgu * u - k.cgv * v - kConverterGreenOffset);
        row[4 * x + 2] = toByte(l + k.crv * v);
        row[4 * x + 3] = 255;
    }
}

// toByte of eight values.
__attribute__((target("avx2"))) inline __m256i toBytes(__m256 v) {
    return _mm256_cvttps_epi32(_mm256_add_ps(
        _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
}

// Eight pixels at a time with the same operations in the same order; the rest one by one.
__attribute__((target("avx2"))) void convertWide(const Colours& k, const float* luma, const float* blue,
                                                 const float* red, int width, std::uint8_t* row) {
    const __m256 black = _mm256_set1_ps(k.lumaBlack), scale = _mm256_set1_ps(k.lumaScale),
                 darker = _mm256_set1_ps(k.darker), cbu = _mm256_set1_ps(k.cbu), cgu = _mm256_set1_ps(k.cgu),
                 cgv = _mm256_set1_ps(k.cgv), crv = _mm256_set1_ps(k.crv), centre = _mm256_set1_ps(128.0f),
                 greenOffset = _mm256_set1_ps(kConverterGreenOffset);
    const __m256i alpha = _mm256_set1_epi32(int(0xff000000u));
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256 l =
            _mm256_sub_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_loadu_ps(luma + x), black), scale), darker);
        const __m256 u = _mm256_sub_ps(_mm256_loadu_ps(blue + x), centre);
        const __m256 v = _mm256_sub_ps(_mm256_loadu_ps(red + x), centre);
        const __m256i b = toBytes(_mm256_add_ps(l, _mm256_mul_ps(cbu, u)));
        const __m256i g = toBytes(_mm256_sub_ps(
            _mm256_sub_ps(_mm256_sub_ps(l, _mm256_mul_ps(cgu, u)), _mm256_mul_ps(cgv, v)), greenOffset));
        const __m256i r = toBytes(_mm256_add_ps(l, _mm256_mul_ps(crv, v)));
        const __m256i pixels = _mm256_or_si256(_mm256_or_si256(b, _mm256_slli_epi32(g, 8)),
                                               _mm256_or_si256(_mm256_slli_epi32(r, 16), alpha));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + 4 * x), pixels);
    }
    convertOne(k, luma, blue, red, x, width, row);
}

} // namespace

PlaneShrink::PlaneShrink(Lanes lanes) : wide_(lanes == Lanes::widest && __builtin_cpu_supports("avx2")) {}

bool PlaneShrink::handles(const AVFrame& frame) {
    return (frame.format == AV_PIX_FMT_YUV420P || frame.format == AV_PIX_FMT_YUVJ420P) && frame.width > 0 &&
           frame.height > 0 && frame.data[0] && frame.data[1] && frame.data[2];
}

const PlaneShrink::Plan& PlaneShrink::plan(const AVFrame& frame, QSize via, QSize size) {
    if (plan_.width == frame.width && plan_.height == frame.height && plan_.via == via && plan_.size == size)
        return plan_;
    const QSize fitted = FrameConverter::fittedSize({frame.width, frame.height}, via);
    const int chromaWidth = (frame.width + 1) / 2, chromaHeight = (frame.height + 1) / 2;
    // The luma is averaged to the fitted size, then to the final one. The chroma as a packed
    // colour picture of the fitted size holds it: scaled to half its width and its full height,
    // each sample shared by a pair of pixels; a picture converted at its own size shares each
    // sample among two by two pixels.
    const Matrix lumaX = then(area(frame.width, fitted.width()), area(fitted.width(), size.width()));
    const Matrix lumaY = then(area(frame.height, fitted.height()), area(fitted.height(), size.height()));
    const bool unscaled = fitted == QSize(frame.width, frame.height);
    const int pairs = (fitted.width() + 1) / 2;
    const Matrix chromaX = then(unscaled ? doubled(chromaWidth, fitted.width())
                                         : then(scaled(chromaWidth, pairs), doubled(pairs, fitted.width())),
                                area(fitted.width(), size.width()));
    const Matrix chromaY =
        then(unscaled ? doubled(chromaHeight, fitted.height()) : scaled(chromaHeight, fitted.height()),
             area(fitted.height(), size.height()));
    flatten(lumaX, plan_.lumaX);
    flatten(lumaY, plan_.lumaY);
    flatten(chromaX, plan_.chromaX);
    flatten(chromaY, plan_.chromaY);
    plan_.width = frame.width;
    plan_.height = frame.height;
    plan_.chromaWidth = chromaWidth;
    plan_.chromaHeight = chromaHeight;
    plan_.via = via;
    plan_.size = size;
    return plan_;
}

void PlaneShrink::scaleRow(const std::uint8_t* plane, int stride, int width, const Taps& x, const Taps& y,
                           std::size_t r, float* out) {
    rows_.resize(std::size_t(width));
    float* const acc = rows_.data();
    // Rows first: contiguous, so the compiler does many pixels at once.
    weightedRows(plane + std::ptrdiff_t(y.first[r]) * stride, stride, y.weights.data() + y.offset[r],
                 y.count[r], width, acc);
    horizontal(acc, x.first, x.count, x.offset, x.weights, out);
}

void PlaneShrink::shrink(const AVFrame& frame, QSize via, QSize size, QImage& target) {
    const Plan& p = plan(frame, via, size);
    const std::size_t width = std::size_t(size.width());
    luma_.resize(width);
    blue_.resize(width);
    red_.resize(width);

    // The converter's colour conversion: its table's chroma factors expand limited-range chroma,
    // full-range chroma takes them back by 224/255.
    const int* table = sws_getCoefficients(colourCoefficients(frame));
    const bool full = frame.format == AV_PIX_FMT_YUVJ420P || frame.color_range == AVCOL_RANGE_JPEG;
    const float chroma = full ? 224.0f / 255.0f / 65536.0f : 1.0f / 65536.0f;
    // The converter's fixed-point stages round down, which leaves its colours about a level
    // darker than the exact conversion; the pitch's grass rule draws sharp lines through colour,
    // so its pixels on those lines stay on their side only with the same offset.
    const Colours colours{.lumaBlack = full ? 0.0f : 16.0f,
                          .lumaScale = full ? 1.0f : 255.0f / 219.0f,
                          .darker = kConverterOffset,
                          .cbu = float(table[1]) * chroma,
                          .cgu = float(table[2]) * chroma,
                          .cgv = float(table[3]) * chroma,
                          .crv = float(table[0]) * chroma};

    if (target.size() != size || target.format() != QImage::Format_ARGB32_Premultiplied ||
        !target.isDetached())
        target = QImage(size, QImage::Format_ARGB32_Premultiplied);
    if (target.isNull()) throw std::bad_alloc();
    for (int y = 0; y < size.height(); ++y) {
        const auto r = std::size_t(y);
        scaleRow(frame.data[0], frame.linesize[0], p.width, p.lumaX, p.lumaY, r, luma_.data());
        scaleRow(frame.data[1], frame.linesize[1], p.chromaWidth, p.chromaX, p.chromaY, r, blue_.data());
        scaleRow(frame.data[2], frame.linesize[2], p.chromaWidth, p.chromaX, p.chromaY, r, red_.data());
        std::uint8_t* row = target.scanLine(y);
        if (wide_)
            convertWide(colours, luma_.data(), blue_.data(), red_.data(), size.width(), row);
        else
            convertOne(colours, luma_.data(), blue_.data(), red_.data(), 0, size.width(), row);
    }
}

} // namespace zb::media
