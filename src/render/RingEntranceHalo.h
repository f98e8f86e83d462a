#pragma once

// The light burst around each point of a ring or team-ring material while it pops in.

#include <QImage>

class QPainter;

namespace zb {

struct Graphic;
struct Segment;

namespace Renderer {

// Draws the halo of every point of `graphic` at entrance phase `phase` (0…1 over the pop);
// nothing outside the open interval 0…1. `sprite` is the ring's movie frame, whose shape the
// halo follows; nullptr for drawn rings. Leaves the painter's state as it found it.
void ringEntranceHalo(const Graphic& graphic, const Segment& segment, QPainter& c, double phase, double alpha,
                      const QImage* sprite);

} // namespace Renderer
} // namespace zb
