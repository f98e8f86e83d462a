// Feeds arbitrary bytes to the player pack and player library decoders. Whatever decodes must be
// a valid list that writes and reads back to the same players; nothing may crash, hang or leak.
#include "materials/SquadLibraryFiles.h"
#include "materials/SquadLibraryScan.h"
#include "model/JsonCodec.h"
#include "render/RenderError.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void roundTrip(const std::vector<zb::SquadPlayer>& players) {
    const std::string written = zb::json::dumpCompact(zb::json::encodeValue(players));
    if (zb::SquadLibrary::decodeLibrary(written) != players) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        roundTrip(zb::SquadLibrary::decodePack(text));
    } catch (const zb::json::DecodeError&) {
    } catch (const zb::ModelError&) {
    } catch (const zb::RenderError&) {
    }
    // The library's quick reader reads nothing the general reader reads differently.
    try {
        if (const auto scanned = zb::SquadLibrary::scanLibrary(text)) {
            std::vector<zb::SquadPlayer> general;
            zb::json::decodeValue(zb::json::parse(text), general);
            if (general != *scanned) std::abort();
        }
    } catch (const zb::json::DecodeError&) {
        std::abort();
    }
    try {
        roundTrip(zb::SquadLibrary::decodeLibrary(text));
    } catch (const zb::json::DecodeError&) {
    } catch (const zb::ModelError&) {
    }
    return 0;
}
