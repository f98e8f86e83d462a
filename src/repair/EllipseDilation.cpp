#include "repair/EllipseDilation.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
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
    const std::optional<std::vector<int>> halves =
        in.type() == CV_8UC1 && radius >= 0 && in.data != out.data ? stackedHalves(kernel, radius) : std::nullopt;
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

// The union of `a` and `b` (each sorted, `b`'s runs perhaps overlapping one another) into `out`.
void unite(std::span<const PixelRun> a, std::span<const PixelRun> b, std::vector<PixelRun>& out) {
    out.clear();
    std::size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        const PixelRun next = j == b.size() || (i < a.size() && a[i].begin <= b[j].begin) ? a[i++] : b[j++];
        if (!out.empty() && out.back().end >= next.begin)
            out.back().end = std::max(out.back().end, next.end);
        else
            out.push_back(next);
    }
}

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
    // The union so far and the next one; a few players' runs stay few however many rows join.
    thread_local std::vector<PixelRun> united, next, widened;
    for (int y = 0; y < height; ++y) {
        united.clear();
        for (int r = 0; r <= 2 * radius; ++r) {
            const int source = y + r - radius;
            if (source < 0 || source >= height) continue;
            const std::span<const PixelRun> runs = in.row(source);
            if (runs.empty()) continue;
            const int h = half[std::size_t(r)];
            widened.clear();
            for (const PixelRun& run : runs)
                widened.push_back({std::max(run.begin - h, 0), std::min(run.end + h, width)});
            unite(united, widened, next);
            std::swap(united, next);
        }
        for (const PixelRun& run : united)
            out.add(run.begin, run.end);
        out.endRow();
    }
}

} // namespace zb
