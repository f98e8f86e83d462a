#pragma once

// The moved player of a player-move material.

class QImage;
class QPainter;

namespace zb {

struct Graphic;

namespace PlayerMovement {

// Draws the player cut-out `sprite` of `graphic` where its move has taken it at `time` seconds,
// at `alpha`. `erasesOriginal` tells whether a ground patch covers the filmed player.
void draw(QPainter& c, const Graphic& graphic, const QImage& sprite, double time, double alpha,
          bool erasesOriginal);

} // namespace PlayerMovement
} // namespace zb
