// Feeds arbitrary bytes as an image file to the image-material loader. Whatever it returns must
// be a valid material whose PNG holds the size it states, at most 4,096 pixels a side; nothing may
// crash, hang, leak or allocate what a small file claims.
#include "materials/ImageMaterial.h"

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryFile>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_image_material_load";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryFile file;
    if (!file.isOpen() && !file.open()) std::abort();
    file.resize(0);
    file.seek(0);
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.flush();
    zb::ImageMaterial material;
    try {
        material = zb::ImageMaterial::load(file.fileName().toStdString());
    } catch (const zb::ModelError&) {
        return 0;
    }
    if (!material.valid() || material.width > 4096 || material.height > 4096) std::abort();
    const QImage png = QImage::fromData(material.png.data(), int(material.png.size()), "png");
    if (png.width() != material.width || png.height() != material.height) std::abort();
    return 0;
}
