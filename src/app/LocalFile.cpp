// Kept apart from the delegate: the launcher checks the first command-line item before the rest
// of the program is loaded.

#include "app/LocalFile.h"
#include "model/Localization.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

namespace zb {

namespace {

std::string refused(const QString& item) {
    const std::string shown = item.toStdString();
    return L10n::choose("このコンピュータ上のファイルだけを開けます: " + shown,
                        "Only files on this computer can be opened: " + shown);
}

} // namespace

std::variant<std::filesystem::path, std::string> localFileFromArgument(const QString& item,
                                                                       const QString& workingDirectory) {
    if (item.isEmpty() || item.contains(QChar(0))) return refused(item);
    // A scheme or protocol prefix: letters, digits, "+", "-", "." before a colon, at least two
    // characters (so nothing that looks like a drive letter passes as a protocol either way).
    static const QRegularExpression scheme("^([A-Za-z][A-Za-z0-9+.\\-]+):");
    const auto match = scheme.match(item);
    QString local;
    if (match.hasMatch()) {
        if (match.captured(1).compare("file", Qt::CaseInsensitive) != 0) return refused(item);
        const QUrl url(item);
        if (!url.isValid() || !url.isLocalFile() || !(url.host().isEmpty() || url.host() == "localhost"))
            return refused(item);
        local = url.path(QUrl::FullyDecoded);
        if (!QDir::isAbsolutePath(local)) return refused(item);
    } else {
        local = QDir::isAbsolutePath(item) ? item : QDir(workingDirectory).absoluteFilePath(item);
    }
    return std::filesystem::path(QDir::cleanPath(local).toStdString());
}

} // namespace zb
