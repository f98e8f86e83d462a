#pragma once

// Time and the repeating tick of playback, injected so tests control both.

#include <functional>

namespace zb {

class Clock {
  public:
    virtual ~Clock() = default;

    // Seconds on a steady clock; only differences matter.
    virtual double now() const = 0;

    // Calls `tick` on the main thread every `interval` seconds (with the given tolerance) until
    // stop() or the next start(); a new start replaces the previous schedule.
    virtual void start(double interval, double tolerance, std::function<void()> tick) = 0;
    virtual void stop() = 0;
};

} // namespace zb
