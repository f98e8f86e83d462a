#include "export/OrganizerHandoffFiles.h"

#include "model/InvalidAt.h"
#include "model/JsonCodec.h"
#include "model/Localization.h"
#include "model/Primitives.h"
#include "model/ResolvedPath.h"

#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace zb {

namespace {

namespace fs = std::filesystem;

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

[[noreturn]] void throwErrno(int error, const fs::path& file) {
    throw std::system_error(error, std::generic_category(), file.string());
}

// The bytes of a request file, never more than `limit` + 1 of them. Opening does not wait on a
// FIFO, and anything but a regular file is refused before a byte is read.
std::string readBounded(const fs::path& file, std::size_t limit) {
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) throwErrno(errno, file);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) throwErrno(errno, file);
    if (!S_ISREG(info.st_mode))
        throw RefusedBecause(L10n::text("依頼ファイルが通常のファイルではありません。"));
    if (info.st_size < 0 || std::uint64_t(info.st_size) >= limit) throw OrganizerHandoff::tooLarge();
    // The file may grow after the look at its size; the read stops one byte past the limit so
    // the decoder's own size check still refuses it.
    std::string bytes(limit + 1, '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            throwErrno(errno, file);
        }
        if (n == 0) break;
        filled += std::size_t(n);
    }
    bytes.resize(filled);
    return bytes;
}

} // namespace

namespace OrganizerHandoffFiles {

fs::path root() {
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    const fs::path folder = folders.isEmpty() ? fs::path() : fs::path(folders.first().toStdString());
    return folder / "BRONTAVELIX" / "Handoff";
}

fs::path directory(const OrganizerHandoff& request, const fs::path& root) {
    return root / request.id.toString();
}

OrganizerHandoff read(const fs::path& file, const fs::path& root) {
    OrganizerHandoff request = OrganizerHandoff::decode(readBounded(file, OrganizerHandoff::maxRequestBytes));
    // Only the request in the folder of its own id counts: a copy elsewhere, or a request placed
    // in another request's folder, would send the edited clips to the wrong place.
    const fs::path expected = directory(request, root) / requestFileName;
    if (resolvedPath(file) != resolvedPath(expected))
        throw RefusedBecause(L10n::text("依頼ファイルが自分のIDのフォルダーにありません。"));
    return request;
}

} // namespace OrganizerHandoffFiles

std::string OrganizerReturnSummary::toJsonText() const {
    Json list = Json::array();
    for (const auto& entry : items)
        list.push_back(Json{{"resultID", entry.resultID.toString()},
                            {"itemID", entry.itemID},
                            {"rowID", entry.rowID},
                            {"duration", entry.duration}});
    const Json summary{
        {"version", 2}, {"id", requestID.toString()}, {"batch", batch.toString()}, {"items", list}};
    return json::dumpCompact(summary);
}

} // namespace zb
