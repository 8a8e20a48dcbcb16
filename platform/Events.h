// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace Platform {

// Lets pending window events run (no-op without an application object),
// at most once every EventsIntervalMs on a thread: often enough that a
// window repaints and answers at once, rarely enough that a run of many
// quick steps does not spend its time asking for events.
void DoEvents();
inline constexpr int EventsIntervalMs = 10;

// Blocks the calling thread for `ms` milliseconds.
void SleepMs(int ms);

} // namespace Platform
