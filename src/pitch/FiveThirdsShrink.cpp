#include "pitch/FiveThirdsShrink.h"

#include <vector>

namespace zb::FiveThirdsShrink {

namespace {

// In thirds of a source pixel, the weights with which five source pixels (or rows) make three:
// 3 + 2 | 1 + 3 + 1 | 2 + 3. Each output's weights add up to 5, so a sum over both directions
// is 25 times the average.

// One source row, five pixels to three, channel by channel.
void shrinkRow(const std::uint8_t* row, int width, std::uint16_t* out) {
    for (int x = 0; x + 5 <= width; x += 5, row += 20, out += 12)
        for (int c = 0; c < 4; ++c) {
            const unsigned p0 = row[c], p1 = row[4 + c], p2 = row[8 + c], p3 = row[12 + c], p4 = row[16 + c];
            out[c] = std::uint16_t(3 * p0 + 2 * p1);
            out[4 + c] = std::uint16_t(p1 + 3 * p2 + p3);
            out[8 + c] = std::uint16_t(2 * p3 + 3 * p4);
        }
}

// One output row from weighted source rows: the sum over 25 rounded to the nearest whole value
// (never a tie, the sum being whole).
void combine(const std::uint16_t* a, unsigned wa, const std::uint16_t* b, unsigned wb, const std::uint16_t* c,
             unsigned wc, int count, std::uint8_t* out) {
    for (int i = 0; i < count; ++i) {
        const unsigned sum = wa * a[i] + wb * b[i] + wc * c[i];
        out[i] = std::uint8_t((sum + 12) / 25);
    }
}

} // namespace

bool fits(int width, int height, int toWidth, int toHeight) {
    return width > 0 && height > 0 && width % 5 == 0 && height % 5 == 0 && toWidth * 5 == width * 3 &&
           toHeight * 5 == height * 3;
}

void shrink(const std::uint8_t* source, int sourceStride, int width, int height, std::uint8_t* target,
            int targetStride) {
    const int count = width / 5 * 3 * 4;
    std::vector<std::uint16_t> rows(static_cast<std::size_t>(count) * 5);
    std::uint16_t* h[5];
    for (int r = 0; r < 5; ++r)
        h[r] = rows.data() + static_cast<std::size_t>(count) * r;
    for (int y = 0; y + 5 <= height; y += 5) {
        for (int r = 0; r < 5; ++r)
            shrinkRow(source + static_cast<std::ptrdiff_t>(y + r) * sourceStride, width, h[r]);
        std::uint8_t* out = target + static_cast<std::ptrdiff_t>(y / 5 * 3) * targetStride;
        combine(h[0], 3, h[1], 2, h[2], 0, count, out);
        combine(h[1], 1, h[2], 3, h[3], 1, count, out + targetStride);
        combine(h[3], 2, h[4], 3, h[2], 0, count, out + 2 * static_cast<std::ptrdiff_t>(targetStride));
    }
}

} // namespace zb::FiveThirdsShrink
