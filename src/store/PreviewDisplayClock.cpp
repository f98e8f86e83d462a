#include "store/PreviewDisplayClock.h"

#include <algorithm>
#include <cmath>

namespace zb {

namespace {

// Tolerances below this ask for the precise timer (playback); above it, a coarse one will do.
constexpr double kPreciseTolerance = 0.01;

} // namespace

PreviewDisplayClock::PreviewDisplayClock() {
    elapsed_.start();
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // The tick may restart the clock and so replace `tick_` while it runs.
        const auto tick = tick_;
        if (tick) tick();
    });
}

double PreviewDisplayClock::now() const {
    return double(elapsed_.nsecsElapsed()) / 1e9;
}

void PreviewDisplayClock::start(double interval, double tolerance, std::function<void()> tick) {
    timer_.stop();
    tick_ = std::move(tick);
    const double milliseconds = std::isfinite(interval) ? interval * 1000 : 500;
    timer_.setTimerType(tolerance < kPreciseTolerance ? Qt::PreciseTimer : Qt::CoarseTimer);
    timer_.start(std::max(1, int(std::lround(milliseconds))));
}

void PreviewDisplayClock::stop() {
    timer_.stop();
    tick_ = nullptr;
}

} // namespace zb
