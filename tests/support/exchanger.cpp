// SPDX-License-Identifier: GPL-3.0-or-later
// Another program at work in the photos' folder: exchanges the names of two
// files again and again (renameat2 with RENAME_EXCHANGE: no content is lost),
// every INTERVAL microseconds, until it is killed; prints how many exchanges
// it made when it gets SIGTERM.
//
// Usage: exchanger A B INTERVAL_US
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void Stop(int) { g_stop = 1; }

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: exchanger A B INTERVAL_US\n");
        return 2;
    }
    std::signal(SIGTERM, Stop);
    const long interval = std::strtol(argv[3], nullptr, 10);
    long exchanges = 0;
    // Ready: the test starts its run only once this line is there.
    std::printf("started\n");
    std::fflush(stdout);
    while (!g_stop) {
        if (::renameat2(AT_FDCWD, argv[1], AT_FDCWD, argv[2], RENAME_EXCHANGE) == 0)
            ++exchanges;
        if (interval > 0)
            ::usleep(static_cast<useconds_t>(interval));
    }
    std::printf("%ld\n", exchanges);
    return 0;
}
