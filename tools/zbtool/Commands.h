#pragma once

#include <string>
#include <vector>

// zbtool subcommands: each takes its arguments (after the subcommand name) and returns the exit code.
namespace zbtool {

using Args = std::vector<std::string>;

int check(const Args& args);
int canon(const Args& args);

} // namespace zbtool
