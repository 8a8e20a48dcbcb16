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
//   FERROWYN_SHIM_TOUCH_ON_RENAME=1  a file renamed gets the time of now, as
//                             some FAT drivers through FUSE do
// and, to stop a run at any step on the disk, a count of its file-system
// calls on paths under one folder:
//   FERROWYN_SHIM_ROOT=DIR    only calls on paths under DIR count (required)
//   FERROWYN_SHIM_KILL_CALLS=KIND,...  the kinds that count: rename (rename,
//                             renameat, renameat2), link (link, linkat),
//                             unlink (unlink, unlinkat, remove), write (write,
//                             pwrite, writev, copy_file_range into a regular
//                             file), fsync (fsync, fdatasync), close (of a
//                             descriptor open for writing), mkdir
//                             (mkdir, mkdirat), create (open, openat, creat
//                             with O_CREAT); empty or unset: all of them
//   FERROWYN_SHIM_KILL_AT=N   the Nth counted call kills the process (SIGKILL)
//   FERROWYN_SHIM_KILL_WHEN=before|after  instead of making that call, or
//                             right after it is made (before when unset)
//   FERROWYN_SHIM_COUNT_FILE=PATH  one line per counted call is appended to
//                             PATH: "N<tab>kind<tab>function<tab>path"
// The count is kept in the process the library is first loaded into: the
// programs it starts (ExifTool) inherit a mark and count nothing, and
// neither does a forked child before it starts its program.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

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

