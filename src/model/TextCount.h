#pragma once

// Text lengths as the user sees them.

#include <cstdint>
#include <string_view>

namespace zb {

// The number of user-perceived characters (extended grapheme clusters) of a UTF-8 text: a flag,
// an accented letter or a family emoji counts once. Bytes that are not valid UTF-8 count as one
// character each.
std::int64_t graphemeCount(std::string_view utf8);

} // namespace zb
