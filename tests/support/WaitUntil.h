#pragma once
// The one bounded wait of the tests: polls a condition until it holds or the time is up.
// Where the test program has a Qt application, this thread's events run meanwhile (queued
// calls, timers, painting); a test without one (the end-to-end harness) just sleeps.

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <functional>

namespace testenv
{

// The condition's last answer.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(2);
        } else {
            QThread::msleep(50);
        }
    }
}

} // namespace testenv
