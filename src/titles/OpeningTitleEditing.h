#pragma once

// The store commands that put an opening title into the project: over a clip at a clip-local
// time, or as a black title clip of its own; the menu's add-title command, playing the selected
// title from its start, and the drawn text lines of a title for editing them in place.

#include "titles/OpeningTitleRenderer.h"
#include "titles/OpeningTitleStyle.h"
#include "titles/TitleDropTarget.h"

#include <vector>

namespace zb {

class EditorStore;

// The timeline may be edited and no analysis, asset processing or player detection runs.
bool canAddOpeningTitle(const EditorStore& store);

// Adds a title of `style` at the target as one undo step, selects it and says so in the status
// line. Refused silently for an unusable target; a title too close to the timeline's end is
// refused with a message.
void addOpeningTitle(EditorStore& store, OpeningTitleStyle style, const OpeningTitleDropTarget& target);
// Over the current clip at the playhead, or a black title clip before the current clip.
void addOpeningTitle(EditorStore& store, OpeningTitleStyle style, bool overlay);
// Edit ▸ Add Title: the last style used, over the current clip when it is selected on the
// timeline, else as a black title clip before or after it (by the playhead's half).
void addOpeningTitleShortcut(EditorStore& store);

// Plays the selected title from its start, keeping it selected.
void previewOpeningTitle(EditorStore& store);

// The text lines of a title as drawn at the playhead (canvas units); a title selected at its very
// start is measured where its text is fully in.
std::vector<OpeningTitleRenderer::TextRegion> titleTextRegions(const EditorStore& store, const Graphic& graphic);

// The new title graphic of a style (anchor, sample text in the display language, white text,
// the style's subtitle and accent); its timing is set by the caller.
Graphic newOpeningTitle(OpeningTitleStyle style);
// The generated medium behind a black title clip: no file, one black frame at 30 fps.
Media titleBackgroundMedium();

// Installs the title commands where the timeline and the viewer reach them.
void installOpeningTitles(EditorStore& store);

} // namespace zb
