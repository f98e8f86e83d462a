// Feeds arbitrary bytes to the decoder of the portraits name callouts carry in a project file. A
// portrait it returns is at most 1,024 pixels on its long side; nothing may crash, hang, leak or
// allocate what a small file claims, and the cache stays within its bounds.
#include "model/Blob.h"
#include "render/NameCallout.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_name_portrait";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    const zb::Blob bytes(std::vector<std::uint8_t>(data, data + size));
    const auto image = zb::NamePortraitCache::image(bytes);
    if (image &&
        (image->isNull() || std::max(image->width(), image->height()) > zb::NamePortraitCache::maxPixelSize ||
         image->format() != QImage::Format_ARGB32_Premultiplied))
        std::abort();
    if (zb::NamePortraitCache::count() > zb::NamePortraitCache::maxEntries ||
        zb::NamePortraitCache::bytes() > zb::NamePortraitCache::maxBytes)
        std::abort();
    return 0;
}
