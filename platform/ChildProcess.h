// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>

namespace Platform {

// Makes the programs `process` starts lead a process group of their own (so
// that stopping one stops what it started, and the terminal's Ctrl+C is left
// to this program) and die with this program, however it ends, even when it
// is killed outright.
void TieToThisProgram(QProcess &process);

} // namespace Platform
