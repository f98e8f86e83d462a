// What the upload page sends over its bridge (a JSON body), and a title from outside going into
// the record handed back to the page.
#include "upload/UploadRules.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QJsonDocument body = QJsonDocument::fromJson(bytes);
    (void)zb::upload::readPageMessage(body.toVariant());

    // Any title, cut to its first 180 characters, still makes a record that reads back whole.
    const QString title = QString::fromUtf8(bytes);
    const QJsonObject record = zb::upload::metadata("t", "ZEMBROLITE", title, "a.mp4", 1, false);
    const QString cut = record.value(QStringLiteral("title")).toString();
    if (!title.startsWith(cut)) __builtin_trap();
    const QString script = zb::upload::transferScript(record);
    const QString json = script.mid(script.indexOf(QLatin1Char('(')) + 1).chopped(1);
    if (QJsonDocument::fromJson(json.toUtf8()).object() != record) __builtin_trap();
    return 0;
}