// After a rename made: the file at its new name gets the time of now when
// asked to (FERROWYN_SHIM_TOUCH_ON_RENAME).
void TouchRenamed(int dirfd, const char *newpath)
{
    const char *touch = std::getenv("FERROWYN_SHIM_TOUCH_ON_RENAME");
    if (!touch || std::strcmp(touch, "1") != 0)
        return;
    struct stat st {};
    if (::fstatat(dirfd, newpath, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return;
    const struct timespec now[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    ::utimensat(dirfd, newpath, now, AT_SYMLINK_NOFOLLOW);
}

// The count of file-system calls (see the top of the file).
enum Kind : unsigned {
    KindRename = 1,
    KindLink = 2,
    KindUnlink = 4,
    KindWrite = 8,
    KindFsync = 16,
    KindClose = 32,
    KindMkdir = 64,
    KindCreate = 128,
};

struct KindName {
    Kind kind;
    const char *name;
};
constexpr KindName KindNames[] = {{KindRename, "rename"}, {KindLink, "link"},    {KindUnlink, "unlink"},
                                  {KindWrite, "write"},   {KindFsync, "fsync"},  {KindClose, "close"},
                                  {KindMkdir, "mkdir"},   {KindCreate, "create"}};

const char *NameOf(Kind kind)
{
    for (const KindName &known : KindNames)
        if (known.kind == kind)
            return known.name;
    return "?";
}

struct Count {
    bool on = false;
    pid_t owner = 0;
    unsigned kinds = 0;
    long killAt = 0;
    bool killAfter = false;
    char root[PATH_MAX] = {};
    size_t rootLength = 0;
    char file[PATH_MAX] = {};
    std::atomic<long> calls{0};
};

Count g_count;

constexpr char OwnerMark[] = "FERROWYN_SHIM_COUNT_OWNER";

__attribute__((constructor)) void SetUpCount()
{
    const char *root = std::getenv("FERROWYN_SHIM_ROOT");
    if (!root || !*root || std::strlen(root) >= sizeof g_count.root)
        return;
    // A program started by the counted one finds the mark and counts nothing.
    if (std::getenv(OwnerMark))
        return;
    char pid[32];
    std::snprintf(pid, sizeof pid, "%ld", static_cast<long>(::getpid()));
    ::setenv(OwnerMark, pid, 1);
    g_count.owner = ::getpid();
    std::strcpy(g_count.root, root);
    g_count.rootLength = std::strlen(root);
    while (g_count.rootLength > 1 && g_count.root[g_count.rootLength - 1] == '/')
        g_count.root[--g_count.rootLength] = '\0';
    const char *kinds = std::getenv("FERROWYN_SHIM_KILL_CALLS");
    if (kinds && *kinds) {
        for (const KindName &known : KindNames) {
            // Whole words of the comma-separated list.
            const size_t length = std::strlen(known.name);
            for (const char *at = std::strstr(kinds, known.name); at; at = std::strstr(at + 1, known.name))
                if ((at == kinds || at[-1] == ',') && (at[length] == '\0' || at[length] == ','))
                    g_count.kinds |= known.kind;
        }
    } else {
        for (const KindName &known : KindNames)
            g_count.kinds |= known.kind;
    }
    if (const char *at = std::getenv("FERROWYN_SHIM_KILL_AT"))
        g_count.killAt = std::atol(at);
    const char *when = std::getenv("FERROWYN_SHIM_KILL_WHEN");
    g_count.killAfter = when && std::strcmp(when, "after") == 0;
    const char *file = std::getenv("FERROWYN_SHIM_COUNT_FILE");
    if (file && std::strlen(file) < sizeof g_count.file)
        std::strcpy(g_count.file, file);
    g_count.on = true;
}

bool Counts(Kind kind) { return g_count.on && (g_count.kinds & kind) && ::getpid() == g_count.owner; }

// The path an open descriptor names ("" when it cannot be told).
void PathOfDescriptor(int fd, char *path, size_t size)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, size - 1);
    path[n > 0 ? n : 0] = '\0';
}

// `name` as a full path: relative to the folder `dirfd` or the current folder.
void FullPath(int dirfd, const char *name, char *path, size_t size)
{
    path[0] = '\0';
    if (!name)
        return;
    if (name[0] == '/') {
        std::snprintf(path, size, "%s", name);
        return;
    }
    char folder[PATH_MAX] = {};
    if (dirfd == AT_FDCWD) {
        if (!::getcwd(folder, sizeof folder))
            return;
    } else {
        PathOfDescriptor(dirfd, folder, sizeof folder);
    }
    std::snprintf(path, size, "%s/%s", folder, name);
}

bool UnderRoot(const char *path)
{
    return std::strncmp(path, g_count.root, g_count.rootLength) == 0
           && (path[g_count.rootLength] == '/' || path[g_count.rootLength] == '\0');
}

// Which descriptors a call counts on.
enum class Descriptor {
    Any,
    RegularFile,
    Written, // open for writing: closing one only read changes nothing on the disk
};

// One call that may count: counted (and logged) when made, and the process
// killed before the call, or right after it (Done), when it is the one.
class Step {
public:
    Step(Kind kind, const char *function, int dirfd, const char *name) : m_kind(kind)
    {
        if (!Counts(kind))
            return;
        const int saved = errno;
        char path[PATH_MAX + 64];
        FullPath(dirfd, name, path, sizeof path);
        Take(function, path);
        errno = saved;
    }
    // A call on the open descriptor `fd`, counted only when it is `on`.
    Step(Kind kind, const char *function, int fd, Descriptor on) : m_kind(kind)
    {
        if (!Counts(kind))
            return;
        const int saved = errno;
        struct stat st {};
        const bool counted = on == Descriptor::Any
                             || (on == Descriptor::RegularFile && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
                             || (on == Descriptor::Written && (::fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDONLY);
        if (counted) {
            char path[PATH_MAX];
            PathOfDescriptor(fd, path, sizeof path);
            Take(function, path);
        }
        errno = saved;
    }
    Step(const Step &) = delete;
    Step &operator=(const Step &) = delete;

    // The call was made.
    void Done() const
    {
        if (m_killAfter)
            ::raise(SIGKILL);
    }

private:
    void Take(const char *function, const char *path)
    {
        if (!*path || !UnderRoot(path))
            return;
        const long n = ++g_count.calls;
        if (g_count.file[0]) {
            char line[PATH_MAX + 128];
            const int length = std::snprintf(line, sizeof line, "%ld\t%s\t%s\t%s\n", n, NameOf(m_kind), function, path);
            using Open = int (*)(const char *, int, ...);
            using Write = ssize_t (*)(int, const void *, size_t);
            using Close = int (*)(int);
            const int fd = Next<Open>("open")(g_count.file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) {
                [[maybe_unused]] const ssize_t written = Next<Write>("write")(
                    fd, line, static_cast<size_t>(std::min<int>(length, sizeof line - 1)));
                Next<Close>("close")(fd);
            }
        }
        if (n != g_count.killAt)
            return;
        if (!g_count.killAfter)
            ::raise(SIGKILL);
        m_killAfter = true;
    }

    Kind m_kind;
    bool m_killAfter = false;
};

int OpenMode(int flags, va_list args)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, int) : 0;
}

bool Creates(int flags) { return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE; }

// Whether extended attributes are refused; errno is then set.
bool XattrRefused()
{
    const char *value = std::getenv("FERROWYN_SHIM_XATTR");
    if (!value || std::strcmp(value, "ENOTSUP") != 0)
        return false;
    errno = ENOTSUP;
    return true;
}

} // namespace

