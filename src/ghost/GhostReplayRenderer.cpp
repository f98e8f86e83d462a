#include "ghost/GhostReplayRenderer.h"

namespace zb::GhostReplayRenderer {

// No poses until the camera compensation exists (see draw): a click must not find ghosts that
// are not drawn.
std::vector<Pose> poses(const Graphic&, std::int64_t, double, double) {
    return {};
}

// The poses need the camera compensation of the ghost-replay feature to land where the player
// was; until that feature draws them, a ghost replay shows nothing rather than misplaced poses.
void draw(QPainter&, const Graphic&, std::int64_t, double, double, double) {}

} // namespace zb::GhostReplayRenderer
