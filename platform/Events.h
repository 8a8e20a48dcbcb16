// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace Platform {

// Lets pending window events run (no-op without an application object).
void DoEvents();

// Blocks the calling thread for `ms` milliseconds.
void SleepMs(int ms);

} // namespace Platform
