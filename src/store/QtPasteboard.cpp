/*
 * Moves typed bytes between the store and the desktop clipboard. Each call looks the clipboard up
 * afresh and turns the store's type into a MIME name, so reading, writing and the check for an
 * offered type agree on the format. Without a GUI application reads find nothing and writes report
 * failure.
 */
#include "store/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace zb {

namespace {

QString mimeType(std::string_view type) {
    return QStringLiteral("application/x-") +
           QString::fromUtf8(type.data(), static_cast<qsizetype>(type.size()));
}

// The cast gives null when there is no application object or only a non-GUI one, as in a
// command-line run, so callers must check.
QClipboard* clipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                        : nullptr;
}

} // namespace

bool QtPasteboard::offers(std::string_view type) const {
    const QClipboard* c = clipboard();
    const QMimeData* mime = c ? c->mimeData() : nullptr;
    return mime && mime->hasFormat(mimeType(type));
}

std::optional<std::string> QtPasteboard::data(std::string_view type) const {
    const QClipboard* c = clipboard();
    const QMimeData* mime = c ? c->mimeData() : nullptr;
    // An absent type gives nullopt, while a type present with no bytes gives an empty string.
    if (!mime || !mime->hasFormat(mimeType(type))) return std::nullopt;
    const QByteArray bytes = mime->data(mimeType(type));
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void QtPasteboard::clearContents() {
    if (QClipboard* c = clipboard()) c->clear();
}

bool QtPasteboard::setData(std::string bytes, std::string_view type) {
    QClipboard* c = clipboard();
    if (!c) return false;
    auto* mime = new QMimeData; // the clipboard takes ownership
    mime->setData(mimeType(type), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    c->setMimeData(mime);
    // The desktop may refuse the data (no clipboard service); what is offered afterwards says.
    return offers(type);
}

} // namespace zb