extern "C" {

int renameat2(int olddirfd, const char *oldpath, int newdirfd, const char *newpath, unsigned int flags)
{
    const Step step(KindRename, "renameat2", newdirfd, newpath);
    if (flags != 0) {
        if (const int err = ErrorFrom("FERROWYN_SHIM_NOREPLACE")) {
            OtherWriter("FERROWYN_SHIM_RACE", false);
            errno = err;
            step.Done();
            return -1;
        }
    }
    using Fn = int (*)(int, const char *, int, const char *, unsigned int);
    const int result = Next<Fn>("renameat2")(olddirfd, oldpath, newdirfd, newpath, flags);
    step.Done();
    if (result == 0)
        TouchRenamed(newdirfd, newpath);
    return result;
}

int renameat(int olddirfd, const char *oldpath, int newdirfd, const char *newpath)
{
    const Step step(KindRename, "renameat", newdirfd, newpath);
    using Fn = int (*)(int, const char *, int, const char *);
    const int result = Next<Fn>("renameat")(olddirfd, oldpath, newdirfd, newpath);
    step.Done();
    if (result == 0)
        TouchRenamed(newdirfd, newpath);
    return result;
}

int rename(const char *oldpath, const char *newpath)
{
    const Step step(KindRename, "rename", AT_FDCWD, newpath);
    using Fn = int (*)(const char *, const char *);
    const int result = Next<Fn>("rename")(oldpath, newpath);
    step.Done();
    if (result == 0)
        TouchRenamed(AT_FDCWD, newpath);
    // A copy's temporary file taking its name: the Nth may be killed there.
    static int copies = 0;
    if (result == 0 && std::strstr(oldpath, "/.ferrowyn-part-")) {
        ++copies;
        const char *kill = std::getenv("FERROWYN_SHIM_KILL_NAMED");
        if (kill && std::atoi(kill) == copies)
            ::raise(SIGKILL);
    }
    return result;
}

int link(const char *oldpath, const char *newpath)
{
    const Step step(KindLink, "link", AT_FDCWD, newpath);
    if (const int err = ErrorFrom("FERROWYN_SHIM_LINK")) {
        errno = err;
        step.Done();
        return -1;
    }
    using Fn = int (*)(const char *, const char *);
    const int result = Next<Fn>("link")(oldpath, newpath);
    step.Done();
    return result;
}

int linkat(int olddirfd, const char *oldpath, int newdirfd, const char *newpath, int flags)
{
    const Step step(KindLink, "linkat", newdirfd, newpath);
    if (const int err = ErrorFrom("FERROWYN_SHIM_LINK")) {
        errno = err;
        step.Done();
        return -1;
    }
    using Fn = int (*)(int, const char *, int, const char *, int);
    const int result = Next<Fn>("linkat")(olddirfd, oldpath, newdirfd, newpath, flags);
    step.Done();
    return result;
}

int unlink(const char *path)
{
    const Step step(KindUnlink, "unlink", AT_FDCWD, path);
    using Fn = int (*)(const char *);
    const int result = Next<Fn>("unlink")(path);
    step.Done();
    return result;
}

int unlinkat(int dirfd, const char *path, int flags)
{
    const Step step(KindUnlink, "unlinkat", dirfd, path);
    using Fn = int (*)(int, const char *, int);
    const int result = Next<Fn>("unlinkat")(dirfd, path, flags);
    step.Done();
    return result;
}

int remove(const char *path)
{
    const Step step(KindUnlink, "remove", AT_FDCWD, path);
    using Fn = int (*)(const char *);
    const int result = Next<Fn>("remove")(path);
    step.Done();
    return result;
}

ssize_t write(int fd, const void *buffer, size_t count)
{
    const Step step(KindWrite, "write", fd, Descriptor::RegularFile);
    using Fn = ssize_t (*)(int, const void *, size_t);
    const ssize_t result = Next<Fn>("write")(fd, buffer, count);
    step.Done();
    return result;
}

ssize_t pwrite(int fd, const void *buffer, size_t count, off_t offset)
{
    const Step step(KindWrite, "pwrite", fd, Descriptor::RegularFile);
    using Fn = ssize_t (*)(int, const void *, size_t, off_t);
    const ssize_t result = Next<Fn>("pwrite")(fd, buffer, count, offset);
    step.Done();
    return result;
}

ssize_t pwrite64(int fd, const void *buffer, size_t count, off64_t offset)
{
    const Step step(KindWrite, "pwrite64", fd, Descriptor::RegularFile);
    using Fn = ssize_t (*)(int, const void *, size_t, off64_t);
    const ssize_t result = Next<Fn>("pwrite64")(fd, buffer, count, offset);
    step.Done();
    return result;
}

ssize_t writev(int fd, const struct iovec *parts, int count)
{
    const Step step(KindWrite, "writev", fd, Descriptor::RegularFile);
    using Fn = ssize_t (*)(int, const struct iovec *, int);
    const ssize_t result = Next<Fn>("writev")(fd, parts, count);
    step.Done();
    return result;
}

ssize_t copy_file_range(int in, off64_t *inOffset, int out, off64_t *outOffset, size_t length, unsigned int flags)
{
    const Step step(KindWrite, "copy_file_range", out, Descriptor::RegularFile);
    using Fn = ssize_t (*)(int, off64_t *, int, off64_t *, size_t, unsigned int);
    const ssize_t result = Next<Fn>("copy_file_range")(in, inOffset, out, outOffset, length, flags);
    step.Done();
    return result;
}

int fdatasync(int fd)
{
    const Step step(KindFsync, "fdatasync", fd, Descriptor::Any);
    using Fn = int (*)(int);
    const int result = Next<Fn>("fdatasync")(fd);
    step.Done();
    return result;
}

int close(int fd)
{
    const Step step(KindClose, "close", fd, Descriptor::Written);
    using Fn = int (*)(int);
    const int result = Next<Fn>("close")(fd);
    step.Done();
    return result;
}

int mkdir(const char *path, mode_t mode)
{
    const Step step(KindMkdir, "mkdir", AT_FDCWD, path);
    using Fn = int (*)(const char *, mode_t);
    const int result = Next<Fn>("mkdir")(path, mode);
    step.Done();
    return result;
}

int mkdirat(int dirfd, const char *path, mode_t mode)
{
    const Step step(KindMkdir, "mkdirat", dirfd, path);
    using Fn = int (*)(int, const char *, mode_t);
    const int result = Next<Fn>("mkdirat")(dirfd, path, mode);
    step.Done();
    return result;
}

// The opens that create are counted; the others go straight through.
int open(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int mode = OpenMode(flags, args);
    va_end(args);
    using Fn = int (*)(const char *, int, ...);
    if (!Creates(flags))
        return Next<Fn>("open")(path, flags, mode);
    const Step step(KindCreate, "open", AT_FDCWD, path);
    const int result = Next<Fn>("open")(path, flags, mode);
    step.Done();
    return result;
}

int open64(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int mode = OpenMode(flags, args);
    va_end(args);
    using Fn = int (*)(const char *, int, ...);
    if (!Creates(flags))
        return Next<Fn>("open64")(path, flags, mode);
    const Step step(KindCreate, "open64", AT_FDCWD, path);
    const int result = Next<Fn>("open64")(path, flags, mode);
    step.Done();
    return result;
}

int openat(int dirfd, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int mode = OpenMode(flags, args);
    va_end(args);
    using Fn = int (*)(int, const char *, int, ...);
    if (!Creates(flags))
        return Next<Fn>("openat")(dirfd, path, flags, mode);
    const Step step(KindCreate, "openat", dirfd, path);
    const int result = Next<Fn>("openat")(dirfd, path, flags, mode);
    step.Done();
    return result;
}

int openat64(int dirfd, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int mode = OpenMode(flags, args);
    va_end(args);
    using Fn = int (*)(int, const char *, int, ...);
    if (!Creates(flags))
        return Next<Fn>("openat64")(dirfd, path, flags, mode);
    const Step step(KindCreate, "openat64", dirfd, path);
    const int result = Next<Fn>("openat64")(dirfd, path, flags, mode);
    step.Done();
    return result;
}

int creat(const char *path, mode_t mode)
{
    const Step step(KindCreate, "creat", AT_FDCWD, path);
    using Fn = int (*)(const char *, mode_t);
    const int result = Next<Fn>("creat")(path, mode);
    step.Done();
    return result;
}

int creat64(const char *path, mode_t mode)
{
    const Step step(KindCreate, "creat64", AT_FDCWD, path);
    using Fn = int (*)(const char *, mode_t);
    const int result = Next<Fn>("creat64")(path, mode);
    step.Done();
    return result;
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
    const Step step(KindFsync, "fsync", fd, Descriptor::Any);
    // Only the fsyncs of a copy's temporary file: each ends writing a
    // copy's data. The other writers come at the first.
    static int copies = 0;
    char link[64];
    char target[4096] = {};
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const bool copyData = ::readlink(link, target, sizeof target - 1) > 0 && std::strstr(target, "/.ferrowyn-part-");
    using Fn = int (*)(int);
    if (!copyData) {
        const int result = Next<Fn>("fsync")(fd);
        step.Done();
        return result;
    }
    ++copies;
    const char *kill = std::getenv("FERROWYN_SHIM_KILL");
    if (kill && std::atoi(kill) == copies)
        ::raise(SIGKILL);
    if (copies == 1) {
        OtherWriter("FERROWYN_SHIM_RACE", false);
        OtherWriter("FERROWYN_SHIM_STEAL", true);
    }
    const int result = Next<Fn>("fsync")(fd);
    step.Done();
    return result;
}

} // extern "C"
