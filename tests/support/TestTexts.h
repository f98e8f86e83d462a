#pragma once

// Texts built for limit tests: long runs of one piece, such as a letter carrying thousands of
// combining marks.

#include <cstddef>
#include <string>
#include <string_view>

namespace zb::test {

inline std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

} // namespace zb::test
