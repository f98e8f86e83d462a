// Feeds arbitrary bytes to the decoder of the cut-out pictures a project file carries. A picture
// it returns must be within the decoder's limits; nothing may crash, hang, leak or allocate what
// a small file claims.
#include "repair/StoredPng.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_stored_png";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    const auto image = zb::StoredPng::decode(zb::Blob(std::vector<std::uint8_t>(data, data + size)));
    if (!image) return 0;
    if (image->isNull() || image->width() > 16'384 || image->height() > 16'384 ||
        image->format() != QImage::Format_ARGB32_Premultiplied)
        std::abort();
    // What it decoded encodes again.
    if (!zb::StoredPng::encode(*image)) std::abort();
    return 0;
}
