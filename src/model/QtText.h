#pragma once

// The one place where the document's UTF-8 strings and Qt's strings convert into each other.

#include <QString>

#include <string>
#include <string_view>

namespace zb {

inline QString toQString(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string fromQString(const QString& text) {
    return text.toStdString();
}

} // namespace zb
