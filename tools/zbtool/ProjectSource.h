#pragma once

#include "model/Model.h"

#include <optional>
#include <string>

// What the subcommands that work on one project share: the project named on the command line
// (a file or a package folder) or the built-in demo, and how it is opened.
namespace zbtool {

struct ProjectSource {
    std::optional<std::string> project;
    bool demo = false;

    // Takes an argument no subcommand option claimed: "--demo" or the project's path.
    // Throws std::invalid_argument for an unknown option or a second project.
    void take(const std::string& arg);
    // Exactly one of a project and the demo was named.
    bool chosen() const { return demo != project.has_value(); }
};

// The two mistakes of a command line, said plainly before the file layer reports them in its
// own terms.
void requireProjectAt(const std::string& path);

// The demo, or the project at its path with every medium present.
zb::Project loadProject(const ProjectSource& source);

// A medium for the movie file named on the command line, probed now; throws what the probe throws.
zb::Media movieMedium(const std::string& path);

// A decimal number written whole and finite; throws std::invalid_argument otherwise.
double finiteNumber(const std::string& text);

} // namespace zbtool
