#pragma once

// Applications registered with the desktop: the desktop entries in the standard application
// folders ($XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS). An application is started
// from its entry's Exec line, split into a program and its arguments and run directly, never
// through a shell.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zb::desktop {

struct DesktopEntry {
    std::string id; // file path below "applications", '/' as '-', without ".desktop"
    std::filesystem::path file;
    std::vector<std::string> command; // the program and its arguments, field codes removed
};

// The Exec value of a desktop entry as a program and its arguments: quoting and escapes undone,
// field codes (%f, %U, …) removed, "%%" kept as "%". None when the value is malformed (an open
// quote, a reserved character outside quotes) or names no program.
std::optional<std::vector<std::string>> execCommand(std::string_view exec);

// The launchable application entries whose id starts with `idPrefix`, in id order. Where several
// folders hold an entry of one id, the first folder's wins, as the desktop decides. Entries that
// are hidden, are no applications, or whose Exec line is unusable are left out.
std::vector<DesktopEntry> findApplications(std::string_view idPrefix);

// Starts the entry's program detached, without a shell. Returns why it could not be started.
std::optional<std::string> launch(const DesktopEntry& entry);

} // namespace zb::desktop
