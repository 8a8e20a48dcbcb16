// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>

namespace Platform {

// Makes the programs `process` starts lead a process group of their own (so
// that stopping one stops what it started, and the terminal's Ctrl+C is left
// to this program) and die with this program, however it ends, even when it
// is killed outright.
void TieToThisProgram(QProcess &process);

// Kills the process `pid` outright (SIGKILL). Safe in a signal handler.
// A number below 1 kills nothing.
void KillProcess(qint64 pid);
// Kills every process of the group that `leader` leads (SIGKILL): a program
// started with TieToThisProgram and whatever it started. A number below 1
// kills nothing.
void KillProcessGroup(qint64 leader);

} // namespace Platform
