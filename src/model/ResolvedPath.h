#pragma once

// Where a path leads, for comparing paths and checking that one lies inside a folder: links and
// "." or ".." parts are resolved as far as the path exists, and the rest is kept, normalised.

#include <filesystem>
#include <system_error>

namespace zb {

inline std::filesystem::path resolvedPath(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::weakly_canonical(path, error);
    return (error ? path : real).lexically_normal();
}

} // namespace zb
