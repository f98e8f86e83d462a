#pragma once

#include <QString>

#include <filesystem>
#include <string>
#include <variant>

namespace zb {

// A file handed to the program, as a local path, or the message that refuses it. Only local
// paths are opened: a plain path (relative ones resolved against `workingDirectory`) or a
// "file:" URL. Any other scheme or protocol prefix ("http://…", "ftp:", "concat:…") is refused.
std::variant<std::filesystem::path, std::string> localFileFromArgument(const QString& item,
                                                                       const QString& workingDirectory);

} // namespace zb
