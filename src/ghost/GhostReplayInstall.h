#pragma once

namespace zb {

class EditorStore;

// Ghost replays in the store: the builder as its ghost extraction, and the rebuild of denser
// ghosts that a slower clip speed waits for.
void installGhostReplays(EditorStore& store);

} // namespace zb
