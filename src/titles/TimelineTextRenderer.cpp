#include "titles/TimelineTextRenderer.h"

namespace zb::TimelineTextRenderer {

void draw(QPainter&, const Graphic&, double, double) {}

} // namespace zb::TimelineTextRenderer
