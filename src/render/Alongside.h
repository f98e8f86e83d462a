#pragma once

// Two pieces of one frame's work made at once: the two clips of a transition (their players'
// cut-outs and their drawing) and the two halves of a blend. The second piece goes to a free
// thread of Qt's global pool, the one the export's composers run on; when none is free the
// caller makes it after the first, so a busy pool never holds a frame up and nothing ever waits
// in the pool's queue.

#include <functional>

namespace zb {

// Runs `here` on this thread and `there` on a free thread of the global pool at the same time,
// or after `here` when no pool thread is free. Returns once both ran; rethrows the first error
// (that of `here` when both fail).
void alongside(const std::function<void()>& here, const std::function<void()>& there);

} // namespace zb
