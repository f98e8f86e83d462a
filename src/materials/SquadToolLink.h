#pragma once

// Where the library window's "QUILLEX ↗" link leads: https://<host>/quillex, with the host taken
// from the setting "squadToolHost" (beside "uploadServiceHost"). Only a plain host name is
// accepted (letters, digits, hyphens and dots), so a setting cannot smuggle in a scheme, a user,
// a port or a path.

#include <QUrl>

#include <optional>
#include <string_view>

namespace zb {

inline constexpr char squadToolHostKey[] = "squadToolHost";

// The page for a host; none for a host that is not a plain host name.
std::optional<QUrl> squadToolPage(std::string_view host);
// The page for the host in the settings; none without an acceptable host.
std::optional<QUrl> squadToolPage();

} // namespace zb
