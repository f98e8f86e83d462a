#include "repair/EllipseDilation.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zb {

namespace {

bool rowHasAnyByte(const std::uint8_t* row, int width) {
    int x = 0;
    for (std::uint64_t word; x + 8 <= width; x += 8) {
        std::memcpy(&word, row + x, 8);
        if (word) return true;
    }
    for (; x < width; ++x)
        if (row[x]) return true;
    return false;
}

// `level` (the row widened by d - 1) widened by one more pixel to either side of `row`: the row
// widened by d.
void widenRowOnce(const std::uint8_t* row, std::uint8_t* level, int width, int d) {
    const auto edge = [&](int x) {
        if (x >= d) level[x] = std::max(level[x], row[x - d]);
        if (x + d < width) level[x] = std::max(level[x], row[x + d]);
    };
    const int first = std::min(d, width), last = std::max(width - d, first);
    for (int x = 0; x < first; ++x)
        edge(x);
    // Both neighbours inside the row: a plain loop the compiler turns into vector code.
    const std::uint8_t* left = row - d;
    const std::uint8_t* right = row + d;
    for (int x = first; x < last; ++x)
        level[x] = std::max(level[x], std::max(left[x], right[x]));
    for (int x = last; x < width; ++x)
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
    std::vector<bool> occupied(std::size_t(height), false);
    for (int y = 0; y < height; ++y)
        occupied[std::size_t(y)] = rowHasAnyByte(in.ptr<std::uint8_t>(y), width);
    // The last `side` source rows widened by 0 … radius pixels, in a ring.
    const auto levels = std::size_t(radius + 1);
    thread_local std::vector<std::uint8_t> ring;
    ring.resize(std::size_t(side) * levels * std::size_t(width));
    std::vector<int> held(std::size_t(side), -1); // the source row each slot of the ring holds
    const auto level = [&](int source, int d) {
        return ring.data() + (std::size_t(source % side) * levels + std::size_t(d)) * std::size_t(width);
    };
    for (int y = 0; y < height; ++y) {
        std::uint8_t* o = out.ptr<std::uint8_t>(y);
        std::memset(o, 0, std::size_t(width));
        for (int r = 0; r < side; ++r) {
            const int source = y + r - radius;
            if (source < 0 || source >= height || !occupied[std::size_t(source)]) continue;
            if (held[std::size_t(source % side)] != source) {
                const std::uint8_t* row = in.ptr<std::uint8_t>(source);
                std::memcpy(level(source, 0), row, std::size_t(width));
                for (int d = 1; d <= radius; ++d) {
                    std::memcpy(level(source, d), level(source, d - 1), std::size_t(width));
                    widenRowOnce(row, level(source, d), width, d);
                }
                held[std::size_t(source % side)] = source;
            }
            const std::uint8_t* w = level(source, half[std::size_t(r)]);
            for (int x = 0; x < width; ++x)
                o[x] = std::max(o[x], w[x]);
        }
    }
}

} // namespace zb
