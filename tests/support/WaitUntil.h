#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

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

} // namespace zb::test
