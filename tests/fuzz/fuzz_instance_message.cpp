// The message a second start of the program sends to the running one over the local socket.
#include "platform/ipc/InstanceMessage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto message = zb::ipc::decode(bytes)) {
        // What decodes must encode back to the same bytes.
        if (zb::ipc::encode(*message) != bytes) __builtin_trap();
    }
    (void)zb::ipc::needsMore(bytes);
    return 0;
}
