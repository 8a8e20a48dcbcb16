// SPDX-License-Identifier: GPL-3.0-or-later
// Loaded with LD_PRELOAD into a program under test, this library makes the
// disk behave like a file system that lacks safe renames (FAT, exFAT, many
// FUSE mounts), and lets a second writer race the program. Environment:
//   FERROWYN_SHIM_NOREPLACE=EINVAL|ENOSYS|EOPNOTSUPP  renameat2 with flags fails so
//   FERROWYN_SHIM_LINK=EPERM|EOPNOTSUPP|ENOSYS         link and linkat fail so
//   FERROWYN_SHIM_RACE=PATH   when renameat2 is refused, and at the first
//                             fsync of a copy's temporary file, another writer writes "other writer" to
//                             PATH (created or emptied first, as a plain open does)
//   FERROWYN_SHIM_STEAL=PATH  at that fsync, another program removes PATH and puts
//                             its own file there
//   FERROWYN_SHIM_VANISH=PATH when the folder PATH is opened for listing,
//                             it is first renamed to PATH.moved: a folder
//                             that another program moves during a scan
//   FERROWYN_SHIM_KILL=N      the fsync that ends writing the Nth copy's data
//                             kills the process (SIGKILL): a copy that dies
//                             between writing and finishing
//   FERROWYN_SHIM_KILL_NAMED=N  the Nth copy is killed right after its
//                             temporary file took the copy's name: a copy
//                             that is made, and nothing after it
//   FERROWYN_SHIM_XATTR=ENOTSUP  extended attributes are refused, to set and
//                             to read, as FAT and exFAT refuse them
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Whether extended attributes are refused; errno is then set.
bool XattrRefused()
{
    const char *value = std::getenv("FERROWYN_SHIM_XATTR");
    if (!value || std::strcmp(value, "ENOTSUP") != 0)
        return false;
    errno = ENOTSUP;
    return true;
}

int ErrorFrom(const char *name)
{
    const char *value = std::getenv(name);
    if (!value || !*value)
        return 0;
    if (std::strcmp(value, "EINVAL") == 0)
        return EINVAL;
    if (std::strcmp(value, "ENOSYS") == 0)
        return ENOSYS;
    if (std::strcmp(value, "EOPNOTSUPP") == 0)
        return EOPNOTSUPP;
    if (std::strcmp(value, "EPERM") == 0)
        return EPERM;
    return EINVAL;
}

void OtherWriter(const char *variable, bool replace)
{
    const char *path = std::getenv(variable);
    if (!path || !*path)
        return;
    if (replace)
        ::unlink(path);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const char text[] = "other writer";
    [[maybe_unused]] const ssize_t n = ::write(fd, text, sizeof text - 1);
    ::close(fd);
}

