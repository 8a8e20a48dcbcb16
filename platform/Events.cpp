// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Events.h"

#include <QCoreApplication>
#include <QThread>

namespace Platform {

void DoEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void SleepMs(int ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

} // namespace Platform
