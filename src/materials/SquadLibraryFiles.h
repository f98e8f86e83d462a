#pragma once

// The files of the player library: the library file in the user's data folder, player packs
// written by the cut-out tool, and portrait images. All of them come from outside the program.

#include "materials/SquadLibrary.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zb::SquadLibrary {

// Outside files are refused by their size before a byte is read.
inline constexpr std::uintmax_t maxLibraryBytes = 85'000'000;
inline constexpr std::uintmax_t maxPackBytes = 60'000'000;
inline constexpr std::uintmax_t maxImageBytes = 20'000'000;
inline constexpr int maxPlayersPerPack = 30;

// "ZEMBROLITE/PlayerLibrary.json" in the user's data folder.
std::filesystem::path libraryFile();

// The players of a library file; empty when there is no file. Throws ModelError for a file that
// is not a regular file, is too large or breaks a rule, json::DecodeError for malformed JSON.
std::vector<SquadPlayer> read(const std::filesystem::path& file);
std::vector<SquadPlayer> decodeLibrary(std::string_view text);

// The players of a player pack, their portraits normalised. Throws as `read` does, and
// RenderError for a portrait that does not decode.
std::vector<SquadPlayer> readPack(const std::filesystem::path& file);
std::vector<SquadPlayer> decodePack(std::string_view text);

// The bytes of a file, read once into memory that is not cleared first: the library file is
// tens of megabytes, and clearing them would cost about as much as reading them.
class FileBytes {
  public:
    FileBytes() = default;
    const char* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    std::string_view text() const { return {data_.get(), size_}; }
    const char* begin() const { return data_.get(); }
    const char* end() const { return data_.get() + size_; }

  private:
    friend FileBytes readRegularFile(const std::filesystem::path& file, std::uintmax_t limit);
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
};

// The bytes of a regular file of at most `limit` bytes; ModelError for anything else.
FileBytes readRegularFile(const std::filesystem::path& file, std::uintmax_t limit);

// Any image the decoders read (PNG, JPEG, HEIC, …) as an upright PNG of at most 512 pixels a
// side, never enlarged, from its first image. RenderError with "Choose a readable PNG or JPEG
// image." for bytes that are too many, do not decode or claim a picture too large to decode;
// ModelError when the PNG would pass 2,000,000 bytes.
Blob normalizedPNG(const Blob& bytes);

// `existing` with each incoming player replacing the one of the same id in place, or appended;
// throws ModelError when the result is not a valid list.
std::vector<SquadPlayer> merge(const std::vector<SquadPlayer>& existing,
                               const std::vector<SquadPlayer>& incoming);

// Writes the list atomically as a compact JSON array, creating the folder; nothing is written
// unless the list is valid.
void write(const std::vector<SquadPlayer>& players, const std::filesystem::path& file);

// The first `count` user-perceived characters of a text (all of it when shorter), fewer when
// they would take more than `maxBytes`.
std::string firstCharacters(std::string_view utf8, std::int64_t count, std::size_t maxBytes);

} // namespace zb::SquadLibrary
