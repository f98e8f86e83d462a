#include "materials/ImageMaterialRenderer.h"

namespace zb::ImageMaterialRenderer {

void draw(QPainter&, const Graphic&, double, double) {}

} // namespace zb::ImageMaterialRenderer
