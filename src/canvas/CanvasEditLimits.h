#pragma once

// Canvas edits append to lists of the document (protection areas, brush strokes, team-ring
// members, typed text). An edit that would take the document past its own limits is refused
// where it is made: a saved project must always load, and a save refused later would leave
// the user's work unsaveable.

#include "model/Model.h"

#include <string>
#include <string_view>

namespace zb {

class EditorStore;

// True when `edited` passes the document's validation, or when the project before the edit
// did not pass it either (the edit did not cause the failure).
bool documentAccepts(const Project& before, const Project& edited);
// The status line of a refused edit, in the display language.
std::string limitRefusedStatus();
// The first `count` user-perceived characters of a UTF-8 text (never cuts inside one).
std::string graphemePrefix(std::string_view text, std::int64_t count);

} // namespace zb
