#include "model/TemporaryItems.h"

#include "model/Uuid.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zb {

namespace fs = std::filesystem;

namespace {

// The places written in this process, by folder identity, and how many operations write in
// each. Besides the folder lock, so that a file system whose locks do not tell one open folder
// from another in the same process still never loses an item in use here.
std::mutex placesLock;
std::map<std::pair<dev_t, ino_t>, int>& activePlaces() {
    static std::map<std::pair<dev_t, ino_t>, int> places;
    return places;
}

bool upperHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// 8-4-4-4-12 upper-case hexadecimal digits: the form Uuid::toString writes.
bool writtenUuid(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != '-' : !upperHex(text[i])) return false;
    }
    return true;
}

// mkstemp's six letters and digits.
bool archiverTail(std::string_view text) {
    return text.size() == 7 && text[0] == '.' && std::all_of(text.begin() + 1, text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
           });
}

using Entries = std::unique_ptr<DIR, int (*)(DIR*)>;

// The folder `name` in `parent`, open for listing (a link is not followed); none when it is no
// folder.
Entries openEntries(int parent, const char* name) {
    const int at = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (at < 0) return {nullptr, &::closedir};
    Entries entries(::fdopendir(at), &::closedir);
    if (!entries) ::close(at);
    return entries;
}

// Removes a folder and what it holds, working from open folders rather than paths, so that a
// link inside (or put there meanwhile) is removed as a link and never followed.
void removeTree(int parent, const char* name) {
    if (const Entries entries = openEntries(parent, name)) {
        const int at = ::dirfd(entries.get());
        std::vector<std::string> children;
        while (const dirent* entry = ::readdir(entries.get())) {
            const std::string_view child = entry->d_name;
            if (child != "." && child != "..") children.emplace_back(child);
        }
        for (const std::string& child : children) {
            struct stat info {};
            if (::fstatat(at, child.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISDIR(info.st_mode))
                removeTree(at, child.c_str());
            else
                (void)::unlinkat(at, child.c_str(), 0);
        }
    }
    (void)::unlinkat(parent, name, AT_REMOVEDIR);
}

// Removes the items of one kind below the held folder `place`: only what shows as the kind's
// type without following links, and belongs to this user.
void removeLeftovers(int place, const TemporaryKind& kind) {
    const std::string subfolder = kind.subfolder.empty() ? "." : std::string(kind.subfolder);
    const Entries entries = openEntries(place, subfolder.c_str());
    if (!entries) return;
    const int at = ::dirfd(entries.get());
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(entries.get()))
        if (kind.names(entry->d_name)) names.emplace_back(entry->d_name);
    for (const std::string& name : names) {
        struct stat info {};
        if (::fstatat(at, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_uid != ::geteuid())
            continue;
        if (kind.folder && S_ISDIR(info.st_mode))
            removeTree(at, name.c_str());
        else if (!kind.folder && S_ISREG(info.st_mode))
            (void)::unlinkat(at, name.c_str(), 0);
    }
}

} // namespace

fs::path TemporaryKind::newPath(const fs::path& folder) const {
    return folder / (std::string(prefix) + Uuid::random().toString() + std::string(suffix));
}

bool TemporaryKind::names(std::string_view fileName) const {
    if (!fileName.starts_with(prefix)) return false;
    std::string_view rest = fileName.substr(prefix.size());
    if (rest.size() < 36 || !writtenUuid(rest.substr(0, 36))) return false;
    rest.remove_prefix(36);
    if (!rest.starts_with(suffix)) return false;
    rest.remove_prefix(suffix.size());
    return rest.empty() || (archiverCopy && archiverTail(rest));
}

TemporaryPlace::TemporaryPlace(const fs::path& folder, const std::vector<TemporaryKind>& leftovers)
    : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    const auto key = std::pair(device_, inode_);
    // Alone at the place: no other holder, here or in another process.
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        bool alone = false;
        {
            const std::lock_guard guard(placesLock);
            alone = !activePlaces().contains(key);
        }
        if (alone)
            for (const TemporaryKind& kind : leftovers)
                removeLeftovers(fd_, kind);
    }
    {
        const std::lock_guard guard(placesLock);
        ++activePlaces()[key];
        registered_ = true;
    }
    // Shared from here on; waits only while another operation removes its leftovers. Without a
    // lock (a file system that has none) the work goes on all the same.
    while (::flock(fd_, LOCK_SH) != 0 && errno == EINTR) {
    }
}

TemporaryPlace::~TemporaryPlace() {
    if (registered_) {
        const std::lock_guard guard(placesLock);
        auto& places = activePlaces();
        const auto it = places.find(std::pair(device_, inode_));
        if (it != places.end() && --it->second == 0) places.erase(it);
    }
    if (fd_ >= 0) ::close(fd_); // releases the lock
}

TemporaryItem::~TemporaryItem() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

} // namespace zb
