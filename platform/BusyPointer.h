// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace Platform {

// The window's busy pointer (the hourglass), which doubles as its busy
// state: while it shows, the list's removal operations do nothing.
class BusyPointer {
public:
    virtual ~BusyPointer() = default;
    virtual bool IsBusy() const = 0;
    virtual void SetBusy(bool busy) = 0;
};

// A busy pointer kept in memory, for the command line and tests.
class MemoryBusyPointer : public BusyPointer {
public:
    bool IsBusy() const override { return m_busy; }
    void SetBusy(bool busy) override
    {
        m_busy = busy;
        ++changes;
    }
    int changes = 0;

private:
    bool m_busy = false;
};

} // namespace Platform
