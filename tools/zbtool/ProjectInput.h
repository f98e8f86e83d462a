#pragma once

#include "model/Model.h"

#include <string>

namespace zbtool {

// Reads the project named on the command line: a package folder (its "project.json"), a
// "project.json" itself or a bare legacy project file. Throws std::runtime_error with a
// message fit to print.
zb::Project readProject(const std::string& path);

} // namespace zbtool
