#pragma once

// The moved player of a player-move material.

#include <QRectF>

class QImage;
class QPainter;

namespace zb {

struct Graphic;

namespace PlayerMovement {

// The filmed player's box on the 1280 × 720 reference canvas, spanned by the first two points;
// empty with fewer than two.
QRectF sourceRect(const Graphic& graphic);

// Where the moved player's centre is at `time` seconds, in reference-canvas points: from the
// centre of his box to the third point, eased. The box centre with fewer than three points.
QPointF center(const Graphic& graphic, double time);
// The sprite's scale at `time`: from 1 to `moveScale` with the same easing.
double scale(const Graphic& graphic, double time);

// Draws the player cut-out `sprite` of `graphic` where its move has taken it at `time` seconds,
// at `alpha`. `erasesOriginal` tells whether a ground patch covers the filmed player.
void draw(QPainter& c, const Graphic& graphic, const QImage& sprite, double time, double alpha,
          bool erasesOriginal);

} // namespace PlayerMovement
} // namespace zb
