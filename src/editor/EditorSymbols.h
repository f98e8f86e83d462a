#pragma once

// The pictograms of the editor's controls (transport, view commands, library buttons), drawn as
// vectors on a 24 × 24 grid so they stay sharp at every size and pixel ratio. Unknown names give
// an empty icon.

#include <QColor>
#include <QIcon>

#include <string_view>

namespace zb {

// Names: "backward.end", "forward.end", "play.fill", "pause.fill", "speaker.wave.2.fill",
// "speaker.slash.fill", "scissors", "trash", "pause.rectangle", "plus", "sportscourt", "eyedropper",
// "arrow.up.left.and.arrow.down.right", "arrow.down.right.and.arrow.up.left", "film.stack",
// "cursorarrow.click", "arrow.up.to.line", "arrow.up", "arrow.down", "arrow.down.to.line",
// "line.3.horizontal", "link", "square.3.layers.3d.top.filled", "hand.draw", "bookmark", "bookmark.fill",
// "bookmark.badge.plus", "slider.horizontal.3", "text.cursor". Disabled icons are drawn at 0.4
// of the ink's opacity.
QIcon editorSymbol(std::string_view name, const QColor& ink);
// Whether `name` is one of the names above.
bool hasEditorSymbol(std::string_view name);

} // namespace zb
