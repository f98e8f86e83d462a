#pragma once

// Reading the preset library file with a bound: the file may grow between the look at its size
// and its reading, and a library that large must never be pulled into memory whole.

#include <cstdint>
#include <filesystem>
#include <string>

namespace zb {

// The bytes of `file`, never more than MaterialPresetLibrary::maxFileBytes + 1 of them however
// much the file grew after its size (`sizeSeen`) was looked at: one byte past the limit is enough
// to refuse it. Throws MaterialPresetError(invalidLibrary) when the file cannot be read.
std::string readPresetLibraryBytes(const std::filesystem::path& file, std::uintmax_t sizeSeen);

} // namespace zb
