#pragma once

// Ghosts sampled for one clip speed are too sparse for a slower one: before the speed drops,
// the ghosts that need it are rebuilt in the background, and the speed and the new ghosts then
// arrive together as one undo step.

#include <cstddef>
#include <optional>

namespace zb {

class EditorStore;

// Asked by the speed change before it changes the clip at `index` to `speed` (`percent` for the
// message). None: no ghost needs rebuilding, the caller changes the speed. True: a rebuild job
// started and changes the speed when it succeeds. False: refused (an invalid track, or a ghost
// section over 60 s at the new speed with its status line); nothing changes. Main thread.
std::optional<bool> prepareGhostsForClipSpeed(EditorStore& store, std::size_t index, double speed,
                                              double percent);

} // namespace zb
