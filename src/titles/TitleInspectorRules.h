#pragma once

// What the title inspector shows and writes, apart from its widgets: the settings a selection
// shows, the style change, the duration shown, when the layer-order note appears and the list
// of installed typefaces. Main thread only, like the store they read.

#include "model/Model.h"
#include "titles/OpeningTitleStyle.h"

#include <functional>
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

// Whether a face belongs in the title font list, from the characters its character map holds
// (`draws`): a face that draws the Latin letters titles are written in, and in the Japanese window
// also one that draws the kana of a Japanese title. Symbol and dingbat faces draw neither and
// would show a title as symbols.
bool titleFaceListed(const std::function<bool(char32_t)>& draws, bool japaneseWindow);

// The PostScript names of the installed faces the title font list offers in the English or the
// Japanese window, sorted by plain byte comparison (upper case before lower case), without
// repeats. Asking fontconfig takes tens of milliseconds, too long for every redraw of the
// inspector, so the lists are read on first use and kept.
const std::vector<std::string>& titleFontPostScriptNames(bool japaneseWindow);

} // namespace zb
