// Feeds arbitrary bytes to the decoder of ghost sprites, the after-image PNGs a project file
// carries. A sprite it returns is never larger than 512 pixels on a side; a PNG declaring more is
// refused from its header; nothing may crash, hang, leak or allocate what a small file claims.
#include "ghost/GhostSprites.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_ghost_sprite";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    const zb::Blob png(std::vector<std::uint8_t>(data, data + size));
    const auto image = zb::GhostSprites::decode(png);
    if (image && (image->isNull() || image->width() > zb::GhostSprites::maxSide ||
                  image->height() > zb::GhostSprites::maxSide ||
                  image->format() != QImage::Format_ARGB32_Premultiplied))
        std::abort();
    // The cache answers as the decoder does, and what it holds stays within its bounds.
    const auto cached = zb::GhostSprites::image(png);
    if (cached.has_value() != image.has_value()) std::abort();
    if (cached && cached->size() != image->size()) std::abort();
    return 0;
}
