/*
 * Helpers that take command-line text to an opened project or a probed movie. Arguments are
 * collected by take(), which only records them. A caller then has to check chosen() before
 * loadProject(), because that dereferences the path whenever the demo was not named.
 */
#include "ProjectSource.h"

#include "model/DemoProject.h"
#include "model/ProjectFiles.h"
#include "render/SourceMovie.h"

#include <cmath>
#include <filesystem>
#include <stdexcept>

namespace zbtool {

void ProjectSource::take(const std::string& arg) {
    if (arg == "--demo") {
        demo = true;
    } else if (!arg.empty() && arg[0] == '-') {
        throw std::invalid_argument(arg);
    } else {
        // A second path throws and leaves the first in place.
        if (project) throw std::invalid_argument(arg);
        project = arg;
    }
}

void requireProjectAt(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        if (!fs::exists(fs::path(path) / zb::ProjectFiles::manifestName, ec))
            throw std::runtime_error("the folder holds no project.json");
    } else if (!fs::exists(path, ec)) {
        throw std::runtime_error("no such file");
    }
}

zb::Project loadProject(const ProjectSource& source) {
    if (source.demo) return zb::demoProject();
    requireProjectAt(*source.project);
    return zb::ProjectFiles::read(*source.project, /*allowMissing=*/false);
}

double finiteNumber(const std::string& text) {
    std::size_t used = 0;
    const double v = std::stod(text, &used);
    if (used != text.size() || !std::isfinite(v)) throw std::invalid_argument(text);
    return v;
}

zb::Media movieMedium(const std::string& path) {
    const auto info = zb::probeSourceMovie(path);
    zb::Media media;
    // The id is random, so probing the same movie twice gives two different media.
    media.id = zb::Uuid::random();
    media.name = std::filesystem::path(path).filename().string();
    // Made absolute so that it still holds if the working directory changes.
    media.path = std::filesystem::absolute(path).string();
    media.fps = info.fps;
    media.frameCount = info.frameCount;
    return media;
}

} // namespace zbtool
