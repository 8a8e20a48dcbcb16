// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace Platform {

namespace {

int g_signalPipe[2] = {-1, -1};

// Async-signal-safe: one byte into the pipe, which the event loop reads.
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

void OnStopSignals(std::function<void()> onStop)
{
    if (::pipe2(g_signalPipe, O_CLOEXEC) != 0)
        return;
    // A handler must never block: when the pipe is full, one byte is enough.
    ::fcntl(g_signalPipe[1], F_SETFL, O_NONBLOCK);
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    ::fcntl(g_signalPipe[0], F_SETFL, O_NONBLOCK);
    QObject::connect(notifier, &QSocketNotifier::activated, [onStop = std::move(onStop)] {
        // Drained first: one call for the signals that came, not one for
        // every time events run while a byte waits.
        char bytes[64];
        while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        if (onStop)
            onStop();
    });
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        Handle(signal, OnSignal);
}

} // namespace Platform
