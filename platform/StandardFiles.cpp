// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/StandardFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Platform {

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

bool IsTerminal(std::FILE *file) { return ::isatty(::fileno(file)) == 1; }

} // namespace Platform
