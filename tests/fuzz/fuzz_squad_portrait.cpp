// Feeds arbitrary bytes (PNG, JPEG, HEIC or anything else) to the portrait normaliser. Whatever
// it returns must be a PNG the player library accepts; nothing may crash, hang, leak or allocate
// what a small file claims.
#include "materials/SquadLibraryFiles.h"
#include "render/RenderError.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_squad_portrait";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    zb::Blob png;
    try {
        png = zb::SquadLibrary::normalizedPNG(zb::Blob(std::vector<std::uint8_t>(data, data + size)));
    } catch (const zb::RenderError&) {
        return 0;
    } catch (const zb::ModelError&) {
        return 0;
    }
    zb::SquadPlayer player{zb::Uuid::random(), "P", "", "", zb::SquadSide::home, png};
    zb::SquadLibrary::validate({player}); // throws, and so fails the run, for an unacceptable PNG
    return 0;
}
