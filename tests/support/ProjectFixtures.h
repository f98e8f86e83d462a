#pragma once

#include "model/Model.h"

#include <filesystem>
#include <string>

namespace zb::test {

Graphic graphic(GraphicKind kind);
// A small project: two media, a video clip and a freeze clip with materials, markers on both.
Project sampleProject();
// A freeze clip whose name materials carry `imageCount` portraits of random bytes, `totalBytes`
// in all: the heavy document that copies, checkpoints and undo snapshots are measured on.
Project projectWithImages(std::size_t totalBytes, int imageCount);
// The JSON text of a project, parsed back into a json value for editing in tests.
Json projectJson(const Project& project);
std::string textOf(const Json& json);
// Writes `projectText` (a JSON object) to `file` with `megabytes` MB of a list of zeros ("0,")
// under the key "padding", which no record reads, before the document's own keys.
void writePaddedProject(const std::filesystem::path& file, const std::string& projectText, int megabytes);

// What a padding list holds, item by item: shapes that cost the parse far more than their bytes.
enum class Padding { emptyObjects, smallObjects, shortStrings, emptyLists };
// `projectText` with a list of `items` items of one shape under the key "padding".
std::string paddedProjectText(const std::string& projectText, Padding shape, std::size_t items);
// A coach's project: one clip of a long match in which `rings` rings each follow a player
// through a track of `samples` samples, with the box the tracker found at every sample unless
// `bodyBoxes` is false.
std::string longTracksProjectText(int rings, int samples, bool bodyBoxes = true);

} // namespace zb::test
