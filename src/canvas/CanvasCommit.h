#pragma once

// Turning the armed tool and its collected points into a new material, typed canvas text, and
// removing the selected material or clip. Each change is one undo step.

#include "model/Graphic.h"

#include <string>

namespace zb {

class EditorStore;
struct Graphic;

// Builds the material of the armed tool from the pending points on the selected clip.
void commitGraphic(EditorStore& store);
// Stores text typed on the canvas into a text material or a title (its subtitle when asked).
void commitCanvasText(EditorStore& store, const std::string& text, const Uuid& segmentID,
                      const Uuid& graphicID, bool subtitle);
void deleteGraphic(EditorStore& store);
void removeSegment(EditorStore& store);

// The starting look of a new material of `kind` before a preset is laid over it: fresh id, the
// given points, the default text, size 1 and the kind's own starting fields.
Graphic newCanvasGraphic(const EditorStore& store, GraphicKind kind, std::vector<Point> points);
// Fills a new name material from the pending name style and player of the player library.
void configureNewName(EditorStore& store, Graphic& graphic);
// The material as the canvas services' preset step makes it (the next-ring look and an armed
// preset laid over it); unchanged when no such step is installed.
Graphic withPendingPreset(EditorStore& store, const Graphic& graphic);

} // namespace zb
