#pragma once

// The store commands of image materials and of the overlays moved like them (timeline text):
// the overlay's own clock at the playhead, editing its transform there, and adding an image file
// as an overlay over a clip or as a black title clip.

#include "model/Model.h"
#include "titles/TitleDropTarget.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace zb {

class EditorStore;

// Seconds on the graphic's title clock at the playhead, never below 0; 0 for a graphic in no
// clip.
double imageTime(const EditorStore& store, const Graphic& g);

// Moves, scales or turns the selected overlay at the playhead through `imageTransformEdited`;
// what is not given (or not finite) keeps the value shown there. One undo step when it changes
// anything; nothing without a selected overlay.
void editImageTransform(EditorStore& store, std::optional<Point> position, std::optional<double> scale,
                        std::optional<double> rotation);

// Loads the image files of one drop in the background (counted in `imageLoads` meanwhile), then
// adds each as an overlay title at the target, selected, as one undo step each, and refreshes
// the preview with it. Images go in the order they were dropped; those of one drop follow one
// another from the target: over the same clip at the same time, or each before the clip the
// drop landed in front of. Nothing is added when the document was replaced or the target clip
// removed while it loaded. An unsuitable file only sets the status line; a target the title
// command refuses adds nothing.
void addImages(EditorStore& store, const std::vector<std::filesystem::path>& files,
               const OpeningTitleDropTarget& target);

// Installs the image drops of the window and the timeline.
void installImageMaterials(EditorStore& store);

} // namespace zb
