// Opening the player window reads the whole library file, up to 85 MB of JSON that is almost all
// Base64 portraits. A general JSON parser copies every portrait's text byte by byte into a tree
// before it is decoded; this reader finds each string's end with memchr and decodes the portrait
// from the file's own text. It only ever accepts what the general reader would read to the same
// players: everything it is unsure of (escapes, non-ASCII text, unknown keys, any fault) it
// leaves to that reader.
#include "materials/SquadLibraryScan.h"

#include "model/JsonCodec.h"

#include <array>
#include <cstring>

namespace zb::SquadLibrary {

namespace {

class Scanner {
  public:
    explicit Scanner(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    void skipSpace() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }
    bool take(char c) {
        skipSpace();
        if (p_ == end_ || *p_ != c) return false;
        ++p_;
        return true;
    }
    bool atEnd() {
        skipSpace();
        return p_ == end_;
    }

    // The raw text between a string's quotes, up to the first quote (an escaped quote ends it
    // early, which the callers' checks then refuse); nullopt when no string starts here.
    std::optional<std::string_view> rawString() {
        if (!take('"')) return std::nullopt;
        const auto* close = static_cast<const char*>(std::memchr(p_, '"', std::size_t(end_ - p_)));
        if (!close) return std::nullopt;
        const std::string_view raw(p_, std::size_t(close - p_));
        p_ = close + 1;
        return raw;
    }

  private:
    const char* p_;
    const char* const end_;
};

// A string's value. Printable ASCII reads as itself; other text without a backslash (names in
// Japanese) is read by the general parser, which checks its UTF-8 and control characters. A
// backslash may escape a quote and so hide the string's real end: such text is refused.
std::optional<std::string> stringValue(std::string_view raw) {
    bool plain = true;
    for (const char c : raw) {
        if (c == '\\') return std::nullopt;
        if (c < 0x20 || c > 0x7E) plain = false;
    }
    if (plain) return std::string(raw);
    try {
        const Json value = Json::parse(std::string_view(raw.data() - 1, raw.size() + 2));
        return value.get<std::string>();
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

enum Key { id, imagePNG, name, number, side, teamName, keyCount };
constexpr std::array<std::string_view, keyCount> kKeys{"id",     "imagePNG", "name",
                                                       "number", "side",     "teamName"};

std::optional<SquadPlayer> scanPlayer(Scanner& in) {
    if (!in.take('{')) return std::nullopt;
    SquadPlayer player;
    std::array<bool, keyCount> seen{};
    do {
        const auto key = in.rawString();
        if (!key || !in.take(':')) return std::nullopt;
        int k = 0;
        while (k < keyCount && kKeys[k] != *key)
            ++k;
        if (k == keyCount || seen[k]) return std::nullopt;
        seen[k] = true;
        const auto value = in.rawString();
        if (!value) return std::nullopt;
        if (k == imagePNG) {
            // A string the decoder takes holds only Base64 digits and padding, which read as
            // themselves in JSON.
            auto bytes = json::base64Decode(*value);
            if (!bytes) return std::nullopt;
            player.imagePNG = Blob(std::move(*bytes));
            continue;
        }
        auto string = stringValue(*value);
        if (!string) return std::nullopt;
        if (k == id) {
            const auto parsed = Uuid::fromString(*string);
            if (!parsed) return std::nullopt;
            player.id = *parsed;
        } else if (k == side) {
            const auto parsed = enumFromRaw<SquadSide>(*string);
            if (!parsed) return std::nullopt;
            player.side = *parsed;
        } else {
            (k == name ? player.name : k == number ? player.number : player.teamName) = std::move(*string);
        }
    } while (in.take(','));
    if (!in.take('}')) return std::nullopt;
    for (const bool s : seen)
        if (!s) return std::nullopt;
    return player;
}

} // namespace

std::optional<std::vector<SquadPlayer>> scanLibrary(std::string_view text) {
    Scanner in(text);
    if (!in.take('[')) return std::nullopt;
    std::vector<SquadPlayer> players;
    if (!in.take(']')) {
        do {
            auto player = scanPlayer(in);
            if (!player) return std::nullopt;
            players.push_back(std::move(*player));
        } while (in.take(','));
        if (!in.take(']')) return std::nullopt;
    }
    if (!in.atEnd()) return std::nullopt;
    return players;
}

} // namespace zb::SquadLibrary
