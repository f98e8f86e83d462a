/*
 * Sorts dropped URLs and passes the local ones to the store. handleMediaDrop has splitDrop divide
 * them, reports the refused ones, places the images and then imports the rest.
 */
#include "editor/MediaDrop.h"

#include "model/Localization.h"
#include "store/EditorStore.h"

#include <QMimeDatabase>

namespace zb {

namespace {

// Matches by name alone, so the file is never opened.
bool isImage(const QString& path) {
    static const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    return type.isValid() && type.name().startsWith("image/");
}

} // namespace

// Each of the three lists keeps the drop order.
SplitDrop splitDrop(const QList<QUrl>& urls) {
    SplitDrop out;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) {
            out.refused.push_back(url);
            continue;
        }
        const QString local = url.toLocalFile();
        std::filesystem::path path(local.toStdString());
        (isImage(local) ? out.images : out.rest).push_back(std::move(path));
    }
    return out;
}

// Also returns true when every URL was refused, since the drop was still answered with an error.
bool handleMediaDrop(EditorStore& store, const QList<QUrl>& urls) {
    if (urls.isEmpty()) return false;
    SplitDrop drop = splitDrop(urls);
    if (!drop.refused.isEmpty()) {
        std::string text;
        // One refused URL per line, with the explanation after the last.
        for (const QUrl& url : drop.refused) {
            text += url.toDisplayString().toStdString();
            text += '\n';
        }
        text += L10n::choose("このコンピューター上のファイルだけを読み込めます。",
                             "Only files on this computer can be imported.");
        store.error = std::move(text);
        store.markChanged();
    }
    // Until still images can become clips, the import names them as files it cannot take.
    if (store.insertImageClips)
        store.insertImageClips(drop.images, store.project.segments.size());
    else
        drop.rest.insert(drop.rest.end(), drop.images.begin(), drop.images.end());
    // Skipped when empty, for instance after a drop of images alone.
    if (!drop.rest.empty()) store.importURLs(drop.rest);
    return true;
}

} // namespace zb
