#include "repair/EllipseDilation.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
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

} // namespace

void dilateByEllipse(const cv::Mat& in, cv::Mat& out, int radius) {
    const int side = 2 * radius + 1;
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(side, side));
    // Each kernel row's half width; any other shape goes to OpenCV itself.
    std::vector<int> half(std::size_t(side), -1);
    bool stacked = in.type() == CV_8UC1 && radius >= 0 && in.data != out.data;
    for (int r = 0; r < side && stacked; ++r) {
        const std::uint8_t* k = kernel.ptr<std::uint8_t>(r);
        const int count = int(std::count_if(k, k + side, [](std::uint8_t b) { return b != 0; }));
        half[std::size_t(r)] = (count - 1) / 2;
        for (int x = 0; x < side; ++x)
            stacked =
                stacked && count % 2 == 1 && bool(k[x]) == (std::abs(x - radius) <= half[std::size_t(r)]);
    }
    if (!stacked) {
        cv::dilate(in, out, kernel);
        return;
    }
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

} // namespace zb
