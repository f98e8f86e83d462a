#include "platform/media/PlaneTwoThirds.h"

#include <vector>

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define ZB_TWO_THIRDS_ROWS __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define ZB_TWO_THIRDS_ROWS
#endif

namespace zb::media {

namespace {

// The two output rows of three source rows, still as sums of thirds: 2 × first + second, and
// second + 2 × third.
ZB_TWO_THIRDS_ROWS
void rowsToTwo(const std::uint8_t* __restrict first, const std::uint8_t* __restrict second,
               const std::uint8_t* __restrict third, std::uint16_t* __restrict upper,
               std::uint16_t* __restrict lower, int n) {
    for (int x = 0; x < n; ++x) {
        upper[x] = std::uint16_t(2 * first[x] + second[x]);
        lower[x] = std::uint16_t(second[x] + 2 * third[x]);
    }
}

// Every three columns of a row of sums into two samples, each the sum of its ninths divided by
// nine, rounded. (v × 7282) >> 16 is v / 9 rounded down for every v up to 9 × 255 + 4.
ZB_TWO_THIRDS_ROWS
void columnsToTwo(const std::uint16_t* __restrict row, std::uint8_t* __restrict out, int pairs) {
    for (int c = 0; c < pairs; ++c) {
        const unsigned a = row[3 * c], b = row[3 * c + 1], d = row[3 * c + 2];
        out[2 * c] = std::uint8_t(((2 * a + b + 4) * 7282u) >> 16);
        out[2 * c + 1] = std::uint8_t(((b + 2 * d + 4) * 7282u) >> 16);
    }
}

} // namespace

bool shrinksToTwoThirds(int sourceWidth, int sourceHeight, int width, int height) {
    // Multiples of six keep the colour planes, half as large, in whole blocks too.
    return sourceWidth > 0 && sourceHeight > 0 && sourceWidth % 6 == 0 && sourceHeight % 6 == 0 &&
           2 * sourceWidth == 3 * width && 2 * sourceHeight == 3 * height;
}

void shrinkPlaneToTwoThirds(const std::uint8_t* source, std::ptrdiff_t sourceStride, std::uint8_t* target,
                            std::ptrdiff_t targetStride, int width, int height) {
    const std::size_t sourceWidth = std::size_t(width) / 2 * 3;
    thread_local std::vector<std::uint16_t> sums;
    sums.resize(2 * sourceWidth);
    std::uint16_t* upper = sums.data();
    std::uint16_t* lower = sums.data() + sourceWidth;
    for (int r = 0; r < height / 2; ++r) {
        const std::uint8_t* rows = source + 3 * std::ptrdiff_t(r) * sourceStride;
        rowsToTwo(rows, rows + sourceStride, rows + 2 * sourceStride, upper, lower, int(sourceWidth));
        columnsToTwo(upper, target + 2 * std::ptrdiff_t(r) * targetStride, width / 2);
        columnsToTwo(lower, target + (2 * std::ptrdiff_t(r) + 1) * targetStride, width / 2);
    }
}

} // namespace zb::media
