/*
 * Turns a path into a decoded project. A folder is first resolved to the file inside it, then the
 * size is checked, and only then is the whole text read into memory and decoded. The failures
 * checked for on the way are thrown as std::runtime_error starting with the path.
 */
#include "ProjectInput.h"

#include "model/JsonCodec.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zbtool {

namespace fs = std::filesystem;

namespace {
// Real documents hold tens of megabytes of images; anything far beyond is not a project.
constexpr std::uintmax_t kMaxProjectBytes = 512ull * 1024 * 1024;
} // namespace

zb::Project readProject(const std::string& path) {
    fs::path file = path;
    // With an error code passed in, these queries return false for an unreachable path where they
    // would otherwise throw.
    std::error_code ec;
    if (fs::is_directory(file, ec)) {
        file /= "project.json";
        if (!fs::is_regular_file(file, ec)) throw std::runtime_error(path + ": the folder holds no project.json");
    } else if (!fs::is_regular_file(file, ec)) {
        throw std::runtime_error(path + ": no such file");
    }
    const auto size = fs::file_size(file, ec);
    if (ec) throw std::runtime_error(file.string() + ": " + ec.message());
    if (size > kMaxProjectBytes) throw std::runtime_error(file.string() + ": the file is too large to be a project");

    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) throw std::runtime_error(file.string() + ": could not be read");
    try {
        return zb::Project::fromJsonText(text.str());
    } catch (const zb::json::DecodeError& e) {
        throw std::runtime_error(file.string() + ": " + e.what());
    }
}

} // namespace zbtool
