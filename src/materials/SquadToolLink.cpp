/*
 * Builds the link's address from a host name, which is checked against a strict pattern before it
 * is placed in a URL whose scheme and path are fixed.
 */
#include "materials/SquadToolLink.h"

#include "platform/settings/Settings.h"

#include <QRegularExpression>
#include <QString>

namespace zb {

std::optional<QUrl> squadToolPage(std::string_view host) {
    const QString name = QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size())).toLower();
    // Each dot-separated label has 1 to 63 characters (1 + 61 + 1) and neither starts nor ends
    // with a hyphen: "a-b.c" passes, "-a" does not.
    static const QRegularExpression plainHost(
        QStringLiteral("^[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?)*$"));
    if (name.isEmpty() || name.size() > 253 || !plainHost.match(name).hasMatch()) return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(name);
    url.setPath(QStringLiteral("/quillex"));
    if (!url.isValid()) return std::nullopt;
    return url;
}

std::optional<QUrl> squadToolPage() {
    const auto host = settings::stringValue(squadToolHostKey);
    if (!host) return std::nullopt;
    return squadToolPage(*host);
}

} // namespace zb
