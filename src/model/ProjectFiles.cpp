#include "model/ProjectFiles.h"

#include "model/JsonCodec.h"

#include "model/Localization.h"
#include "model/TemporaryItems.h"
#include "model/TextCount.h"
#include "platform/archive/ZipWriter.h"
#include "platform/media/MovieProbe.h"
#include "render/RenderError.h"

#include <QList>
#include <QString>
#include <QTextBoundaryFinder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <system_error>
#include <vector>

namespace zb::ProjectFiles {

namespace fs = std::filesystem;

namespace {

// ---- messages ----

std::string lastComponent(const fs::path& path) {
    fs::path p = path.lexically_normal();
    if (!p.has_filename() && p.has_parent_path()) p = p.parent_path();
    return p.filename().string();
}

// A copy source that is missing, not a regular file or not a movie.
RenderError sourceMissing(const fs::path& file) {
    const std::string name = lastComponent(file);
    return RenderError(L10n::choose("素材が見つかりません：" + name, "Missing media: " + name));
}

RenderError missingWhileWriting(const fs::path& file) {
    const std::string name = lastComponent(file);
    return RenderError(
        L10n::choose("素材が見つかりません：" + name + "\nリンク先の映像を元の場所へ戻してください。",
                     "Missing media: " + name + "\nRestore the linked video to its original location."));
}

RenderError missingOnRead(const fs::path& file) {
    const std::string name = lastComponent(file);
    return RenderError(L10n::choose(
        "素材が見つかりません：" + name + "\nリンク方式の場合は元の映像を元の場所へ戻してください。",
        "Missing media: " + name + "\nFor linked media, restore the video to its original location."));
}

RenderError notUtf8(const fs::path& path) {
    // The component to rename: the first one that is not text, shown with its stray bytes
    // replaced.
    std::string shown = path.string();
    for (const fs::path& part : path)
        if (!validUtf8(part.string())) {
            shown = part.string();
            break;
        }
    const std::string name =
        QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size())).toStdString();
    return RenderError(
        L10n::choose("ファイル名がUTF-8ではないため使用できません。名前を変更してください：" + name,
                     "The file name is not valid UTF-8. Rename it and try again: " + name));
}

RenderError invalidMediaPath() {
    return RenderError(L10n::text("プロジェクト内の素材パスが不正です。"));
}

// The same, naming the field of the document that holds the path (`media[2].path`).
RenderError invalidMediaPathAt(const std::string& place) {
    return RenderError(L10n::text("プロジェクト内の素材パスが不正です。") + "\n" + place);
}

// Where the document stores each path that read() resolves: the media's and the motion
// movies' fields by the id mapPaths passes along.
std::map<std::string, std::string> pathPlaces(const Project& project) {
    std::map<std::string, std::string> places;
    for (std::size_t i = 0; i < project.media.size(); ++i)
        places.emplace(project.media[i].id.toString(), "media[" + std::to_string(i) + "].path");
    for (std::size_t i = 0; i < project.segments.size(); ++i)
        for (std::size_t j = 0; j < project.segments[i].graphics.size(); ++j)
            if (const auto& movie = project.segments[i].graphics[j].movie)
                places.emplace(movie->id.toString(), "segments[" + std::to_string(i) + "].graphics[" +
                                                         std::to_string(j) + "].movie.path");
    return places;
}

RenderError manifestTooLarge(const fs::path& file) {
    const std::string name = lastComponent(file);
    return RenderError(L10n::choose("プロジェクトファイルが大きすぎて開けません（上限 512 MB）：" + name,
                                    "The project file is too large to open (limit 512 MB): " + name));
}

// Why a file could not be read or written, in words a user can act on.
std::string failureReason(const std::error_code& code) {
    switch (code.value()) {
    case ENOENT:
        return L10n::choose("ファイルがありません。", "The file does not exist.");
    case EISDIR:
        return L10n::choose("ファイルではなくフォルダーです。", "It is a folder, not a file.");
    case EINVAL:
        return L10n::choose("通常のファイルではありません。", "It is not a regular file.");
    case EACCES:
    case EPERM:
        return L10n::choose("アクセスする権限がありません。", "You do not have permission to access it.");
    case EROFS:
        return L10n::choose("ディスクが読み取り専用です。", "The disk is read-only.");
    case ENOSPC:
    case EDQUOT:
        return L10n::choose("ディスクの空き容量が足りません。", "The disk is full.");
    default:
        return code.message();
    }
}

