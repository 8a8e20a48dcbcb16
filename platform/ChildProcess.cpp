// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ChildProcess.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace Platform {

void TieToThisProgram(QProcess &process)
{
    const pid_t parent = ::getpid();
    // Runs in the child between fork and exec: async-signal-safe calls only.
    process.setChildProcessModifier([parent] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The program may have ended before the order to die was given.
        if (::getppid() != parent)
            ::_exit(127);
    });
}

// 0 and negative numbers would name this program's own group or every
// process: they kill nothing.
void KillProcess(qint64 pid)
{
    if (pid > 0)
        ::kill(static_cast<pid_t>(pid), SIGKILL);
}

void KillProcessGroup(qint64 leader)
{
    if (leader > 0)
        ::kill(static_cast<pid_t>(-leader), SIGKILL);
}

} // namespace Platform
