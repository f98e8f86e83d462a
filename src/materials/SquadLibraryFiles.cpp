// The player library file and player packs. Both come from outside this program (a pack from
// another tool, the library file from disk that anything may have changed), so each is refused
// by its size before it is read, read only up to that size, and parsed with the depth limit of
// the document's JSON reader. Nothing in either decides a path: the only file ever written is
// the library file in the user's data folder.
#include "materials/SquadLibraryFiles.h"

#include "materials/SquadLibraryScan.h"
#include "model/InvalidAt.h"
#include "model/JsonCodec.h"
#include "model/Localization.h"

#include <QSaveFile>
#include <QStandardPaths>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace zb {

namespace {

class SquadFileHandle {
  public:
    explicit SquadFileHandle(int fd) : fd_(fd) {}
    ~SquadFileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    SquadFileHandle(const SquadFileHandle&) = delete;
    SquadFileHandle& operator=(const SquadFileHandle&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// The most bytes a valid list can take written compactly: every text escaped at six bytes a
// byte (a control character as \u00XX), the portraits in Base64, and each player's keys,
// quotes, braces and comma. Within the reader's limit, so that no list `write` accepts fails
// to load again.
constexpr std::uintmax_t kPlayerObjectBytes = 78; // {"id":"","name":"", … ,"imagePNG":""}, with "opponent"
constexpr std::uintmax_t kLargestValidLibraryBytes =
    2 +
    SquadLibrary::maxPlayers *
        (kPlayerObjectBytes + 36 +
         6 * (SquadLibrary::maxNameBytes + SquadLibrary::maxNumberBytes + SquadLibrary::maxTeamNameBytes)) +
    (SquadLibrary::maxTotalImageBytes + 2 * SquadLibrary::maxPlayers) / 3 * 4;
static_assert(kLargestValidLibraryBytes <= SquadLibrary::maxLibraryBytes,
              "every player list that validates must fit the library file's read limit");

RefusedBecause tooLarge(std::uintmax_t limit) {
    const std::string megabytes = std::to_string(limit / 1'000'000);
    return RefusedBecause(L10n::choose("ファイルが大きすぎます（" + megabytes + " MB まで）。",
                                       "The file is too large (" + megabytes + " MB at most)."));
}

[[noreturn]] void failOpening(const std::filesystem::path& file, int error) {
    throw std::filesystem::filesystem_error("cannot read player file", file,
                                            std::error_code(error, std::generic_category()));
}

} // namespace

std::filesystem::path SquadLibrary::libraryFile() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return std::filesystem::path(folder.toStdString()) / "ZEMBROLITE" / "PlayerLibrary.json";
}

SquadLibrary::FileBytes SquadLibrary::readRegularFile(const std::filesystem::path& file,
                                                      std::uintmax_t limit) {
    // Non-blocking, so that a FIFO in place of a file cannot hang the editor in open().
    const SquadFileHandle in(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.get() < 0) failOpening(file, errno);
    struct stat info {};
    if (::fstat(in.get(), &info) != 0) failOpening(file, errno);
    if (!S_ISREG(info.st_mode)) throw RefusedBecause(L10n::text("通常のファイルではありません。"));
    if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > limit) throw tooLarge(limit);

    // One byte more than the file holds, so that its end is seen without growing the buffer.
    std::size_t capacity = static_cast<std::size_t>(info.st_size) + 1;
    FileBytes bytes;
    bytes.data_.reset(new char[capacity]);
    std::size_t& have = bytes.size_;
    for (;;) {
        // A file that grows while it is read is refused rather than read past the limit.
        if (have == capacity) {
            if (capacity >= limit + 1) throw tooLarge(limit);
            const auto grown =
                static_cast<std::size_t>(std::min<std::uintmax_t>(limit + 1, capacity + 65536));
            std::unique_ptr<char[]> larger(new char[grown]);
            std::memcpy(larger.get(), bytes.data_.get(), have);
            bytes.data_ = std::move(larger);
            capacity = grown;
        }
        const ssize_t got = ::read(in.get(), bytes.data_.get() + have, capacity - have);
        if (got < 0) {
            if (errno == EINTR) continue;
            failOpening(file, errno);
        }
        if (got == 0) break;
        have += static_cast<std::size_t>(got);
    }
    if (have > limit) throw tooLarge(limit);
    return bytes;
}

std::vector<SquadPlayer> SquadLibrary::decodeLibrary(std::string_view text) {
    auto players = scanLibrary(text);
    if (!players) {
        players.emplace();
        json::decodeValue(json::parse(text), *players);
    }
    validate(*players);
    return std::move(*players);
}

std::vector<SquadPlayer> SquadLibrary::read(const std::filesystem::path& file) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(file, error);
    if (status.type() == std::filesystem::file_type::not_found) return {};
    return decodeLibrary(readRegularFile(file, maxLibraryBytes).text());
}

std::vector<SquadPlayer> SquadLibrary::decodePack(std::string_view text) {
    const Json pack = json::parse(text);
    if (!pack.is_object()) json::wrongType(pack, "object");
    const json::Reader reader(pack, "SquadPack");
    std::string format;
    std::int64_t version = 0;
    std::string title;
    std::vector<SquadPlayer> players;
    reader.required("format", format);
    reader.required("version", version);
    reader.required("title", title);
    reader.required("players", players);
    if (format != "zembrolite-squad")
        throw RefusedBecause(L10n::text("QUILLEXの選手ファイルではないか、読めない版です。"));
    if (version != 1)
        throw RefusedBecause("version: " + std::to_string(version) +
                             L10n::choose("（読める選手ファイルの版は 1 です）",
                                          " (this program reads player files of version 1)"));
    static_assert(maxPlayersPerPack == 30, "the message states the limit");
    if (players.empty() || players.size() > static_cast<std::size_t>(maxPlayersPerPack))
        throw RefusedBecause(L10n::text("選手は1〜30人にしてください。"));
    try {
        validate(players);
    } catch (const InvalidAt& e) {
        throw InvalidAt("players" + e.where());
    }
    for (std::size_t i = 0; i < players.size(); ++i) {
        try {
            players[i].imagePNG = normalizedPNG(players[i].imagePNG);
        } catch (const std::exception&) {
            throw RefusedBecause(L10n::text("選手の画像を読み込めません：") + "players[" + std::to_string(i) +
                                 "].imagePNG");
        }
    }
    return players;
}

std::vector<SquadPlayer> SquadLibrary::readPack(const std::filesystem::path& file) {
    return decodePack(readRegularFile(file, maxPackBytes).text());
}

void SquadLibrary::write(const std::vector<SquadPlayer>& players, const std::filesystem::path& file) {
    validate(players);
    std::filesystem::create_directories(file.parent_path());
    const std::string text = json::dumpCompact(json::encodeValue(players));
    // Never written larger than it is read back: such a file would refuse every later import.
    if (text.size() > maxLibraryBytes) throw ModelError();
    QSaveFile out(QString::fromStdString(file.string()));
    if (!out.open(QIODevice::WriteOnly)) failOpening(file, EACCES);
    if (out.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !out.commit())
        failOpening(file, EIO);
}

} // namespace zb