// The project file (a package's manifest or a legacy file) could not be read.
RenderError manifestUnreadable(const fs::path& file, const std::string& reason) {
    const fs::path parent = file.parent_path();
    const std::string name = file.filename() == manifestName && parent.extension() == packageExtension
                                 ? lastComponent(parent) + "/" + std::string(manifestName)
                                 : lastComponent(file);
    return RenderError(L10n::choose("プロジェクトファイルを読み込めません：" + name + "\n" + reason,
                                    "Cannot read the project file: " + name + "\n" + reason));
}

// A folder of the package (or the one a new package goes into) could not be written: named by
// its path, not by the hidden temporary item that was being made in it.
RenderError folderUnwritable(const fs::filesystem_error& error) {
    const std::string folder = error.path1().parent_path().string();
    const std::string reason = failureReason(error.code());
    return RenderError(L10n::choose("フォルダーに書き込めません：" + folder + "\n" + reason,
                                    "Cannot write to the folder: " + folder + "\n" + reason));
}

void report(const Progress& progress, const std::string& text) {
    if (progress) progress(text);
}

// ---- counted disk steps (the test seam) ----

struct FaultPlan {
    int failAt = 0;
    int taken = 0;
    int error = ENOSPC; // what a failing step that is no write reports
};
// Per thread, so a test's plan never reaches work running elsewhere.
thread_local FaultPlan faults;

bool stepFails() {
    ++faults.taken;
    return faults.failAt != 0 && faults.taken == faults.failAt;
}

[[noreturn]] void throwErrno(const char* what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

void step(const char* what, const fs::path& path) {
    if (stepFails()) throwErrno(what, path, faults.error);
}

class FileHandle {
  public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return fd_; }
    // Closing reports write-back errors on some file systems, so a file that is kept is closed
    // here and checked.
    void close(const fs::path& path) {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) throwErrno("cannot close", path, errno);
    }

  private:
    int fd_;
};

FileHandle createExclusive(const fs::path& path) {
    step("cannot create", path);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) throwErrno("cannot create", path, errno);
    return FileHandle(fd);
}

void writeAll(int fd, const char* data, std::size_t size, const fs::path& path) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            throwErrno("cannot write", path, errno);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// One counted step however many chunks it takes; an injected fault leaves half the first chunk
// written, as a disk that fills up mid-write does.
class CountedWrite {
  public:
    explicit CountedWrite(const fs::path& path) : path_(path), fails_(stepFails()) {}
    void write(int fd, const char* data, std::size_t size) {
        if (fails_) {
            writeAll(fd, data, size / 2, path_);
            throwErrno("cannot write", path_, ENOSPC);
        }
        writeAll(fd, data, size, path_);
    }
    void finish() {
        if (fails_) throwErrno("cannot write", path_, ENOSPC);
    }

  private:
    fs::path path_;
    bool fails_;
};

void syncFile(int fd, const fs::path& path) {
    step("cannot sync", path);
    if (::fsync(fd) != 0) throwErrno("cannot sync", path, errno);
}

void renameItem(const fs::path& from, const fs::path& to) {
    step("cannot rename", from);
    if (::rename(from.c_str(), to.c_str()) != 0) throwErrno("cannot rename", from, errno);
}

// Renames unless `to` exists: an existing package is never replaced, even one that appeared
// after the caller looked.
void renameNoReplace(const fs::path& from, const fs::path& to) {
    step("cannot rename", from);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // File systems without the flag: the small window between the look and the rename is
        // the best they allow.
        std::error_code ec;
        if (fs::exists(fs::symlink_status(to, ec))) {
            error = EEXIST;
        } else if (::rename(from.c_str(), to.c_str()) == 0) {
            return;
        } else {
            error = errno;
        }
    }
    throwErrno("cannot rename", from, error);
}

void makeFolder(const fs::path& path) {
    step("cannot create folder", path);
    if (::mkdir(path.c_str(), 0755) != 0) throwErrno("cannot create folder", path, errno);
}

void makeFolders(const fs::path& path) {
    step("cannot create folder", path);
    fs::create_directories(path);
}

// The temporary items of these operations (see TemporaryItems.h). A package's manifest and its
// copies of media and movies are written in the package; a new package in a hidden folder
// beside it; a share in a working folder among the system's temporary files and its ZIP beside
// the destination.
constexpr TemporaryKind manifestTemporary{"", ".project.json-", ""};
constexpr TemporaryKind mediaCopyTemporary{mediaCategory, ".import-", ""};
constexpr TemporaryKind graphicsCopyTemporary{graphicsCategory, ".import-", ""};
constexpr TemporaryKind packageTemporary{"", ".zembrolite-", "", true};
constexpr TemporaryKind shareFolderTemporary{"", "zembrolite-share-", "", true};
constexpr TemporaryKind shareZipTemporary{"", ".zembrolite-share-", ".zip", false, true};

