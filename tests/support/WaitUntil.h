#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <functional>

namespace zb::test {

// Runs the event loop until `done` holds or the time runs out; returns `done()`.
inline bool waitUntil(const std::function<bool()>& done, int milliseconds = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Delivers now what the program has posted to itself (a view's update after a change of the
// store, a widget shown or hidden), then lays out every widget whose layout asked for it, as the
// event loop would in its own time: geometry read next is the laid-out one.
inline void applyPendingLayouts() {
    for (int pass = 0; pass < 4; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}

} // namespace zb::test
