#pragma once

#include "model/EnumStrings.h"

#include <array>
#include <string_view>

namespace zb {

// The two sizes a movie is exported at; the raw strings are also the stored preference values.
enum class ExportResolution { hd720, fullHD1080 };

template <> struct EnumStrings<ExportResolution> {
    static constexpr std::array<std::pair<ExportResolution, std::string_view>, 2> table{{
        {ExportResolution::hd720, "720p"},
        {ExportResolution::fullHD1080, "1080p"},
    }};
};

} // namespace zb
