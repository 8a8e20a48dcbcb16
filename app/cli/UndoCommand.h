#pragma once

#include <QString>

#include <cstdio>

namespace Cli {

// --undo [FILE]: takes back the run of `journalFile`, or of the latest
// journal when it is empty. Lists on `out` what was taken back and, with the
// reason, what was not. Returns 0 when the whole run is back, 1 when some
// action is not, 2 when nothing could be done (no journal, already undone,
// run still going; the reason goes to `err`).
int UndoCommand(const QString &journalFile, std::FILE *out, std::FILE *err);

// --list-runs: the journals, newest first, one line each: local start time,
// counts, state and file.
int ListRunsCommand(std::FILE *out);

} // namespace Cli
