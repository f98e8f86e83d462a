#pragma once

#include "model/Model.h"

namespace zb {

// The built-in demonstration project: a 21-second timeline over a generated 15-second medium
// without a file, with a two-step freeze story (a ring, then an arrow and two spaces added), so
// the editor can be tried without footage. Every call makes new ids; the material texts are in
// the display language of the moment. The result passes Project::validate.
Project demoProject();

} // namespace zb
