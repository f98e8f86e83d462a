#pragma once

// The store side of the quick-edit bar: whether the bar may show and for what, the values its
// controls show and the writes they make. Every read and write is keyed by the target the bar was
// opened for, so a bar that outlived its selection, its playhead or its mode reads nothing and
// writes nothing. Writes go through `editGraphic`: a change is one undo step, an unchanged or
// invalid value none, and refusals are silent. Main thread only.

#include "model/Primitives.h"
#include "quickedit/CanvasQuickEditTarget.h"

#include <optional>

namespace zb {

class EditorStore;

// The target for the current selection; none while playing, during any exclusive mode or
// background work, or when the selected material is not on screen at the playhead.
std::optional<CanvasQuickEditTarget> canvasQuickEditTarget(const EditorStore& store);

// The colour the colour control shows; none when the material has no quick colour (the bar then
// offers opacity).
std::optional<RGB> quickEditColor(const EditorStore& store, const CanvasQuickEditTarget& target);
// Three finite components within 0…1 (sRGB).
void setQuickEditColor(EditorStore& store, const RGB& color, const CanvasQuickEditTarget& target);
// A finite value within 0…1 (a negative zero is refused).
void setQuickEditOpacity(EditorStore& store, double opacity, const CanvasQuickEditTarget& target);

// The connecting line of a team ring with at least two members.
std::optional<bool> quickEditLine(const EditorStore& store, const CanvasQuickEditTarget& target);
void setQuickEditLine(EditorStore& store, bool on, const CanvasQuickEditTarget& target);

// The text size factor of texts, names and opening titles.
std::optional<double> quickEditTextScale(const EditorStore& store, const CanvasQuickEditTarget& target);
// Within 0.25…3.0 inclusive.
void setQuickEditTextScale(EditorStore& store, double scale, const CanvasQuickEditTarget& target);

// The grass-picking shortcut shows for materials kept off players on a video clip.
bool canQuickPitchKey(const EditorStore& store);

// The width of the bar with its controls for a target (height is always 50): 310 with a text
// size or the grass shortcut, 264 with the line switch, 224 otherwise.
double quickEditBarWidth(const EditorStore& store, const CanvasQuickEditTarget& target);

} // namespace zb
