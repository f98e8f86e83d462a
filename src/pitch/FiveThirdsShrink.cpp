#include "pitch/FiveThirdsShrink.h"

#include <vector>

namespace zb::FiveThirdsShrink {

namespace {

// In thirds of a source pixel, the weights with which five source pixels (or rows) make three:
// 3 + 2 | 1 + 3 + 1 | 2 + 3. Each output's weights add up to 5, so a sum over both directions
// is 25 times the average.

// One output row's vertical sums: weighted source rows, byte by byte (every channel alike),
// each at most 5 × 255. Contiguous, so the compiler does many bytes at once.
void weightedRows(const std::uint8_t* a, unsigned wa, const std::uint8_t* b, unsigned wb,
                  const std::uint8_t* c, unsigned wc, int count, std::uint16_t* out) {
    for (int i = 0; i < count; ++i)
        out[i] = std::uint16_t(wa * a[i] + wb * b[i] + wc * c[i]);
}

// Five pixels of vertical sums to three, channel by channel: the sum over 25 rounded to the
// nearest whole value (never a tie, the sum being whole).
void fiveToThree(const std::uint16_t* sums, int width, std::uint8_t* out) {
    for (int x = 0; x + 5 <= width; x += 5, sums += 20, out += 12)
        for (int c = 0; c < 4; ++c) {
            const unsigned p0 = sums[c], p1 = sums[4 + c], p2 = sums[8 + c], p3 = sums[12 + c],
                           p4 = sums[16 + c];
            out[c] = std::uint8_t((3 * p0 + 2 * p1 + 12) / 25);
            out[4 + c] = std::uint8_t((p1 + 3 * p2 + p3 + 12) / 25);
            out[8 + c] = std::uint8_t((2 * p3 + 3 * p4 + 12) / 25);
        }
}

} // namespace

bool fits(int width, int height, int toWidth, int toHeight) {
    return width > 0 && height > 0 && width % 5 == 0 && height % 5 == 0 && toWidth * 5 == width * 3 &&
           toHeight * 5 == height * 3;
}

void shrink(const std::uint8_t* source, int sourceStride, int width, int height, std::uint8_t* target,
            int targetStride) {
    // The weights multiply out, so summing the rows first and the pixels second gives the same
    // whole sums as the other way round; rows first touches each source byte once, in order.
    const int count = width * 4;
    thread_local std::vector<std::uint16_t> sums;
    sums.resize(static_cast<std::size_t>(count));
    const auto row = [&](int y) { return source + static_cast<std::ptrdiff_t>(y) * sourceStride; };
    for (int y = 0; y + 5 <= height; y += 5) {
        std::uint8_t* out = target + static_cast<std::ptrdiff_t>(y / 5 * 3) * targetStride;
        weightedRows(row(y), 3, row(y + 1), 2, row(y + 2), 0, count, sums.data());
        fiveToThree(sums.data(), width, out);
        weightedRows(row(y + 1), 1, row(y + 2), 3, row(y + 3), 1, count, sums.data());
        fiveToThree(sums.data(), width, out + targetStride);
        weightedRows(row(y + 3), 2, row(y + 4), 3, row(y + 2), 0, count, sums.data());
        fiveToThree(sums.data(), width, out + 2 * static_cast<std::ptrdiff_t>(targetStride));
    }
}

} // namespace zb::FiveThirdsShrink
