#pragma once

// The message a second start of the program sends to the running one over its local socket:
// the item to open (possibly none). The bytes come from another process, so decoding accepts
// only the exact form written by encode().

#include <QByteArray>
#include <QString>

#include <optional>

namespace zb::ipc {

// Largest message accepted; a path longer than this is not one the running program can open.
inline constexpr qsizetype maxInstanceMessage = 64 * 1024;

struct InstanceMessage {
    QString item; // empty: no file, only bring the window forward
};

QByteArray encode(const InstanceMessage& message);
// The message, or none for anything that is not exactly a message of this form: wrong header,
// wrong length, invalid UTF-8, a NUL character, or too long.
std::optional<InstanceMessage> decode(const QByteArray& bytes);
// True while `bytes` could still grow into a whole message (the reader waits for more).
bool needsMore(const QByteArray& bytes);

} // namespace zb::ipc
