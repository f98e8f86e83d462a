#pragma once

// A number as cache-key text: equal numbers give equal text (+0 and −0 alike), different numbers
// different text.

#include <cstdio>
#include <string>

namespace zb {

inline std::string keyNumber(double v) {
    if (v == 0) v = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

} // namespace zb
