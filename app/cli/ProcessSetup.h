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

// Ctrl+C, SIGTERM, SIGHUP and SIGQUIT are handled at the next point where
// the run lets events run: `onStop` is called first. When it returns true,
// the program goes on (a run then stops before its next photo and reports);
// otherwise ExifTool is stopped, the run's private folder removed, and the
// program ends with exit status 130. Needs the application object.
void EndOnSignals(std::function<bool()> onStop = {});

// Ends the ExifTool runs the program waits on: a date read cut short leaves
// its photo as it is.
void StopReadingDates();

} // namespace Cli
