// The request file the organizer application writes into its handoff folder.
#include "export/OrganizerHandoff.h"
#include "model/JsonCodec.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const zb::OrganizerHandoff request = zb::OrganizerHandoff::decode(bytes);
        // What is accepted must survive being stored in a project and read back.
        zb::Json j;
        zb::toJson(j, request);
        zb::OrganizerHandoff back;
        zb::fromJson(zb::json::parse(zb::json::dump(j)), back);
        if (!(back == request) || !back.valid()) __builtin_trap();
        (void)request.itemList();
    } catch (const std::exception&) {
    }
    return 0;
}
