#include "repair/EllipseDilation.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace zb {

namespace {

// The bytes [first, last) of `row` (of `width`) between its first and its last nonzero byte;
// first == last when there is none.
struct Span {
    int first = 0, last = 0;
};

Span nonzeroSpan(const std::uint8_t* row, int width) {
    int x = 0;
    for (std::uint64_t word; x + 8 <= width; x += 8) {
        std::memcpy(&word, row + x, 8);
        if (word) break;
    }
    while (x < width && !row[x])
        ++x;
    if (x == width) return {};
    int end = width;
    for (std::uint64_t word; end - 8 >= x; end -= 8) {
        std::memcpy(&word, row + end - 8, 8);
        if (word) break;
    }
    while (!row[end - 1])
        --end;
    return {x, end};
}

// `level` (the row widened by d - 1) widened by one more pixel to either side of `row`, over
// [from, to): the row widened by d there.
void widenRowOnce(const std::uint8_t* row, std::uint8_t* level, int width, int d, int from, int to) {
    const auto edge = [&](int x) {
        if (x >= d) level[x] = std::max(level[x], row[x - d]);
        if (x + d < width) level[x] = std::max(level[x], row[x + d]);
    };
    const int first = std::clamp(d, from, to), last = std::clamp(width - d, first, to);
    for (int x = from; x < first; ++x)
        edge(x);
    // Both neighbours inside the row: a plain loop the compiler turns into vector code.
    const std::uint8_t* left = row - d;
    const std::uint8_t* right = row + d;
    for (int x = first; x < last; ++x)
        level[x] = std::max(level[x], std::max(left[x], right[x]));
    for (int x = last; x < to; ++x)
        edge(x);
}

// The half width of each row of the ellipse of `radius`, when each row is a run centred on the
// middle column; none otherwise.
std::optional<std::vector<int>> stackedHalves(const cv::Mat& kernel, int radius) {
    const int side = 2 * radius + 1;
    std::vector<int> half(std::size_t(side), -1);
    for (int r = 0; r < side; ++r) {
        const std::uint8_t* k = kernel.ptr<std::uint8_t>(r);
        const int count = int(std::count_if(k, k + side, [](std::uint8_t b) { return b != 0; }));
        if (count % 2 != 1) return std::nullopt;
        half[std::size_t(r)] = (count - 1) / 2;
        for (int x = 0; x < side; ++x)
            if (bool(k[x]) != (std::abs(x - radius) <= half[std::size_t(r)])) return std::nullopt;
    }
    return half;
}

cv::Mat ellipse(int radius) {
    return cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * radius + 1, 2 * radius + 1));
}

} // namespace

