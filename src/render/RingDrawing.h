#pragma once

// The ring side of material drawing: player rings in their drawn looks, team-ring and
// man-to-man groups, and the movie frame of any material that carries a movie.
//
// Each function expects the painter as material drawing sets it up: opacity = the material's
// alpha, round caps and joins, pen and brush in the default material colour, pen width 4 × size.
// Each leaves the painter's state as it found it. Canvas: 1280 × 720, y down.

#include <QImage>

class QPainter;

namespace zb {

struct Graphic;
struct Segment;

namespace RingDrawing {

// A `teamRing` or `manToMan` material: its filled polygon, its connecting line and one ring
// per member, each member drawn as a ring material of its own.
void teamRings(QPainter& c, const Graphic& graphic, const Segment& segment, double alpha, double drawProgress,
               double time, const QImage* sprite);

// A `ring` in the `plain` style: one thin ellipse around the foot point, turned by `rotation`.
void plainRing(QPainter& c, const Graphic& graphic, const Segment& segment);

// The current movie frame (`sprite`) of a material with a movie, centred on the first point
// (an arrow's runs from its first point to its second); ring frames are tinted. Nothing
// without a sprite.
void movieSprite(QPainter& c, const Graphic& graphic, const Segment& segment, const QImage* sprite);

// A `ring` without a movie in the `rotating`, `fire` or `color` style: three arcs around the
// foot point that turn with `time` (seconds), over a soft wide glow, and a small centre mark.
void rotatingRing(QPainter& c, const Graphic& graphic, const Segment& segment, double alpha, double time);

} // namespace RingDrawing
} // namespace zb
