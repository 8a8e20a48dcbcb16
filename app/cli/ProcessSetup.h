// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace Cli {

// Opens /dev/null on each of the standard descriptors 0, 1 and 2 that is
// closed, so that no file or pipe the program opens later takes its place
// and receives text meant for standard output or error. Call it first.
void OpenMissingStandardFiles();

// A write to a closed pipe fails with EPIPE instead of ending the program,
// so that the run can finish and clean up when its reader has gone.
void SurviveBrokenPipes();

// Ctrl+C, SIGTERM, SIGHUP and SIGQUIT end the program at the next point where
// the run lets events run: `onStop` is called (e.g. to record that the run
// was stopped), ExifTool is stopped, the run's private folder removed, and
// the exit status is 130. Needs the application object.
void EndOnSignals(std::function<void()> onStop = {});

} // namespace Cli
