// Feeds arbitrary bytes to the decoder of the cut-out pictures a project file carries (also
// with the player cut-out's bound). A picture
// it returns must be within the decoder's limits; nothing may crash, hang, leak or allocate what
// a small file claims.
#include "repair/StoredPng.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_stored_png";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    const zb::Blob bytes(std::vector<std::uint8_t>(data, data + size));
    // A player cut-out is held to the tighter bound of the sprites made from it.
    if (const auto cutout = zb::StoredPng::decode(bytes, zb::StoredPng::cutoutByteLimit))
        if (qint64(cutout->bytesPerLine()) * cutout->height() > zb::StoredPng::cutoutByteLimit) std::abort();
    // The header's size and a read within a side, as the portraits and sprites use them: a picture
    // read is within the side and agrees with the header.
    const auto stored = zb::StoredPng::storedSize(bytes);
    if (const auto small = zb::StoredPng::read(bytes, 64, std::numeric_limits<qint64>::max()))
        if (small->isNull() || small->width() > 64 || small->height() > 64 || small->size() != stored)
            std::abort();
    const auto image = zb::StoredPng::decode(bytes);
    if (!image) return 0;
    if (image->size() != stored) std::abort();
    if (image->isNull() || image->width() > 16'384 || image->height() > 16'384 ||
        image->format() != QImage::Format_ARGB32_Premultiplied)
        std::abort();
    // What it decoded encodes again.
    if (!zb::StoredPng::encode(*image)) std::abort();
    return 0;
}