void dilateByEllipse(const cv::Mat& in, cv::Mat& out, int radius) {
    const int side = 2 * radius + 1;
    const cv::Mat kernel = ellipse(radius);
    // Each kernel row's half width; any other shape goes to OpenCV itself.
    const std::optional<std::vector<int>> halves = in.type() == CV_8UC1 && radius >= 0 && in.data != out.data
                                                       ? stackedHalves(kernel, radius)
                                                       : std::nullopt;
    if (!halves) {
        cv::dilate(in, out, kernel);
        return;
    }
    const std::vector<int>& half = *halves;
    const int width = in.cols, height = in.rows;
    out.create(height, width, CV_8UC1);
    // Players stand in a few places: each row is widened, and taken into the result, only from
    // its first to its last player pixel and a radius to either side.
    std::vector<Span> spans(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        spans[std::size_t(y)] = nonzeroSpan(in.ptr<std::uint8_t>(y), width);
    // The last `side` source rows widened by 0 … radius pixels, in a ring, each level written
    // only where its span reaches.
    const auto levels = std::size_t(radius + 1);
    thread_local std::vector<std::uint8_t> ring;
    ring.resize(std::size_t(side) * levels * std::size_t(width));
    std::vector<int> held(std::size_t(side), -1); // the source row each slot of the ring holds
    const auto level = [&](int source, int d) {
        return ring.data() + (std::size_t(source % side) * levels + std::size_t(d)) * std::size_t(width);
    };
    const auto reach = [&](const Span& span, int d) {
        return Span{std::max(0, span.first - d), std::min(width, span.last + d)};
    };
    for (int y = 0; y < height; ++y) {
        std::uint8_t* o = out.ptr<std::uint8_t>(y);
        std::memset(o, 0, std::size_t(width));
        for (int r = 0; r < side; ++r) {
            const int source = y + r - radius;
            if (source < 0 || source >= height) continue;
            const Span span = spans[std::size_t(source)];
            if (span.first == span.last) continue;
            if (held[std::size_t(source % side)] != source) {
                const std::uint8_t* row = in.ptr<std::uint8_t>(source);
                std::memcpy(level(source, 0) + span.first, row + span.first,
                            std::size_t(span.last - span.first));
                for (int d = 1; d <= radius; ++d) {
                    const Span inner = reach(span, d - 1), outer = reach(span, d);
                    std::uint8_t* widened = level(source, d);
                    // Beyond the narrower level's reach it is 0.
                    std::memcpy(widened + inner.first, level(source, d - 1) + inner.first,
                                std::size_t(inner.last - inner.first));
                    std::memset(widened + outer.first, 0, std::size_t(inner.first - outer.first));
                    std::memset(widened + inner.last, 0, std::size_t(outer.last - inner.last));
                    widenRowOnce(row, widened, width, d, outer.first, outer.last);
                }
                held[std::size_t(source % side)] = source;
            }
            const int h = half[std::size_t(r)];
            const Span covered = reach(span, h);
            const std::uint8_t* w = level(source, h);
            for (int x = covered.first; x < covered.last; ++x)
                o[x] = std::max(o[x], w[x]);
        }
    }
}

namespace {

// Whether any of the eight bytes of `word` is zero.
inline bool hasZeroByte(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    return ((word - ones) & ~word & highs) != 0;
}

// One row of pixels as bits, a 64-pixel word at a time, whose runs are set and read back.
class RowBits {
  public:
    explicit RowBits(int width) : words_(std::size_t((width + 63) / 64), 0) {}

    void set(int begin, int end) {
        if (begin >= end) return;
        const int first = begin >> 6, last = (end - 1) >> 6;
        low_ = std::min(low_, first);
        high_ = std::max(high_, last);
        const std::uint64_t from = ~std::uint64_t(0) << (begin & 63);
        const std::uint64_t to = ~std::uint64_t(0) >> (63 - ((end - 1) & 63));
        if (first == last) {
            words_[std::size_t(first)] |= from & to;
            return;
        }
        words_[std::size_t(first)] |= from;
        for (int w = first + 1; w < last; ++w)
            words_[std::size_t(w)] = ~std::uint64_t(0);
        words_[std::size_t(last)] |= to;
    }

    // Adds the runs of set bits to the row being added to `out`, and clears them.
    void takeRuns(RowRuns& out) {
        if (low_ > high_) return;
        // The first bit at or after `x` that is set (`set`) or clear, within the words touched.
        const auto next = [&](int x, bool set) {
            int w = x >> 6;
            std::uint64_t word =
                (set ? words_[std::size_t(w)] : ~words_[std::size_t(w)]) & (~std::uint64_t(0) << (x & 63));
            while (!word) {
                if (++w > high_) return (high_ + 1) * 64;
                word = set ? words_[std::size_t(w)] : ~words_[std::size_t(w)];
            }
            return w * 64 + std::countr_zero(word);
        };
        const int end = (high_ + 1) * 64;
        for (int x = low_ * 64; x < end;) {
            const int begin = next(x, true);
            if (begin >= end) break;
            x = next(begin, false);
            out.add(begin, std::min(x, out.width));
        }
        std::fill(words_.begin() + low_, words_.begin() + high_ + 1, 0);
        low_ = int(words_.size());
        high_ = -1;
    }

  private:
    std::vector<std::uint64_t> words_;
    int low_ = int(words_.size()), high_ = -1; // the words touched
};

} // namespace

void nonzeroRuns(const std::uint8_t* bytes, std::size_t stride, int width, int height, RowRuns& out) {
    out.clear(width);
    for (int y = 0; y < height; ++y, bytes += stride) {
        int x = 0;
        while (x < width) {
            // Most of a mask is 0: passed over 32 and then 8 bytes at a time.
            for (std::uint64_t w[4]; x + 32 <= width; x += 32) {
                std::memcpy(w, bytes + x, 32);
                if (w[0] | w[1] | w[2] | w[3]) break;
            }
            for (std::uint64_t word; x + 8 <= width; x += 8) {
                std::memcpy(&word, bytes + x, 8);
                if (word) break;
            }
            while (x < width && !bytes[x])
                ++x;
            if (x == width) break;
            const int begin = x;
            for (std::uint64_t word; x + 8 <= width; x += 8) {
                std::memcpy(&word, bytes + x, 8);
                if (hasZeroByte(word)) break;
            }
            while (x < width && bytes[x])
                ++x;
            out.add(begin, x);
        }
        out.endRow();
    }
}

void dilateRunsByEllipse(const RowRuns& in, RowRuns& out, int radius) {
    const int width = in.width, height = in.height();
    out.clear(width);
    const cv::Mat kernel = ellipse(std::max(radius, 0));
    const std::optional<std::vector<int>> halves = radius >= 0 ? stackedHalves(kernel, radius) : std::nullopt;
    if (!halves) {
        // Not a stack of centred runs (no such ellipse is known): through the bytes.
        cv::Mat mask = cv::Mat::zeros(height, std::max(width, 1), CV_8UC1), dilated;
        for (int y = 0; y < height; ++y)
            for (const PixelRun& run : in.row(y))
                std::memset(mask.ptr<std::uint8_t>(y) + run.begin, 255, std::size_t(run.end - run.begin));
        dilateByEllipse(mask, dilated, radius);
        nonzeroRuns(dilated.data, dilated.step, width, height, out);
        return;
    }
    const std::vector<int>& half = *halves;
    // The nearby rows' runs, widened, set as bits: a few players' runs touch a few words.
    RowBits bits(width);
    for (int y = 0; y < height; ++y) {
        for (int r = 0; r <= 2 * radius; ++r) {
            const int source = y + r - radius;
            if (source < 0 || source >= height) continue;
            const int h = half[std::size_t(r)];
            for (const PixelRun& run : in.row(source))
                bits.set(std::max(run.begin - h, 0), std::min(run.end + h, width));
        }
        bits.takeRuns(out);
        out.endRow();
    }
}

} // namespace zb
