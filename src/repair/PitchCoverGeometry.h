#pragma once

// The rectangle of a pitch cover on the viewer: its corners, how a drag moves or resizes it, and
// the overlay drawn while a cover is cut or adjusted. Stateless; coordinates are normalised to
// the video frame (0…1 from the top left).

#include "model/Primitives.h"

#include <QColor>
#include <QSizeF>

#include <array>
#include <optional>

class QPainter;

namespace zb {

class EditorStore;

namespace PitchCoverGeometry {

// The overlay's one colour: it must stand out on grass in any light.
inline const QColor colour{255, 149, 0};

// Top left, top right, bottom right, bottom left; the corner opposite corner i is i XOR 2.
std::array<Point, 4> corners(const PlayerPitchCover& cover);

// The cover after a drag from `anchor` to `point`: without a handle (or with one outside 0…3)
// the whole cover moves; with one, that corner follows the pointer while the opposite corner
// stays, each side between two reference-canvas pixels and 2 units, mirrored when dragged past
// the fixed corner. The centre stays within −3…3; source and feather never change.
PlayerPitchCover moved(const PlayerPitchCover& cover, Point anchor, Point point, std::optional<int> handle);

// The overlay of the crop (from the first corner to the pointer) or of the cover being adjusted:
// a dashed rectangle, four corner handles and a label above it. `size` is the area the
// normalised coordinates map onto; `scale` converts on-screen points into the painter's units,
// so that lines, handles and the label keep their on-screen size under the viewer's zoom.
// Draws nothing while materials are hidden or when there is no rectangle to show.
void draw(QPainter& painter, const EditorStore& store, QSizeF size, double scale,
          std::optional<Point> pointer);

} // namespace PitchCoverGeometry

} // namespace zb
