/*
 * Finds the bundled orange ring movie, inspects it and attaches it to rotating man-to-man graphics
 * that carry no movie. prepare() drives this: it looks for such a graphic, locates the file
 * through the manifest or else the Rings folder, loads it through the cache, and fills in a copy
 * of the project before handing it to RingStyleAssets. MotionAssetLoadCache lets threads asking
 * for the same path share one inspection; its maps are guarded by one lock, which is not held
 * during the inspection itself.
 */
#include "rings/ManToManMotionAssets.h"

#include "model/Localization.h"
#include "model/ResolvedPath.h"
#include "render/RenderError.h"
#include "rings/RingStyleAssets.h"

#include <QCoreApplication>
#include <QString>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>

namespace zb {

MotionAssetLoadCache::MotionAssetLoadCache()
    : MotionAssetLoadCache(
          [](const std::filesystem::path& path) { return MotionAssets::inspect(path, true); }) {}

MotionAssetLoadCache::MotionAssetLoadCache(Inspector inspector) : inspector_(std::move(inspector)) {}

MotionAsset MotionAssetLoadCache::load(const std::filesystem::path& path) {
    // Different spellings of a path share an entry: "Rings/../Rings/a.mov" becomes "Rings/a.mov".
    // Links are not resolved here.
    const std::string key = path.lexically_normal().string();
    std::shared_ptr<Pending> pending;
    {
        std::unique_lock guard(lock_);
        if (const auto found = movies_.find(key); found != movies_.end()) return found->second;
        if (const auto running = pending_.find(key); running != pending_.end()) {
            // This own reference keeps the result alive, since the loading thread drops the entry
            // from pending_ before the waiters wake.
            const std::shared_ptr<Pending> waited = running->second;
            ++waited->waiters;
            finished_.wait(guard, [&] { return waited->done; });
            // Waiters get the same failure as the caller that ran the inspection.
            if (waited->error) std::rethrow_exception(waited->error);
            return *waited->asset;
        }
        pending = std::make_shared<Pending>();
        // Registered before the lock is released, so a second caller finds the running load
        // instead of starting another.
        pending_.emplace(key, pending);
    }
    std::optional<MotionAsset> asset;
    std::exception_ptr error;
    // Runs without the lock, so loads of other paths go on meanwhile. Whatever is thrown is kept,
    // because the pending entry must still be completed or its waiters would block forever.
    try {
        asset = inspector_(std::filesystem::path(key));
    } catch (...) {
        error = std::current_exception();
    }
    {
        std::lock_guard guard(lock_);
        // Only successes are remembered; after a failure the next load() inspects the file again.
        // Storing the movie and erasing the pending entry under one lock leaves no gap in which a
        // caller would find neither.
        if (asset) movies_.emplace(key, *asset);
        pending_.erase(key);
        pending->asset = asset;
        pending->error = error;
        pending->done = true;
    }
    finished_.notify_all();
    if (error) std::rethrow_exception(error);
    return *asset;
}

// Counts the calls that joined a running load, not the one doing it; 0 when no load of the path is
// running.
int MotionAssetLoadCache::waitingFor(const std::filesystem::path& path) const {
    std::lock_guard guard(lock_);
    const auto running = pending_.find(path.lexically_normal().string());
    return running == pending_.end() ? 0 : running->second->waiters;
}

namespace ManToManMotionAssets {

namespace {

const std::string kOrange = "オレンジ";

// The same name can be stored composed or decomposed: "ジ" may be one code point or "シ" followed by
// a combining mark. Composing it makes both equal to kOrange.
std::string composed(const std::string& text) {
    return QString::fromStdString(text).normalized(QString::NormalizationForm_C).toStdString();
}

bool isMovieExtension(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".m4v" || ext == ".mov" || ext == ".mp4";
}

bool namesOrange(const std::filesystem::path& file) {
    return composed(file.stem().string()) == kOrange && isMovieExtension(file);
}

RenderError missingMovie() {
    return RenderError(L10n::choose("回転リング素材「オレンジ」が見つかりません。",
                                    "The bundled orange rotating-ring movie could not be found."));
}

// A manifest that is unreadable or has a single entry that is no string counts as absent, and
// bundledURL() then tries the folder.
std::optional<std::filesystem::path> fromManifest(const std::filesystem::path& resources) {
    std::vector<std::string> entries;
    try {
        std::ifstream in(resources / "StarterLibrary.json", std::ios::binary);
        if (!in) return std::nullopt;
        const nlohmann::json list = nlohmann::json::parse(in);
        if (!list.is_array()) return std::nullopt;
        for (const auto& entry : list) {
            if (!entry.is_string()) return std::nullopt;
            entries.push_back(entry.get<std::string>());
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    std::string root = resolvedPath(resources).string();
    // With the closing slash, a sibling such as "/app/resources-old" does not pass as lying inside
    // "/app/resources".
    if (root.empty() || root.back() != '/') root += '/';
    for (const std::string& entry : entries) {
        // Joining an absolute entry would replace the resources path altogether.
        if (entry.empty() || entry.front() == '/') continue;
        const std::filesystem::path candidate = (resources / entry).lexically_normal();
        if (!namesOrange(candidate)) continue;
        // An entry must not lead out of the resources, by ".." or by a link.
        if (!resolvedPath(candidate).string().starts_with(root)) continue;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(candidate, ec)) continue;
        return candidate;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> fromRingsFolder(const std::filesystem::path& resources) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // A missing folder sets the error code instead of throwing, which leaves the list empty.
    for (std::filesystem::directory_iterator it(resources / "Rings", ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::filesystem::path file = it->path();
        if (file.filename().string().starts_with(".")) continue;
        files.push_back(file);
    }
    // Directory order is unspecified; sorting makes the choice the same on each run when several
    // files match, such as .m4v before .mov.
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.string() < b.string(); });
    for (const auto& file : files)
        if (namesOrange(file)) return file.lexically_normal();
    return std::nullopt;
}

bool isRotatingManToManWithoutMovie(const Graphic& g) {
    // A graphic without a ring style counts as rotating.
    return g.kind == GraphicKind::manToMan &&
           g.ringStyle.value_or(RingStyle::rotating) == RingStyle::rotating && !g.movie;
}

bool needsMovie(const Project& project) {
    for (const Segment& s : project.segments)
        for (const Graphic& g : s.graphics)
            if (isRotatingManToManWithoutMovie(g)) return true;
    return false;
}

} // namespace

MotionAssetLoadCache& cache() {
    static MotionAssetLoadCache instance;
    return instance;
}

std::filesystem::path applicationResources() {
    // applicationDirPath() needs the application object. An empty path makes bundledURL() throw
    // the missing movie error.
    if (!QCoreApplication::instance()) return {};
    const std::filesystem::path folder =
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "resources";
    std::error_code ec;
    return std::filesystem::is_directory(folder, ec) ? folder : std::filesystem::path();
}

std::filesystem::path bundledURL(const std::filesystem::path& resources) {
    if (resources.empty()) throw missingMovie();
    if (auto listed = fromManifest(resources)) return *listed;
    if (auto found = fromRingsFolder(resources)) return *found;
    throw missingMovie();
}

Project attaching(const MotionAsset& asset, const Project& project) {
    Project out = project;
    for (Segment& s : out.segments.edit())
        for (Graphic& g : s.graphics.edit())
            if (isRotatingManToManWithoutMovie(g)) g.movie = asset;
    return out;
}

Project prepare(const Project& project, const CancelCheck& cancelled, const std::filesystem::path& resources,
                MotionAssetLoadCache& loads) {
    Project out = project;
    // Checked first so that a project without such graphics does not fail here over a missing
    // movie.
    if (needsMovie(out)) {
        const std::filesystem::path movie = bundledURL(resources);
        // The load takes no cancel check, so cancelling is noticed only before and after it.
        if (cancelled && cancelled()) throw LoadCancelled();
        const MotionAsset asset = loads.load(movie);
        if (cancelled && cancelled()) throw LoadCancelled();
        out = attaching(asset, out);
    }
    // Runs even when no movie was attached above, and shares the same cache for its own loads.
    return RingStyleAssets::prepare(
        out, [&](RingStyle style) { return RingStyleAssets::load(style, cancelled, resources, loads); });
}

} // namespace ManToManMotionAssets
} // namespace zb
