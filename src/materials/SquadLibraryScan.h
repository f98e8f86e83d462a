#pragma once

// The library file as this program writes it (a compact array of players with their six keys),
// read without building a JSON tree: the portraits, nearly all of the file, are decoded from
// Base64 straight out of the file's text. Any other form goes to the general JSON reader.

#include "materials/SquadLibrary.h"

#include <optional>
#include <string_view>
#include <vector>

namespace zb::SquadLibrary {

// The players the text holds, exactly as the general JSON reader would decode them (the rules of
// the list are not checked here); nullopt for any text this reader does not take on: another
// JSON form (unknown, repeated or escaped keys, values of another type), malformed JSON, or a
// value the general reader refuses. The general reader then decides, and words the fault.
std::optional<std::vector<SquadPlayer>> scanLibrary(std::string_view text);

} // namespace zb::SquadLibrary
