// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Events.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>

namespace Platform {

void DoEvents()
{
    // Without an application object there is no event loop to run, so the call does nothing.
    if (!QCoreApplication::instance())
        return;
    using Clock = std::chrono::steady_clock;
    // Each thread keeps its own time. The zero start means the first call always runs events.
    thread_local Clock::time_point last{};
    if (Clock::now() - last < std::chrono::milliseconds(EventsIntervalMs))
        return;
    QCoreApplication::processEvents();
    // The time is taken after processing, so the interval counts from the end of the last run.
    last = Clock::now();
}

void SleepMs(int ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

} // namespace Platform
