#pragma once

// The players of the user's player library, as the library file, player packs and the project
// (its `squadPlayers`) all store them, and the limits every stored player list keeps.

#include "model/Blob.h"
#include "model/Primitives.h"
#include "model/Uuid.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zb {

enum class SquadSide { home, opponent };

template <> struct EnumStrings<SquadSide> {
    static constexpr std::array<std::pair<SquadSide, std::string_view>, 2> table{{
        {SquadSide::home, "home"},
        {SquadSide::opponent, "opponent"},
    }};
};

// "自チーム" / "My team", "対戦相手" / "Opponent", in the display language.
std::string title(SquadSide side);

struct SquadPlayer {
    Uuid id; // identity in every list and merge
    std::string name;
    std::string number;   // the shirt number as typed ("10", "7A"); may be empty
    std::string teamName; // may be empty
    SquadSide side = SquadSide::home;
    Blob imagePNG; // the portrait
    bool operator==(const SquadPlayer&) const = default;
};
void toJson(Json& out, const SquadPlayer& v);
void fromJson(const Json& in, SquadPlayer& v);

namespace SquadLibrary {

// What one player's texts may hold, in user-perceived characters and in bytes. One character
// can carry any number of combining marks, so characters alone bound nothing: the bytes keep
// every valid list within what the library file's reader accepts. Ten bytes a character is
// well above any real name (a Japanese name takes three, a flag or family emoji under thirty).
inline constexpr std::int64_t maxNameCharacters = 100;
inline constexpr std::size_t maxNameBytes = 1000;
inline constexpr std::int64_t maxNumberCharacters = 16;
inline constexpr std::size_t maxNumberBytes = 160;
inline constexpr std::int64_t maxTeamNameCharacters = 100;
inline constexpr std::size_t maxTeamNameBytes = 1000;

inline constexpr std::size_t maxPlayers = 200;
inline constexpr std::uint64_t maxTotalImageBytes = 60'000'000;

// Throws ModelError at the first broken rule: at most 200 players with distinct ids and at most
// 60,000,000 image bytes together; each with a name that is not blank and has at most 100
// characters, a number of at most 16 and a team name of at most 100 characters (each also
// within its byte limit above), and a PNG portrait of 1 … 2,000,000 bytes whose header gives
// 1 … 1024 pixels a side.
void validate(const std::vector<SquadPlayer>& players);

} // namespace SquadLibrary

} // namespace zb
