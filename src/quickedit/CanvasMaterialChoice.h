#pragma once

// What the viewer's right-click material menu offers and what choosing a kind does: the kind
// starts at the right-clicked point. On a freeze frame the kind's tool is armed and the point
// clicked; on a video clip a text becomes a timeline text, a scoreboard is added there and the
// tracking kinds start tracking the player under the point.

#include "model/GraphicKind.h"
#include "model/Primitives.h"
#include "model/Uuid.h"

#include <vector>

namespace zb {

class EditorStore;

// The tiles in order: 14 on a video clip, 21 on a freeze frame.
const std::vector<GraphicKind>& canvasMaterialMenuKinds(bool video);

// Whether choosing the kind can do something now: tracking kinds wait for the trackers and a text
// on a video clip for timeline texts.
bool canvasMaterialMenuOffers(const EditorStore& store, GraphicKind kind, bool video);

// Starts `kind` at `point` (normalised) when clip `clipID` is still the one displayed. `manual`:
// Ctrl was held at the right click (manual tracking).
void chooseCanvasMaterial(EditorStore& store, const Uuid& clipID, GraphicKind kind, Point point, bool manual);

} // namespace zb
