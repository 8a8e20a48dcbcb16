// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "rename/RenameRun.h"

class QObject;

namespace RunDriver {

// Runs `run` on `request` on a thread of its own while the window's events
// go on, and returns its result when it ends. Its progress, pointer and
// messages reach `view` on the thread of `context` (the window's), each
// message waiting for its answer there.
Rename::RunResult Drive(Rename::RenameRun &run, const Rename::RunRequest &request, Rename::RunView &view,
                        QObject *context);

} // namespace RunDriver
