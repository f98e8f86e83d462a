#pragma once

// Draws one team-ring badge of the viewer's editing overlay: a leader from the ring centre to
// the badge, a small mark on the ring centre and a labelled disc, orange with a black label for
// the chosen member, dark with a white label for the others. Drawn in the coordinates of the
// displayed frame (`contentSize`); `k` is one view point in those coordinates, so the badge keeps
// its size on screen at any zoom.

#include "rings/TeamRingBadgeGeometry.h"

#include <QSizeF>

#include <string>

class QPainter;

namespace zb::TeamRingBadgeDrawing {

void draw(QPainter& painter, const TeamRingBadge& badge, const std::string& label, bool selected,
          QSizeF contentSize, double k);

} // namespace zb::TeamRingBadgeDrawing
