#pragma once

// Writing ZIP archives (libzip). Entry names are UTF-8 and use "/" between folders; a folder
// entry ends in "/".

#include <memory>
#include <stdexcept>
#include <string>

struct zip;

namespace zb::archive {

// A failed archive; `what()` is libzip's description of the failure, in English, naming the
// files involved. `systemError()` is the errno value behind it (ENOSPC for a full disk), 0 when
// the failure was not the system's.
class ZipError : public std::runtime_error {
  public:
    explicit ZipError(const std::string& what, int systemError = 0)
        : std::runtime_error(what), systemError_(systemError) {}
    int systemError() const { return systemError_; }

  private:
    int systemError_ = 0;
};

// Owns one archive being written. Entries are only recorded until close(), which reads the
// source files and writes the archive; an archive never closed successfully is discarded and
// leaves nothing at its path.
class ZipWriter {
  public:
    // Starts a new archive at `path`; throws ZipError when something already exists there.
    explicit ZipWriter(const std::string& path);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    void addDirectory(const std::string& entryName);
    // `compress` false stores the bytes as they are (movies do not shrink, and deflating
    // gigabytes of them only costs time).
    void addFile(const std::string& entryName, const std::string& sourcePath, bool compress);
    // Writes the archive. Throws ZipError when it cannot be written completely (a source file
    // vanished or shrank, the disk is full, ...); the archive is then discarded.
    void close();

  private:
    struct Discard {
        void operator()(::zip* archive) const;
    };
    std::unique_ptr<::zip, Discard> archive_;
    std::string path_;
    int entries_ = 0;

    [[noreturn]] void fail(const std::string& what) const;
};

// Writes a ZIP of `folder` itself: every entry's name begins with the folder's own name, so
// extracting the archive gives back that one folder. Folders and regular files only; a symbolic
// link or special file inside fails the archive. Throws ZipError; nothing is left at `zipPath`
// after a failure.
void zipFolder(const std::string& folder, const std::string& zipPath);

} // namespace zb::archive
