#pragma once

// The name under the picture of a tile of the viewer's right-click menu, fitted to the tile: one
// line when it fits, else two lines broken between words, else set smaller until one of the two
// fits. A name is never broken inside a word (Japanese names included, which have no spaces).

#include <QFont>
#include <QStringList>

namespace zb {

struct MaterialTileLabel {
    QFont font;
    QStringList lines; // one or two, without the blanks at the break
};

// Fits `text` into lines `width` wide, starting from `font` and shrinking down to
// `smallestFactor` of its size. A name that fits no way even then is set at the smallest size,
// broken at its most even word break (or not at all when it has none).
MaterialTileLabel fitMaterialTileLabel(const QString& text, const QFont& font, double width,
                                       double smallestFactor = 0.7);

} // namespace zb
