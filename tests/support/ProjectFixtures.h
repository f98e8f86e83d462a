#pragma once

#include "model/Model.h"

#include <string>

namespace zb::test {

Graphic graphic(GraphicKind kind);
// A small project: two media, a video clip and a freeze clip with materials, markers on both.
Project sampleProject();
// The JSON text of a project, parsed back into a json value for editing in tests.
Json projectJson(const Project& project);
std::string textOf(const Json& json);

} // namespace zb::test
