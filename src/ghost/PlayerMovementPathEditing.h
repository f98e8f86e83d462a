#pragma once

// The store commands that shape a player movement's route from its inspector. Each works only
// on a selected player-move material of a selected freeze clip, while no export or project job
// runs; it ends every other canvas activity first, changes the material as one undo step and
// says what it did in the status line.

#include "model/Model.h"

#include <cstddef>

namespace zb {

class EditorStore;

// Sets the route style; a curve or corners route without waypoints gets the style's default
// ones. Straight keeps the stored waypoints for a later curve or corners.
void setPlayerMovementPathStyle(EditorStore& store, PlayerMovePathStyle style);
// One more waypoint in the middle of the longest leg (at most twelve).
void addPlayerMovementWaypoint(EditorStore& store);
// Removes waypoint `index`; nothing for an index outside the waypoints in use.
void removePlayerMovementWaypoint(EditorStore& store, std::size_t index);
// Corners with the single right-angle waypoint, replacing the others.
void makePlayerMovementRightAngle(EditorStore& store);

} // namespace zb
