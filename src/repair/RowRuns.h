#pragma once

// An area of an image as the runs of pixels it holds on each row: the players layer keeps a few
// players' surroundings, a few runs on a row, where a byte per pixel would be mostly zeros.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zb {

// The pixels [begin, end) of one row.
struct PixelRun {
    int begin = 0, end = 0;
    bool operator==(const PixelRun&) const = default;
};

// Rows `width` pixels wide: the runs of row y are runs[rowStart[y]] up to runs[rowStart[y + 1]],
// left to right, apart (neither overlapping nor touching) and not empty.
struct RowRuns {
    int width = 0;
    std::vector<std::uint32_t> rowStart{0};
    std::vector<PixelRun> runs;

    int height() const { return int(rowStart.size()) - 1; }
    std::span<const PixelRun> row(int y) const {
        return {runs.data() + rowStart[std::size_t(y)], runs.data() + rowStart[std::size_t(y) + 1]};
    }
    bool empty() const { return runs.empty(); }

    void clear(int rowWidth) {
        width = rowWidth;
        rowStart.assign(1, 0);
        runs.clear();
    }
    // Closes the row being added to.
    void endRow() { rowStart.push_back(std::uint32_t(runs.size())); }
    // Adds [begin, end) to the row being added to, to the right of its runs so far (joined with
    // the last when they touch).
    void add(int begin, int end) {
        if (begin >= end) return;
        if (runs.size() > rowStart.back() && runs.back().end >= begin)
            runs.back().end = std::max(runs.back().end, end);
        else
            runs.push_back({begin, end});
    }
};

} // namespace zb
