/*
 * Builds ZIP archives through libzip, one entry at a time or from a whole folder. The constructor
 * opens the archive, the add calls register entries and count them, and a successful close()
 * writes the result and gives up the handle, after which further calls throw. Until then the
 * handle belongs to `archive_`, whose deleter discards unwritten work when a failure unwinds.
 * zipFolder() lists and checks the tree first, then drives one writer over the sorted list.
 */
#include "platform/archive/ZipWriter.h"

#include <zip.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace zb::archive {

namespace fs = std::filesystem;

namespace {

// A failed zip_open leaves no archive to ask, so the message is built from the bare code. The text
// is copied before zip_error_fini, which frees the string inside `error`.
std::string openErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Unix permissions in the entries, so that `unzip` gives ordinary files and folders back
// whatever the umask of the writing process was.
constexpr zip_uint32_t kFileAttributes = static_cast<zip_uint32_t>(S_IFREG | 0644) << 16;
// The upper 16 bits of the external attributes hold the Unix mode: S_IFDIR | 0755 is 0x41ED,
// stored as 0x41ED0000.
constexpr zip_uint32_t kDirectoryAttributes = static_cast<zip_uint32_t>(S_IFDIR | 0755) << 16;

} // namespace

void ZipWriter::Discard::operator()(::zip* archive) const {
    zip_discard(archive);
}

ZipWriter::ZipWriter(const std::string& path) : path_(path) {
    int code = 0;
    ::zip* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!archive) throw ZipError(path + ": " + openErrorText(code));
    archive_.reset(archive);
}

ZipWriter::~ZipWriter() = default;

void ZipWriter::fail(const std::string& what) const {
    zip_error_t* error = zip_get_error(archive_.get());
    // Only a ZIP_ET_SYS error carries an errno; a zlib error has a system code too, which would be
    // mistaken for one.
    const int system = zip_error_system_type(error) == ZIP_ET_SYS ? zip_error_code_system(error) : 0;
    throw ZipError(what + ": " + zip_strerror(archive_.get()), system);
}

void ZipWriter::addDirectory(const std::string& entryName) {
    if (!archive_) throw ZipError(path_ + ": the archive is already closed");
    const zip_int64_t index = zip_dir_add(archive_.get(), entryName.c_str(), ZIP_FL_ENC_UTF_8);
    if (index < 0) fail(entryName);
    if (zip_file_set_external_attributes(archive_.get(), static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         kDirectoryAttributes) != 0)
        fail(entryName);
    ++entries_;
}

void ZipWriter::addFile(const std::string& entryName, const std::string& sourcePath, bool compress) {
    if (!archive_) throw ZipError(path_ + ": the archive is already closed");
    zip_source_t* source = zip_source_file(archive_.get(), sourcePath.c_str(), 0, 0);
    if (!source) fail(sourcePath);
    const zip_int64_t index = zip_file_add(archive_.get(), entryName.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // Only a source the archive took is freed with it.
        zip_source_free(source);
        fail(entryName);
    }
    const auto at = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive_.get(), at, compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) != 0 ||
        zip_file_set_external_attributes(archive_.get(), at, 0, ZIP_OPSYS_UNIX, kFileAttributes) != 0)
        fail(entryName);
    ++entries_;
}

void ZipWriter::close() {
    if (!archive_) throw ZipError(path_ + ": the archive is already closed");
    // libzip writes no file at all for an archive without entries; a caller expecting one at
    // `path_` would be told of success with nothing there.
    if (entries_ == 0) throw ZipError(path_ + ": the archive has no entries");
    // A failed zip_close leaves the archive open and owned here, so fail() can still read its
    // error and the destructor discards it.
    if (zip_close(archive_.get()) != 0) fail(path_);
    // A successful zip_close frees the archive itself.
    (void)archive_.release();
}

void zipFolder(const std::string& folder, const std::string& zipPath) {
    fs::path root = fs::path(folder).lexically_normal();
    // A trailing slash leaves an empty filename: "/a/Match/" becomes "/a/Match", so `top` is
    // "Match".
    if (!root.has_filename()) root = root.parent_path();
    std::error_code ec;
    // symlink_status does not follow links, so a link to a folder is refused as well.
    if (!fs::is_directory(fs::symlink_status(root, ec))) throw ZipError(folder + ": not a folder");

    struct Entry {
        std::string name;
        fs::path source;
        bool directory;
    };
    const std::string top = root.filename().string();
    std::vector<Entry> entries;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = top + "/" + it->path().lexically_relative(root).generic_string();
        const fs::file_status status = it->symlink_status(ec);
        if (ec) break;
        if (fs::is_directory(status)) {
            entries.push_back({name + "/", it->path(), true});
        } else if (fs::is_regular_file(status)) {
            entries.push_back({name, it->path(), false});
        } else {
            throw ZipError(it->path().string() + ": not a regular file");
        }
    }
    if (ec) throw ZipError(folder + ": " + ec.message());
    // The same folder always gives the same archive.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });

    ZipWriter writer(zipPath);
    // Gives even an empty folder one entry, which close() requires. In the sorted list a folder's
    // name is a prefix of its contents' names, so "Match/clips/" comes before "Match/clips/a.mp4".
    writer.addDirectory(top + "/");
    for (const Entry& entry : entries) {
        if (entry.directory)
            writer.addDirectory(entry.name);
        else
            writer.addFile(entry.name, entry.source.string(), entry.source.extension() == ".json");
    }
    writer.close();
}

} // namespace zb::archive
