#pragma once

// Files dropped on the workspace: still images become black title clips carrying the image
// (in drop order, each after the last clip), everything else is imported at the end of the
// timeline. Only local files are taken; any other URL is refused with a message, while the
// local files of the same drop still go in.

#include <QList>
#include <QUrl>

#include <filesystem>
#include <vector>

namespace zb {

class EditorStore;

struct SplitDrop {
    std::vector<std::filesystem::path> images;
    std::vector<std::filesystem::path> rest;
    QList<QUrl> refused; // not local files
};

// Images are told by their name's extension; a name without one is not an image.
SplitDrop splitDrop(const QList<QUrl>& urls);

// Hands a drop to the store; false when the drop holds nothing at all.
bool handleMediaDrop(EditorStore& store, const QList<QUrl>& urls);

} // namespace zb
