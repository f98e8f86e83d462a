#pragma once

// Text lengths as the user sees them, and which bytes are text at all.

#include <cstdint>
#include <string_view>

namespace zb {

// The number of user-perceived characters (extended grapheme clusters) of a UTF-8 text: a flag,
// an accented letter or a family emoji counts once. Bytes that are not valid UTF-8 count as one
// character each.
std::int64_t graphemeCount(std::string_view utf8);

// True when the bytes are well-formed UTF-8: no stray or truncated sequences, no overlong forms,
// no surrogates, nothing above U+10FFFF. The document's JSON form accepts exactly these texts.
bool validUtf8(std::string_view bytes);

// True when the text is empty or only white space (names must show something).
bool blankText(std::string_view utf8);

} // namespace zb
