// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/ProcessSetup.h"

#include "app/cli/Console.h"
#include "platform/TempFolder.h"
#include "rename/dates/DateReader.h"
#include "rename/dates/ExifToolSession.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace Cli {

void OpenMissingStandardFiles()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open() takes the lowest free descriptor, which is this one as
        // the ones below it are open by now; dup2 covers the rest.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignal(int signal)
{
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

void OnBrokenPipe(int) {}

// SA_RESTART: a signal that arrives during a write must not make the write
// fail, which would end that output.
void Handle(int signal, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

} // namespace

// A handler that does nothing rather than SIG_IGN: an ignored signal stays
// ignored in the programs the run starts, a caught one returns to its default
// there.
void SurviveBrokenPipes() { Handle(SIGPIPE, OnBrokenPipe); }

void EndOnSignals(std::function<void()> onStop)
{
    if (::pipe2(g_signalPipe, O_CLOEXEC) != 0)
        return;
    // A handler must never block: when the pipe is full, one byte is enough.
    ::fcntl(g_signalPipe[1], F_SETFL, O_NONBLOCK);
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [onStop = std::move(onStop)] {
        if (onStop)
            onStop();
        Rename::StopWaitingProcesses();
        Rename::StopExifToolSessions();
        Platform::RemovePrivateTempFolders();
        ConsoleStream::Err().Write(QStringLiteral("\nferrowyn-cli: stopped\n"));
        std::_Exit(130);
    });
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        Handle(signal, OnSignal);
}

} // namespace Cli
