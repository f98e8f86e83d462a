/*
 * Frames one item as a fixed header, a length and UTF-8 text, and parses it back. encode() writes
 * the form; decode() and needsMore() both rely on declaredLength() to check the header, the first
 * to accept a finished message and the second to decide whether to keep reading.
 */
#include "platform/ipc/InstanceMessage.h"

#include <QStringDecoder>

namespace zb::ipc {

namespace {

// Header, then the UTF-8 length as 8 hexadecimal digits and a newline, then the item.
constexpr char magic[] = "ZEMBROLITE-OPEN/1\n";
// Leaves out the literal's terminating NUL, which is not sent.
constexpr qsizetype magicSize = sizeof(magic) - 1;
constexpr qsizetype lengthSize = 9;

std::optional<qsizetype> declaredLength(const QByteArray& bytes) {
    if (bytes.size() < magicSize + lengthSize || !bytes.startsWith(magic)) return std::nullopt;
    const QByteArray digits = bytes.mid(magicSize, 8);
    if (bytes.at(magicSize + 8) != '\n') return std::nullopt;
    // toLongLong() alone would also take forms encode() never writes, such as a sign or capital
    // digits.
    for (const char c : digits)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    bool ok = false;
    const qsizetype length = digits.toLongLong(&ok, 16);
    if (!ok || length > maxInstanceMessage) return std::nullopt;
    return length;
}

} // namespace

QByteArray encode(const InstanceMessage& message) {
    const QByteArray item = message.item.toUtf8();
    QByteArray out(magic, magicSize);
    // An item of 6 bytes gives 00000006.
    out += QByteArray::number(item.size(), 16).rightJustified(8, '0');
    out += '\n';
    out += item;
    return out;
}

std::optional<InstanceMessage> decode(const QByteArray& bytes) {
    const auto length = declaredLength(bytes);
    // Trailing bytes are refused as well as missing ones.
    if (!length || bytes.size() != magicSize + lengthSize + *length) return std::nullopt;
    const QByteArray item = bytes.mid(magicSize + lengthSize);
    if (item.contains('\0')) return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(item);
    if (utf8.hasError()) return std::nullopt;
    return InstanceMessage{std::move(text)};
}

bool needsMore(const QByteArray& bytes) {
    const qsizetype header = magicSize + lengthSize;
    // Too short to hold a length, so only the header is compared as far as it has arrived; empty
    // input counts as a possible start.
    if (bytes.size() < header) return QByteArray(magic, magicSize).startsWith(bytes.left(magicSize));
    const auto length = declaredLength(bytes);
    return length && bytes.size() < header + *length;
}

} // namespace zb::ipc
