#include "support/BuildPaths.h"

// The only file compiled with the build's absolute paths (see tests/CMakeLists.txt).

namespace zb::test {

std::string sourceDir() {
    return ZB_SOURCE_DIR;
}
std::string zbtoolPath() {
    return ZBTOOL_PATH;
}

} // namespace zb::test
