#pragma once

// The upload window's rules that need no browser: which addresses are the sharing service's,
// the metadata record handed to its page, which files may be sent, and the private folder that
// holds a timeline XML while a window is open.

#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <variant>

namespace zb::upload {

// The module does not link the program's text table: the program hands its display language
// over with each request, and the module's texts are chosen by it. Main thread only.
void setEnglish(bool english);
// The English text when the handed-over display language is English, else the Japanese one.
QString wording(const char* japanese, const char* english);

// The preference naming the sharing service's host; without it no page is loaded.
inline constexpr char serviceHostKey[] = "uploadServiceHost";
// The configured host, lower-cased and trimmed; none when unset or empty.
std::optional<QString> serviceHost();
// "https://<host>/#app-upload".
QUrl uploadPage(const QString& host);

// Only https on the default port of the service's host, without user or password.
bool trusted(const QUrl& url, const std::optional<QString>& host);

// The largest file the service takes: 30 GiB.
inline constexpr std::int64_t maximumFileSize = 32'212'254'720;
// Why a file cannot be sent: the file's status could not be read (the system's words), or it is
// not an acceptable movie ("30GB以下の映像ファイルを選択してください" / "Choose a movie file of
// 30 GB or less").
struct FileRefusal {
    QString message;
    bool unreadable = false;
};
// The file's size when it is a regular, non-empty movie file of at most 30 GiB with the
// extension mp4, mov, m4v or webm (any case).
std::variant<std::int64_t, FileRefusal> acceptFile(const QString& path);

// The first `count` characters (grapheme clusters) of a text.
QString firstCharacters(const QString& text, int count);
// The record the page receives: id (the token), app, title (its first 180 characters), name,
// size and hasXML.
QJsonObject metadata(const QString& token, const QString& app, const QString& title, const QString& fileName,
                     std::int64_t size, bool hasXML);
// The script that hands the record to the page.
QString transferScript(const QJsonObject& metadata);

// What the page said over the bridge: it is ready for the record, or whether an upload runs.
struct PageMessage {
    enum class Kind { ready, state } kind = Kind::ready;
    bool pending = false; // for state: a missing or non-Boolean "pending" counts as running
};
// None for a body that is not an object or names another event.
std::optional<PageMessage> readPageMessage(const QVariant& body);

// The largest timeline XML the page takes, in UTF-8 bytes.
inline constexpr std::int64_t maximumXmlBytes = 2'097'152;
// "DREVANQUIL-<token>" in the temporary folder, owner-only (0700), holding
// "FERNOWALDIC-timeline.xml". Returns the XML file or throws std::runtime_error with the reason
// (in the display language when the XML is too large).
QString writeTimelineXml(const QString& token, const QString& xml);
// Removes the folder of a file written by writeTimelineXml; errors are ignored.
void removeTimelineXml(const QString& xmlFile);

} // namespace zb::upload
