// Feeds arbitrary bytes to the project decoder. Whatever decodes must write and read back to
// the same document and the same text; nothing may crash, hang or leak.
#include "model/JsonCodec.h"
#include "model/Model.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    zb::Project project;
    try {
        project = zb::Project::fromJsonText(text);
    } catch (const zb::json::DecodeError&) {
        return 0;
    }
    const std::string written = project.toJsonText();
    const zb::Project again = zb::Project::fromJsonText(written);
    if (!(again == project) || again.toJsonText() != written) std::abort();
    return 0;
}
