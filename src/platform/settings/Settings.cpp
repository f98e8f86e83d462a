#include "platform/settings/Settings.h"

#include <QSettings>
#include <QString>

#include <atomic>

namespace zb::settings {

// QSettings objects are cheap to create and safe to use from any thread when each call has
// its own; Qt shares the underlying store.
namespace {
std::atomic<std::uint64_t> changes{0};
QString qkey(std::string_view key) {
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}
} // namespace

std::optional<std::string> stringValue(std::string_view key) {
    const QVariant v = QSettings().value(qkey(key));
    if (!v.isValid()) return std::nullopt;
    return v.toString().toStdString();
}

std::optional<bool> boolValue(std::string_view key) {
    const QVariant v = QSettings().value(qkey(key));
    if (!v.isValid()) return std::nullopt;
    return v.toBool();
}

void setValue(std::string_view key, std::string_view value) {
    QSettings().setValue(qkey(key), QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
    ++changes;
}

void setValue(std::string_view key, bool value) {
    QSettings().setValue(qkey(key), value);
    ++changes;
}

void remove(std::string_view key) {
    QSettings().remove(qkey(key));
    ++changes;
}

std::uint64_t revision() {
    return changes.load();
}

} // namespace zb::settings
