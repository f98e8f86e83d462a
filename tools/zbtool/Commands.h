#pragma once

#include <string>
#include <vector>

// zbtool subcommands: each takes its arguments (after the subcommand name) and returns the exit code.
namespace zbtool {

using Args = std::vector<std::string>;

int check(const Args& args);
int canon(const Args& args);
int demo(const Args& args);
int assemble(const Args& args);
int share(const Args& args);
int probe(const Args& args);
int frame(const Args& args);
int foreground(const Args& args);
int cutout(const Args& args);
int render(const Args& args);
int play(const Args& args);
int exportMovie(const Args& args);
int track(const Args& args);
int pitch(const Args& args);
int titles(const Args& args);

} // namespace zbtool