// Writes the bytes under a temporary name beside `target`, then renames it over `target`:
// whatever fails, `target` is the old file or the new one, never a partial one.
void writeAtomically(const fs::path& target, std::string_view bytes) {
    static_assert(manifestName == "project.json", "the manifest's temporary kind names it");
    const TemporaryItem temporary(manifestTemporary.newPath(target.parent_path()));
    FileHandle file = createExclusive(temporary.path());
    CountedWrite write(temporary.path());
    write.write(file.get(), bytes.data(), bytes.size());
    write.finish();
    syncFile(file.get(), temporary.path());
    file.close(temporary.path());
    renameItem(temporary.path(), target);
    syncFolder(target.parent_path());
}

// Copies a regular file's bytes to a new file at `to` and syncs it, so that a copy that is
// later found in the package is complete.
void copyContents(const fs::path& from, const fs::path& to) {
    const FileHandle source(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (source.get() < 0) throwErrno("cannot open", from, errno);
    struct stat info {};
    if (::fstat(source.get(), &info) != 0) throwErrno("cannot open", from, errno);
    if (!S_ISREG(info.st_mode)) throw sourceMissing(from);

    FileHandle target = createExclusive(to);
    CountedWrite write(to);
    std::vector<char> buffer(4 << 20);
    for (;;) {
        const ssize_t got = ::read(source.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            throwErrno("cannot read", from, errno);
        }
        if (got == 0) break;
        write.write(target.get(), buffer.data(), static_cast<std::size_t>(got));
    }
    write.finish();
    syncFile(target.get(), to);
    target.close(to);
}

// Probes before copying: a received project may name any local file as a medium or movie, and
// saving or sharing must not carry a key file or a device's contents into a package or ZIP.
bool isUsableMovie(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return false;
    try {
        (void)media::probeMovie(fs::absolute(file).string());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// ---- paths ----

fs::path absoluteClean(const fs::path& path) {
    fs::path p = fs::absolute(path).lexically_normal();
    if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    return p;
}

// The path with symbolic links resolved (as far as the path exists) and standardised.
std::optional<std::string> resolvedPath(const fs::path& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (ec) return std::nullopt;
    const fs::path resolved = fs::weakly_canonical(absolute, ec);
    if (ec) return std::nullopt;
    std::string text = resolved.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// The path of `file` relative to `folder` when it lies inside it, links resolved.
std::optional<std::string> pathInside(const fs::path& file, const fs::path& folder) {
    if (file.native().find('\0') != std::string::npos) return std::nullopt;
    const auto f = resolvedPath(file);
    const auto r = resolvedPath(folder);
    if (!f || !r) return std::nullopt;
    const std::string prefix = *r == "/" ? "/" : *r + "/";
    if (f->size() <= prefix.size() || f->compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    return f->substr(prefix.size());
}

bool hasNul(const std::string& path) {
    return path.find('\0') != std::string::npos;
}

bool existsAt(const fs::path& path) {
    std::error_code ec;
    return !hasNul(path.native()) && fs::exists(path, ec);
}

// ---- names ----

// Control characters as file names must not carry them: C0, DEL, C1 (Cc) and the invisible
// format characters (Cf) such as bidirectional overrides.
bool isControl(char32_t c) {
    const auto category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

std::string readAtMost(const fs::path& file, std::uintmax_t limit) {
    // Non-blocking, so that a FIFO named as a project cannot hang the caller in open().
    const FileHandle in(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.get() < 0) throwErrno("cannot open project", file, errno);
    struct stat info {};
    if (::fstat(in.get(), &info) != 0) throwErrno("cannot open project", file, errno);
    if (S_ISDIR(info.st_mode)) throwErrno("cannot open project", file, EISDIR);
    if (!S_ISREG(info.st_mode)) throwErrno("cannot open project", file, EINVAL);
    if (static_cast<std::uintmax_t>(info.st_size) > limit) throw manifestTooLarge(file);

    std::string text;
    // One byte more than the file holds, so that the end is seen without growing (and copying)
    // the whole text once more.
    text.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t have = 0;
    for (;;) {
        // A file that grows while it is read is still bounded.
        if (have == text.size()) {
            if (text.size() > limit) throw manifestTooLarge(file);
            text.resize(std::min<std::uintmax_t>(limit + 1, text.size() + (1 << 20)));
        }
        const ssize_t got = ::read(in.get(), text.data() + have, text.size() - have);
        if (got < 0) {
            if (errno == EINTR) continue;
            throwErrno("cannot read project", file, errno);
        }
        if (got == 0) break;
        have += static_cast<std::size_t>(got);
    }
    if (have > limit) throw manifestTooLarge(file);
    text.resize(have);
    return text;
}

} // namespace

void failFileStep(int n, int error) {
    faults = FaultPlan{.failAt = n, .taken = 0, .error = error};
}

int fileStepsTaken() {
    return faults.taken;
}

std::string safeName(std::string_view name) {
    const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    QString replaced;
    replaced.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (c == U'/' || c == U':' || c == U'\\' || isControl(c))
            replaced += QLatin1Char('_');
        else
            replaced += QString::fromUcs4(&c, 1);
    }
    const QString trimmed = replaced.trimmed();
    if (trimmed.isEmpty()) return "Untitled Match";

    // At most 100 user-perceived characters, cut between them, and at most 200 bytes so that
    // the name with a package or ZIP extension stays within the 255-byte file-name limit.
    constexpr int kMaxCharacters = 100;
    constexpr qsizetype kMaxBytes = 200;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    qsizetype end = 0;
    qsizetype bytes = 0;
    for (int characters = 0; characters < kMaxCharacters; ++characters) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1) break;
        const qsizetype size = trimmed.mid(end, next - end).toUtf8().size();
        if (bytes + size > kMaxBytes) break;
        bytes += size;
        end = next;
    }
    return trimmed.left(end).toStdString();
}

std::string pathText(const fs::path& path) {
    std::string text = path.string();
    if (!validUtf8(text)) throw notUtf8(path);
    return text;
}

bool isPackage(const fs::path& path) {
    std::error_code ec;
    return path.extension() == packageExtension && fs::is_directory(path, ec);
}

fs::path openedItem(const fs::path& chosen) {
    const fs::path clean = absoluteClean(chosen);
    if (clean.filename() != manifestName || !isPackage(clean.parent_path())) return chosen;
    return clean.parent_path();
}

bool contained(const fs::path& file, const fs::path& folder) {
    return pathInside(file, folder).has_value();
}

Project mapPaths(Project out, const PathTransform& transform) {
    for (Media& media : out.media.edit()) {
        if (media.path) media.path = transform(*media.path, mediaCategory, media.id.toString());
    }
    for (Segment& segment : out.segments.edit()) {
        for (Graphic& graphic : segment.graphics.edit()) {
            if (graphic.movie)
                graphic.movie->path =
                    transform(graphic.movie->path, graphicsCategory, graphic.movie->id.toString());
        }
    }
    if (out.organizerTimelines) {
        for (OrganizerTimeline& timeline : *out.organizerTimelines)
            timeline.project = mapPaths(std::move(timeline.project), transform);
    }
    return out;
}

fs::path copyAsset(const fs::path& sourcePath, const fs::path& rootPath, std::string_view category,
                   const std::string& id, const Progress& progress) {
    const fs::path source = absoluteClean(sourcePath);
    const fs::path root = absoluteClean(rootPath);
    // Only regular files: a folder, a device or a FIFO is never copied.
    std::error_code ec;
    if (hasNul(source.native()) || !fs::is_regular_file(source, ec)) throw sourceMissing(source);
    if (contained(source, root)) return source;

    // The id names the copy; it must stay one name inside the category folder.
    if (id.empty() || id == "." || id == ".." || id.find('/') != std::string::npos) throw invalidMediaPath();
    const fs::path folder = root / category;
    std::string extension = source.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    if (extension.empty()) extension = "mov";
    const fs::path destination = folder / (id + "." + extension);
    // A received package may hold a copy, or its whole category folder, as a link to somewhere
    // else; using or writing through it would reach outside the package.
    if (fs::exists(fs::symlink_status(destination, ec))) {
        if (!contained(destination, root)) throw invalidMediaPath();
        return destination;
    }

    if (!isUsableMovie(source)) throw sourceMissing(source);
    makeFolders(folder);
    if (!contained(folder, root)) throw invalidMediaPath();
    const std::string name = lastComponent(source);
    report(progress, L10n::choose("コピー中：" + name, "Copying: " + name));
    const TemporaryItem temporary(mediaCopyTemporary.newPath(folder));
    copyContents(source, temporary.path());
    renameItem(temporary.path(), destination);
    syncFolder(folder);
    return destination;
}

Project materialize(const Project& project, const fs::path& root, const Progress& progress) {
    const bool copyMedia = project.mediaStorage == MediaStorage::copy;
    std::map<std::string, std::string> done;
    return mapPaths(project, [&](const std::string& path, std::string_view category, const std::string& id) {
        if (const auto it = done.find(path); it != done.end()) return it->second;
        if (!existsAt(path)) throw missingWhileWriting(path);
        std::string result = !copyMedia && category != graphicsCategory
                                 ? path
                                 : copyAsset(path, root, category, id, progress).string();
        done.emplace(path, result);
        return result;
    });
}

void writeManifest(const Project& project, const fs::path& rootPath) {
    project.validate();
    const fs::path root = absoluteClean(rootPath);
    const bool copyMode = project.mediaStorage == MediaStorage::copy;
    const Project mapped =
        mapPaths(project, [&](const std::string& path, std::string_view, const std::string&) {
            if (auto inside = pathInside(path, root)) return *inside;
            if (copyMode) throw RenderError(L10n::text("コピー方式の素材がプロジェクト外にあります。"));
            return path;
        });
    writeAtomically(root / manifestName, mapped.toJsonText());
}

std::string manifestText(const fs::path& urlPath) {
    const fs::path url = absoluteClean(urlPath);
    std::error_code ec;
    const fs::file_status status = fs::status(url, ec);
    if (!fs::exists(status))
        throw manifestUnreadable(
            url, failureReason(ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory)));
    const fs::path manifest = fs::is_directory(status) ? url / manifestName : url;
    // A manifest that is a link out of its package is not this package's document.
    if (manifest != url && !contained(manifest, url))
        throw manifestUnreadable(manifest, L10n::choose("プロジェクトの外にあるファイルへのリンクです。",
                                                        "It is a link to a file outside the project."));
    try {
        return readAtMost(manifest, maxManifestBytes);
    } catch (const fs::filesystem_error& e) {
        throw manifestUnreadable(manifest, failureReason(e.code()));
    }
}

Project read(const fs::path& urlPath, bool allowMissing) {
    const fs::path url = absoluteClean(urlPath);
    // Every path of the open document is absolute, so a location that is not text would make
    // the whole document unwritable.
    pathText(url);
    Project project;
    {
        // The text goes before the records are built: at the peak only the parsed tree and the
        // records are held.
        std::string text = manifestText(url);
        Json tree = json::parse(text);
        std::string().swap(text);
        project = Project::fromJsonTree(std::move(tree));
    }
    std::error_code ec;
    const bool isPackage = fs::is_directory(url, ec);
    project.validate();

    const fs::path root = isPackage ? url : url.parent_path();
    // Only a copy-mode package promises to be self-contained; legacy files and link-mode
    // packages refer to media where they lie.
    const bool selfContained = isPackage && project.mediaStorage == MediaStorage::copy;
    // The document is rewritten in place: a copy would hold every material twice at the peak.
    const auto places = pathPlaces(project);
    return mapPaths(
        std::move(project), [&](const std::string& path, std::string_view, const std::string& id) {
            const auto invalid = [&] {
                const auto place = places.find(id);
                return place == places.end() ? invalidMediaPath() : invalidMediaPathAt(place->second);
            };
            if (hasNul(path)) throw invalid();
            fs::path result;
            if (path.starts_with('/')) {
                if (selfContained)
                    throw RenderError(L10n::text("共有プロジェクトに外部ファイルの参照が含まれています。"));
                result = path;
            } else {
                result = (root / path).lexically_normal();
                if (!contained(result, root)) throw invalid();
            }
            if (!allowMissing && !existsAt(result)) throw missingOnRead(result);
            return result.string();
        });
}

namespace {

// Runs `write`, which writes into `folder`; a failure to write there is told as such.
template <class Write> auto writingInto(const fs::path& folder, Write write) {
    try {
        return write();
    } catch (const fs::filesystem_error& e) {
        // A medium that could not be read on its way in is not the folder's fault.
        if (!contained(e.path1(), folder)) throw;
        throw folderUnwritable(e);
    }
}

Project createAt(const Project& project, const fs::path& url, const Progress& progress) {
    pathText(url);
    std::error_code ec;
    const fs::file_status existing = fs::symlink_status(url, ec);
    if (existing.type() != fs::file_type::not_found) {
        if (ec) throwErrno("cannot create project", url, ec.value());
        throw RenderError(L10n::text("同じ名前のプロジェクトがあります。別の名前を指定してください。"));
    }
    // Before anything is copied: an invalid document would only fail at the manifest.
    project.validate();

    const TemporaryPlace place(url.parent_path(), {packageTemporary});
    const TemporaryItem temporary(packageTemporary.newPath(url.parent_path()));
    makeFolder(temporary.path());
    const Project materialized = materialize(project, temporary.path(), progress);
    writeManifest(materialized, temporary.path());
    try {
        renameNoReplace(temporary.path(), url);
    } catch (const fs::filesystem_error& e) {
        if (e.code() == std::errc::file_exists || e.code() == std::errc::directory_not_empty)
            throw RenderError(L10n::text("同じ名前のプロジェクトがあります。別の名前を指定してください。"));
        throw;
    }
    syncFolder(url.parent_path());
    return read(url, false);
}

Project saveAt(const Project& project, const fs::path& url, const Progress& progress) {
    if (!existsAt(url / manifestName))
        throw RenderError(L10n::text("プロジェクトの保存先が見つかりません。"));
    // Before anything is copied: an invalid document would only fail at the manifest.
    project.validate();
    const TemporaryPlace place(url, {manifestTemporary, mediaCopyTemporary, graphicsCopyTemporary});
    const Project materialized = materialize(project, url, progress);
    writeManifest(materialized, url);
    return materialized;
}

} // namespace

Project create(const Project& project, const fs::path& urlPath, const Progress& progress) {
    const fs::path url = absoluteClean(urlPath);
    return writingInto(url.parent_path(), [&] { return createAt(project, url, progress); });
}

Project save(const Project& project, const fs::path& urlPath, const Progress& progress) {
    const fs::path url = absoluteClean(urlPath);
    return writingInto(url, [&] { return saveAt(project, url, progress); });
}

namespace {

void shareAt(const Project& project, const fs::path& destination, const Progress& progress) {
    const fs::path workingPlace = fs::temp_directory_path();
    // One folder is held once: a second hold of the same folder would find it taken.
    std::error_code ec;
    const bool oneFolder = fs::equivalent(workingPlace, destination.parent_path(), ec);
    const TemporaryPlace working(workingPlace, oneFolder
                                                   ? std::vector{shareFolderTemporary, shareZipTemporary}
                                                   : std::vector{shareFolderTemporary});
    std::optional<TemporaryPlace> beside;
    if (!oneFolder) beside.emplace(destination.parent_path(), std::vector{shareZipTemporary});
    const TemporaryItem folder(shareFolderTemporary.newPath(workingPlace));
    makeFolder(folder.path());

    Project copy = project;
    copy.mediaStorage = MediaStorage::copy;
    const fs::path package = folder.path() / (safeName(project.name) + std::string(packageExtension));
    (void)createAt(copy, package, progress);

    report(progress, L10n::text("共有用ZIPを作成しています…"));
    const TemporaryItem zip(shareZipTemporary.newPath(destination.parent_path()));
    if (stepFails()) throw archive::ZipError(zip.path().string() + ": " + std::strerror(ENOSPC), ENOSPC);
    archive::zipFolder(package.string(), zip.path().string());
    {
        // libzip does not sync; the old ZIP is replaced only by one that is on disk.
        const FileHandle written(::open(zip.path().c_str(), O_RDONLY | O_CLOEXEC));
        if (written.get() < 0) throwErrno("cannot open", zip.path(), errno);
        syncFile(written.get(), zip.path());
    }
    renameItem(zip.path(), destination);
    syncFolder(destination.parent_path());
}

RenderError shareFailed(const std::string& reason) {
    return RenderError(L10n::text("共有用ZIPを作成できませんでした。\n") + reason);
}

} // namespace

void share(const Project& project, const fs::path& destinationPath, const Progress& progress) {
    // Every file the share writes is a hidden temporary until the last step, and their paths
    // mean nothing to the user: a failure is told by its cause alone.
    try {
        shareAt(project, absoluteClean(destinationPath), progress);
    } catch (const fs::filesystem_error& e) {
        throw shareFailed(failureReason(e.code()));
    } catch (const archive::ZipError& e) {
        throw shareFailed(e.systemError() != 0
                              ? failureReason(std::error_code(e.systemError(), std::generic_category()))
                              : L10n::text("ZIPファイルに書き込めませんでした。"));
    }
}

} // namespace zb::ProjectFiles
