/*
 * Decides what may be sent and where, and builds what passes between the window and the page. The
 * configured host feeds both the page address and the check that later compares addresses against
 * it, so the two agree on spelling. A chosen file is judged by its status and extension before a
 * record about it is built and wrapped in a script. A timeline XML gets a folder named after the
 * token, which lives until its remover is called. The one piece of shared state is the language
 * flag, which has to be set before any text is asked for.
 */
#include "upload/UploadRules.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSettings>
#include <QTextBoundaryFinder>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

namespace zb::upload {

namespace {

bool englishTexts = false;

} // namespace

void setEnglish(bool english) {
    englishTexts = english;
}

QString wording(const char* japanese, const char* english) {
    // The flag is read on each call, so a later change of language leaves strings already handed
    // out as they were.
    return QString::fromUtf8(englishTexts ? english : japanese);
}

std::optional<QString> serviceHost() {
    // Lower case matters because QUrl reports hosts in lower case and trusted() compares them
    // exactly.
    const QString host =
        QSettings().value(QString::fromLatin1(serviceHostKey)).toString().trimmed().toLower();
    if (host.isEmpty()) return std::nullopt;
    return host;
}

QUrl uploadPage(const QString& host) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    url.setPath(QStringLiteral("/"));
    url.setFragment(QStringLiteral("app-upload"));
    return url;
}

bool trusted(const QUrl& url, const std::optional<QString>& host) {
    if (!host || !url.isValid()) return false;
    return url.scheme() == QLatin1String("https") && url.host() == *host &&
           (url.port() == -1 || url.port() == 443) && url.userName().isEmpty() && url.password().isEmpty();
}

std::variant<std::int64_t, FileRefusal> acceptFile(const QString& path) {
    struct stat info {};
    // stat follows symbolic links, so a link is judged by the type and size of its target.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return FileRefusal{QString::fromLocal8Bit(std::strerror(errno)), true};
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool movie = suffix == QLatin1String("mp4") || suffix == QLatin1String("mov") ||
                       suffix == QLatin1String("m4v") || suffix == QLatin1String("webm");
    const std::int64_t size = info.st_size;
    // A folder named "clip.mp4" fails the regular-file test, and a file of exactly 32,212,254,720
    // bytes still passes.
    if (!S_ISREG(info.st_mode) || size <= 0 || size > maximumFileSize || !movie)
        return FileRefusal{
            wording("30GB以下の映像ファイルを選択してください", "Choose a movie file of 30 GB or less")};
    return size;
}

QString firstCharacters(const QString& text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int n = 0; n < count; ++n) {
        const qsizetype next = finder.toNextBoundary();
        // A negative boundary means the text ran out before `count` clusters, so it is returned
        // whole. Cutting at cluster boundaries keeps an emoji or a letter with combining marks
        // from being split.
        if (next < 0) return text;
        end = next;
    }
    return text.left(end);
}

QJsonObject metadata(const QString& token, const QString& app, const QString& title, const QString& fileName,
                     std::int64_t size, bool hasXML) {
    return QJsonObject{
        {QStringLiteral("id"), token},
        {QStringLiteral("app"), app},
        {QStringLiteral("title"), firstCharacters(title, 180)},
        {QStringLiteral("name"), fileName},
        {QStringLiteral("size"), qint64(size)},
        {QStringLiteral("hasXML"), hasXML},
    };
}

QString transferScript(const QJsonObject& metadata) {
    const QString json = QString::fromUtf8(QJsonDocument(metadata).toJson(QJsonDocument::Compact));
    // The && makes the script do nothing while the page has not yet defined the function. JSON
    // escapes quotes in the title, so the record stays a single literal argument.
    return QStringLiteral("window.drevanquilReceiveTransfer && window.drevanquilReceiveTransfer(") + json +
           QStringLiteral(")");
}

std::optional<PageMessage> readPageMessage(const QVariant& body) {
    if (body.typeId() != QMetaType::QVariantMap) return std::nullopt;
    const QVariantMap message = body.toMap();
    const QVariant event = message.value(QStringLiteral("event"));
    if (event.typeId() != QMetaType::QString) return std::nullopt;
    if (event.toString() == QLatin1String("ready")) return PageMessage{PageMessage::Kind::ready};
    if (event.toString() != QLatin1String("state")) return std::nullopt;
    const QVariant pending = message.value(QStringLiteral("pending"));
    // A number 0 or the text "false" also counts as running, so a malformed message leads to a
    // question on closing rather than a silently dropped upload.
    return PageMessage{PageMessage::Kind::state,
                       pending.typeId() == QMetaType::Bool ? pending.toBool() : true};
}

QString writeTimelineXml(const QString& token, const QString& xml) {
    const QByteArray bytes = xml.toUtf8();
    // The limit applies to bytes, not characters: 700,000 kanji of three bytes each make 2,100,000
    // bytes and are refused.
    if (bytes.size() > maximumXmlBytes)
        throw std::runtime_error(
            wording("XMLは2MB以下にしてください", "The XML must be 2 MB or less").toStdString());
    const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("DREVANQUIL-") + token);
    if (!QDir().mkpath(QDir::tempPath())) throw std::runtime_error(std::strerror(errno));
    // Created owner-only from the start: no moment where others could look in.
    const QByteArray native = QFile::encodeName(folder);
    // mkdir fails on an existing folder, so a token cannot be used twice while its folder remains.
    // The umask can narrow mkdir's mode; chmod then sets exactly 0700.
    if (::mkdir(native.constData(), 0700) != 0 || ::chmod(native.constData(), 0700) != 0)
        throw std::runtime_error(std::strerror(errno));
    QSaveFile file(QDir(folder).filePath(QStringLiteral("FERNOWALDIC-timeline.xml")));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        const std::string reason = file.errorString().toStdString();
        // The caller gets no path when this throws, so the folder has to be removed here.
        QDir(folder).removeRecursively();
        throw std::runtime_error(reason);
    }
    return file.fileName();
}

void removeTimelineXml(const QString& xmlFile) {
    // Deletes the whole parent folder of the given path, so pass nothing but a path returned by
    // writeTimelineXml().
    QDir(QFileInfo(xmlFile).absolutePath()).removeRecursively();
}

} // namespace zb::upload
