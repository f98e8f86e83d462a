// Feeds arbitrary bytes as the PNG of an image material in a project (which nothing checks on
// opening) to the renderer, drawn twice at two sizes and turned. Nothing may crash, hang, leak or
// allocate what the bytes claim; the picture cache stays within its budget.
#include "materials/ImageMaterialRenderer.h"
#include "materials/PictureCache.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstdlib>

namespace {

void drawBytes(const std::uint8_t* data, std::size_t size) {
    zb::Graphic g;
    g.kind = zb::GraphicKind::openingTitle;
    g.points = {{0.5, 0.5}};
    g.rotation = 15;
    zb::ImageMaterial m;
    m.png = zb::Blob(std::vector<std::uint8_t>(data, data + size));
    m.width = 64;
    m.height = 48;
    m.cropLeft = 0.1;
    m.blend = zb::ImageComposite::multiply;
    g.imageMaterial = m;
    QImage frame(320, 180, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::gray);
    QPainter painter(&frame);
    painter.scale(0.25, 0.25);
    zb::ImageMaterialRenderer::draw(painter, g, 0.5, 1);
    g.size = 3;
    zb::ImageMaterialRenderer::draw(painter, g, 0.5, 0.5);
    painter.end();
}

} // namespace

// The first drawing sets up the font configuration, which keeps what it allocates for the whole
// run: done here, before any input, so that it is not taken for a leak of the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static int argc = 1;
    static char name[] = "fuzz_image_material_draw";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    QImage picture(24, 16, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    drawBytes(reinterpret_cast<const std::uint8_t*>(png.constData()), std::size_t(png.size()));
    zb::PictureCache::clear();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    drawBytes(data, size);
    if (zb::PictureCache::cost() > 67'108'864) std::abort();
    return 0;
}
