#pragma once

// What the title inspector shows and writes, apart from its widgets: the settings a selection
// shows, the style change, the duration shown, when the layer-order note appears and the list
// of installed typefaces. Main thread only, like the store they read.

#include "model/Model.h"
#include "titles/OpeningTitleStyle.h"

#include <optional>
#include <string>
#include <vector>

namespace zb {

class EditorStore;

// The selected graphic's title settings, or the defaults when it has none (every edit then
// starts from the defaults, so the first edit stores them complete).
OpeningTitleSettings shownTitleSettings(const std::optional<Graphic>& graphic);

// A new style on a title: one that still sits exactly at its old style's default position moves
// to the new style's default position (a title the user placed stays), and the accent becomes the
// new style's own; texts, sizes, font, colours and timing stay.
void changeTitleStyle(Graphic& graphic, OpeningTitleStyle style);

// A black title clip's own title lasts as long as the clip is held, so that is the length shown;
// any other title shows its settings' duration.
double shownTitleDuration(const EditorStore& store);

// The selected title starts in another clip than the one selected on the timeline, where its
// layer order cannot be changed.
bool showsTitleLayerNote(const EditorStore& store);

// The PostScript names of the installed fonts, sorted by plain byte comparison (upper case
// before lower case), without repeats. Asking fontconfig takes tens of milliseconds, too long for
// every redraw of the inspector, so the list is read on first use and kept.
const std::vector<std::string>& installedFontPostScriptNames();

} // namespace zb
