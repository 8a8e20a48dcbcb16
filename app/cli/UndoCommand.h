// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace Cli {

// --undo [FILE]: takes back the run of `journalFile`, or of the latest
// journal when it is empty. Lists on standard output what was taken back
// and, with the reason, what was not. Returns 0 when the whole run is back,
// 1 when some action is not, 2 when nothing could be done (no journal,
// already undone, run still going: said on standard error).
int UndoCommand(const QString &journalFile);

// --list-runs: the journals, newest first, one line each: local start time,
// counts, state and file.
int ListRunsCommand();

} // namespace Cli
