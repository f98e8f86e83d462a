#pragma once

// The clock of playback in the application: a steady time source and a repeating timer on the
// main thread's event loop. There is no display link to follow on this platform, so while
// playing the timer itself runs at the project's frame rate; a tight tolerance makes it a
// precise timer, a loose one (the paused media watch) a coarse one that lets the system
// batch wake-ups.

#include "store/Clock.h"

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

namespace zb {

class PreviewDisplayClock : public Clock {
  public:
    // Create on the thread whose event loop should run the ticks (the main thread).
    PreviewDisplayClock();

    double now() const override;
    void start(double interval, double tolerance, std::function<void()> tick) override;
    void stop() override;

    // The interval the timer runs at now, in milliseconds; 0 when stopped.
    int intervalMilliseconds() const { return timer_.isActive() ? timer_.interval() : 0; }

  private:
    QElapsedTimer elapsed_;
    QTimer timer_;
    std::function<void()> tick_;
};

} // namespace zb
