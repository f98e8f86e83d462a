// Feeds arbitrary bytes as the PNG of an image material in a project (which nothing checks on
// opening) to the renderer, drawn twice at two sizes and turned. Nothing may crash, hang, leak or
// allocate what the bytes claim; the picture cache stays within its budget.
#include "materials/ImageMaterialRenderer.h"
#include "materials/PictureCache.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_image_material_draw";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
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
    if (zb::PictureCache::cost() > 67'108'864) std::abort();
    return 0;
}
