#pragma once

// A material kind's name in a language of the caller's choosing, for messages built in both
// languages at once (a status line shown again after the language is switched).

#include "model/GraphicKind.h"

#include <string>

namespace zb {

std::string displayName(GraphicKind kind, bool english);

} // namespace zb
