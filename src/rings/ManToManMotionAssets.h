#pragma once

// The shipped ring movies as assets: where the orange rotating ring lies among the program's
// resources, the one load cache through which every shipped ring movie is inspected, and the
// movie that rotating man-to-man rings get before a project is drawn.

#include "model/Model.h"
#include "rings/MotionAssetInspection.h"

#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace zb {

// Cancellation as the callers of the loads see it: true once the work should stop.
using CancelCheck = std::function<bool()>;

// Thrown by a load or a preparation whose caller cancelled it.
class LoadCancelled : public std::exception {
  public:
    const char* what() const noexcept override { return "cancelled"; }
};

// Inspected ring movies by file path, kept for the life of the cache. Concurrent loads of one
// file wait for the same inspection; a failed inspection is handed to every waiter and not
// kept, so the next load tries again. Safe to call from any thread; the inspection runs on the
// thread of the load that started it.
class MotionAssetLoadCache {
  public:
    using Inspector = std::function<MotionAsset(const std::filesystem::path&)>;
    // Inspects with green removal on.
    MotionAssetLoadCache();
    explicit MotionAssetLoadCache(Inspector inspector);

    // The movie at `path` (made lexically normal, so one movie has one key). Throws the
    // inspection's error.
    MotionAsset load(const std::filesystem::path& path);

    // How many loads wait on the inspection of `path` that is running (0 when none runs).
    int waitingFor(const std::filesystem::path& path) const;

  private:
    struct Pending {
        bool done = false;
        int waiters = 0;
        std::optional<MotionAsset> asset;
        std::exception_ptr error;
    };
    Inspector inspector_;
    mutable std::mutex lock_; // guards movies_ and pending_
    std::condition_variable finished_;
    std::map<std::string, MotionAsset> movies_;
    std::map<std::string, std::shared_ptr<Pending>> pending_;
};

namespace ManToManMotionAssets {

// The process-wide load cache of ring movies.
MotionAssetLoadCache& cache();

// The program's resources folder: "resources" beside the executable; empty when it does not
// exist (a program run from somewhere without its resources).
std::filesystem::path applicationResources();

// The orange rotating-ring movie "オレンジ" in a resources folder: the first entry of its
// "StarterLibrary.json" that names it (relative, inside the folder, an m4v, mov or mp4 file that
// exists), else the first such file in its "Rings" folder by path. Throws RenderError
// ("回転リング素材「オレンジ」が見つかりません。") when there is none or `resources` is empty.
std::filesystem::path bundledURL(const std::filesystem::path& resources);

// `project` with `asset` as the movie of every man-to-man material whose style is rotating (or
// absent) and that has no movie yet.
Project attaching(const MotionAsset& asset, const Project& project);

// A copy of `project` ready to draw outside the editor: missing man-to-man ring movies
// attached and the fire and colour rings given their movies (RingStyleAssets::prepare).
// Throws RenderError when a needed movie is missing or cannot be read, LoadCancelled when
// `cancelled` says so before or after a load.
Project prepare(const Project& project, const CancelCheck& cancelled = {},
                const std::filesystem::path& resources = applicationResources(),
                MotionAssetLoadCache& loads = cache());

} // namespace ManToManMotionAssets
} // namespace zb