template <class F>
F Next(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int renameat2(int olddirfd, const char *oldpath, int newdirfd, const char *newpath, unsigned int flags)
{
    if (flags != 0) {
        if (const int err = ErrorFrom("FERROWYN_SHIM_NOREPLACE")) {
            OtherWriter("FERROWYN_SHIM_RACE", false);
            errno = err;
            return -1;
        }
    }
    using Fn = int (*)(int, const char *, int, const char *, unsigned int);
    return Next<Fn>("renameat2")(olddirfd, oldpath, newdirfd, newpath, flags);
}

int link(const char *oldpath, const char *newpath)
{
    if (const int err = ErrorFrom("FERROWYN_SHIM_LINK")) {
        errno = err;
        return -1;
    }
    using Fn = int (*)(const char *, const char *);
    return Next<Fn>("link")(oldpath, newpath);
}

int linkat(int olddirfd, const char *oldpath, int newdirfd, const char *newpath, int flags)
{
    if (const int err = ErrorFrom("FERROWYN_SHIM_LINK")) {
        errno = err;
        return -1;
    }
    using Fn = int (*)(int, const char *, int, const char *, int);
    return Next<Fn>("linkat")(olddirfd, oldpath, newdirfd, newpath, flags);
}

DIR *opendir(const char *name)
{
    const char *vanish = std::getenv("FERROWYN_SHIM_VANISH");
    if (vanish && *vanish) {
        const size_t length = std::strlen(vanish);
        if (std::strncmp(name, vanish, length) == 0 && (name[length] == '\0' || std::strcmp(name + length, "/") == 0)) {
            char moved[4096];
            std::snprintf(moved, sizeof moved, "%s.moved", vanish);
            ::rename(vanish, moved);
        }
    }
    using Fn = DIR *(*)(const char *);
    return Next<Fn>("opendir")(name);
}

int rename(const char *oldpath, const char *newpath)
{
    using Fn = int (*)(const char *, const char *);
    const int result = Next<Fn>("rename")(oldpath, newpath);
    // Only a copy's temporary file taking its name counts.
    static int copies = 0;
    if (result == 0 && std::strstr(oldpath, "/.ferrowyn-part-")) {
        ++copies;
        const char *kill = std::getenv("FERROWYN_SHIM_KILL_NAMED");
        if (kill && std::atoi(kill) == copies)
            ::raise(SIGKILL);
    }
    return result;
}

int setxattr(const char *path, const char *name, const void *value, size_t size, int flags)
{
    if (XattrRefused())
        return -1;
    using Fn = int (*)(const char *, const char *, const void *, size_t, int);
    return Next<Fn>("setxattr")(path, name, value, size, flags);
}

int lsetxattr(const char *path, const char *name, const void *value, size_t size, int flags)
{
    if (XattrRefused())
        return -1;
    using Fn = int (*)(const char *, const char *, const void *, size_t, int);
    return Next<Fn>("lsetxattr")(path, name, value, size, flags);
}

int fsetxattr(int fd, const char *name, const void *value, size_t size, int flags)
{
    if (XattrRefused())
        return -1;
    using Fn = int (*)(int, const char *, const void *, size_t, int);
    return Next<Fn>("fsetxattr")(fd, name, value, size, flags);
}

ssize_t getxattr(const char *path, const char *name, void *value, size_t size)
{
    if (XattrRefused())
        return -1;
    using Fn = ssize_t (*)(const char *, const char *, void *, size_t);
    return Next<Fn>("getxattr")(path, name, value, size);
}

ssize_t lgetxattr(const char *path, const char *name, void *value, size_t size)
{
    if (XattrRefused())
        return -1;
    using Fn = ssize_t (*)(const char *, const char *, void *, size_t);
    return Next<Fn>("lgetxattr")(path, name, value, size);
}

ssize_t fgetxattr(int fd, const char *name, void *value, size_t size)
{
    if (XattrRefused())
        return -1;
    using Fn = ssize_t (*)(int, const char *, void *, size_t);
    return Next<Fn>("fgetxattr")(fd, name, value, size);
}

int fsync(int fd)
{
    // Only the fsyncs of a copy's temporary file: each ends writing a
    // copy's data. The other writers come at the first.
    static int copies = 0;
    char link[64];
    char target[4096] = {};
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const bool copyData = ::readlink(link, target, sizeof target - 1) > 0 && std::strstr(target, "/.ferrowyn-part-");
    if (!copyData) {
        using Fn = int (*)(int);
        return Next<Fn>("fsync")(fd);
    }
    ++copies;
    const char *kill = std::getenv("FERROWYN_SHIM_KILL");
    if (kill && std::atoi(kill) == copies)
        ::raise(SIGKILL);
    if (copies == 1) {
        OtherWriter("FERROWYN_SHIM_RACE", false);
        OtherWriter("FERROWYN_SHIM_STEAL", true);
    }
    using Fn = int (*)(int);
    return Next<Fn>("fsync")(fd);
}

} // extern "C"
