#pragma once

// Where the build put the programs the tests and benchmarks start, and where the sources are.
// Kept out of the compiler command lines of the test files, so those stay the same in every
// clone and the compiler cache serves them.

#include <string>

namespace zb::test {

std::string sourceDir();  // the repository's top folder
std::string zbtoolPath(); // the developer tool

} // namespace zb::test
