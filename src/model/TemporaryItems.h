#pragma once

// Our hidden temporary items: a file or folder written under "<prefix><UUID><suffix>" beside its
// target and moved into place once complete, so that the target is never seen half written. A
// save, export or share that is killed leaves its item behind (a package copy or a movie can
// take gigabytes); the next operation that writes at the same place removes such leftovers as
// it starts. It removes only items of its own kinds and of this user, and only while no other
// operation, of this process or another, writes at that place: each holds the place's folder
// for as long as it runs (a shared lock on the folder), and the clean-up needs it alone.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zb {

// One kind of temporary item: "<prefix><UUID><suffix>" in `subfolder` of a place, with the UUID
// as we write it (36 upper-case characters).
struct TemporaryKind {
    std::string_view subfolder; // "" for the place's folder itself
    std::string_view prefix;
    std::string_view suffix;
    bool folder = false;
    // Also the archiver's own unfinished copy of such a file: "<name>.XXXXXX".
    bool archiverCopy = false;

    // A new, unused name of this kind in `folder`.
    std::filesystem::path newPath(const std::filesystem::path& folder) const;
    // Whether a file name is one of this kind.
    bool names(std::string_view fileName) const;
};

// Holds `folder` as a place where this operation writes temporary items, until it goes out of
// scope. When nothing else writes there, it first removes the leftovers of `leftovers`: regular
// files (or folders, with what they hold) of those kinds that belong to this user; links and
// anything else are left alone. A folder that cannot be held is written to without clean-up.
class TemporaryPlace {
  public:
    TemporaryPlace(const std::filesystem::path& folder, const std::vector<TemporaryKind>& leftovers);
    ~TemporaryPlace();
    TemporaryPlace(const TemporaryPlace&) = delete;
    TemporaryPlace& operator=(const TemporaryPlace&) = delete;

  private:
    int fd_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool registered_ = false;
};

// A temporary item that is removed, with whatever it holds, on every way out of its scope;
// after a successful move into place nothing is left at its path to remove.
class TemporaryItem {
  public:
    explicit TemporaryItem(std::filesystem::path path) : path_(std::move(path)) {}
    ~TemporaryItem();
    TemporaryItem(const TemporaryItem&) = delete;
    TemporaryItem& operator=(const TemporaryItem&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Makes a rename in `folder` durable; a failure here loses nothing that is not already on its way
// to the disk.
void syncFolder(const std::filesystem::path& folder);

} // namespace zb
