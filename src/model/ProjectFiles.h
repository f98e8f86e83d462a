#pragma once

// A project on disk. In memory every media path and motion-movie path is absolute; in a
// package ("NAME.zembroliteproject", a folder holding "project.json") paths of files inside
// the package are stored relative to it and paths of linked files outside it stay absolute.
// A legacy project is a bare project JSON file whose relative paths count from its folder.
//
// Every operation is synchronous, may throw and is meant for a background thread; none touches
// editor state. Errors: RenderError with a ready display text, ModelError from validation,
// json::DecodeError for a manifest that does not decode, std::filesystem::filesystem_error for
// the file system, all passed on unchanged.

#include "model/Model.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace zb::ProjectFiles {

inline constexpr std::string_view packageExtension = ".zembroliteproject";
inline constexpr std::string_view manifestName = "project.json";
inline constexpr std::string_view mediaCategory = "Media";       // copied media (copy mode)
inline constexpr std::string_view graphicsCategory = "Graphics"; // copied motion movies (both modes)

// The largest manifest read. Real documents hold tens of megabytes of images; anything far
// beyond is refused before decoding, which would need several times its size in memory.
inline constexpr std::uintmax_t maxManifestBytes = 512ull * 1024 * 1024;

// Receives one display text per step worth showing ("コピー中：NAME", "共有用ZIPを作成しています…"),
// on the calling thread.
using Progress = std::function<void(const std::string&)>;
// Rewrites one path: (path, category "Media" or "Graphics", id of the medium or movie).
using PathTransform =
    std::function<std::string(const std::string& path, std::string_view category, const std::string& id)>;

// Writes a new package at `url` (which must not exist) and returns the project read back from
// it. Works in a hidden folder beside `url` that is moved into place at the end, so a failure
// leaves nothing behind.
Project create(const Project& project, const std::filesystem::path& url, const Progress& progress = {});
// Saves into the existing package `url` and returns the project as saved (absolute paths, media
// and movies pointing at their copies in the package). "project.json" is replaced atomically:
// after a failure it is the old one, never a partial one.
Project save(const Project& project, const std::filesystem::path& url, const Progress& progress = {});
// Opens a package folder or a legacy file. With `allowMissing` media that are not on disk still
// open (their paths are where they were expected); paths that leave the package never do.
Project read(const std::filesystem::path& url, bool allowMissing);
// Writes a ZIP of a self-contained copy-mode package of the project to `destination`,
// replacing what is there only once the new archive is complete.
void share(const Project& project, const std::filesystem::path& destination, const Progress& progress = {});

// Copies one media file or motion movie into the package `root` (folder `category`, named
// `id` + its extension) unless it is inside the package already or an earlier copy exists.
// Returns the path the project should use.
std::filesystem::path copyAsset(const std::filesystem::path& source, const std::filesystem::path& root,
                                std::string_view category, const std::string& id,
                                const Progress& progress = {});
// Validates the project and writes its manifest into `root` atomically with package paths.
void writeManifest(const Project& project, const std::filesystem::path& root);
// Brings the project's files into the package `root`: media in copy mode, motion movies always.
// Each distinct path is handled once.
Project materialize(const Project& project, const std::filesystem::path& root, const Progress& progress = {});
// A copy of the project with every media path, motion-movie path and the paths of nested
// organizer timelines rewritten by `transform`; its first error ends the operation.
Project mapPaths(Project project, const PathTransform& transform);

// The text the document stores for a file's path. Throws RenderError naming the file when the
// path is not valid UTF-8 (legal on Linux, but a document holding it could never be written).
std::string pathText(const std::filesystem::path& path);

// True for a package: an existing folder whose name ends in ".zembroliteproject".
bool isPackage(const std::filesystem::path& path);
// What opening `chosen` opens: the package itself when `chosen` is the "project.json" of a
// package (so the document keeps its package), `chosen` unchanged otherwise.
std::filesystem::path openedItem(const std::filesystem::path& chosen);

// A file-system-safe name for a project: no "/", ":", "\" or control characters, trimmed, at
// most 100 characters and 200 bytes; "Untitled Match" when nothing is left.
std::string safeName(std::string_view name);
// True when `file` lies inside `folder` once symbolic links are resolved; a folder is not
// inside itself.
bool contained(const std::filesystem::path& file, const std::filesystem::path& folder);

// The text of the manifest of a package folder or a legacy file, refused above
// maxManifestBytes before anything is decoded.
std::string manifestText(const std::filesystem::path& url);

// For tests: the steps of these operations that change the disk (creating a folder or file,
// writing, syncing, renaming, archiving) are counted on the calling thread. After
// failFileStep(n) the nth such step from then on fails as a full disk would (a write stops
// half-way; another step reports `error`, an errno value, so EROFS stands for a read-only
// disk); failFileStep(0) lets every step succeed. fileStepsTaken() counts the steps since the
// last failFileStep call.
void failFileStep(int n, int error = ENOSPC);
int fileStepsTaken();

} // namespace zb::ProjectFiles
