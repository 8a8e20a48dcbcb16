// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace Platform {

// A write to a closed pipe fails with EPIPE instead of ending the program,
// so that the run can finish and clean up when its reader has gone.
void SurviveBrokenPipes();

// Calls `onStop` when Ctrl+C, SIGTERM, SIGHUP or SIGQUIT arrives, at the
// next point where the program lets events run (never inside the signal
// handler, which only notes the signal). Needs the application object.
// Does nothing when the signals cannot be caught so.
void OnStopSignals(std::function<void()> onStop);

} // namespace Platform
