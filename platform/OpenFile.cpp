// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/OpenFile.h"

#include "platform/FileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Platform {

namespace {

// Kind comes from the mode bits; Link can only be seen through EntryStatusOf, since stat and fstat
// follow links and report what they lead to.
FileStatus StatusFrom(const struct stat &st)
{
    FileStatus status;
    status.kind = S_ISREG(st.st_mode)   ? FileStatus::Kind::Regular
                  : S_ISDIR(st.st_mode) ? FileStatus::Kind::Folder
                  : S_ISLNK(st.st_mode) ? FileStatus::Kind::Link
                                        : FileStatus::Kind::Other;
    status.size = static_cast<qint64>(st.st_size);
    // Seconds and nanoseconds fold into one count: 2 s and 500 ns give 2000000500.
    status.mtimeNs = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    status.device = static_cast<quint64>(st.st_dev);
    status.inode = static_cast<quint64>(st.st_ino);
    return status;
}

int OpenFlags(OpenMode mode, OpenOptions options)
{
    // O_CLOEXEC is set whatever the mode and options, so every File opened here is close-on-exec.
    int flags = O_CLOEXEC;
    switch (mode) {
    case OpenMode::Read:
        flags |= O_RDONLY;
        break;
    case OpenMode::Write:
        flags |= O_WRONLY;
        break;
    case OpenMode::ReadWrite:
        flags |= O_RDWR;
        break;
    }
    if (options & AppendOnly)
        flags |= O_APPEND;
    // The permissions given to open only count with O_CREAT, which only CreateNew sets.
    if (options & CreateNew)
        flags |= O_CREAT | O_EXCL;
    if (options & NoFollow)
        flags |= O_NOFOLLOW;
    if (options & NoWait)
        flags |= O_NONBLOCK;
    if (options & NoTerminal)
        flags |= O_NOCTTY;
    return flags;
}

int LockOperation(LockKind kind) { return kind == LockKind::Exclusive ? LOCK_EX : LOCK_SH; }

} // namespace

std::optional<FileStatus> StatusOf(const QByteArray &path)
{
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return std::nullopt;
    return StatusFrom(st);
}

std::optional<FileStatus> EntryStatusOf(const QByteArray &path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return std::nullopt;
    return StatusFrom(st);
}

std::optional<FileStatus> StatusOf(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return StatusFrom(st);
}

File &File::operator=(File &&other) noexcept
{
    // Without this check a self-move would close the descriptor and then take -1 from itself,
    // losing the file.
    if (this != &other) {
        Close();
        m_fd = other.Release();
    }
    return *this;
}

File File::Open(const QByteArray &path, OpenMode mode, OpenOptions options, unsigned permissions)
{
    return File(::open(path.constData(), OpenFlags(mode, options), static_cast<mode_t>(permissions)));
}

// Leaving -1 behind keeps the destructor and Close from closing the descriptor handed out.
int File::Release() { return std::exchange(m_fd, -1); }

void File::Close()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
}

void CloseFile(int fd) { ::close(fd); }

File OpenOwnRegularFile(const QByteArray &path, OpenMode mode, OpenOptions options, OpenRefusal *why)
{
    // Each refusal records its reason when `why` is given and returns a closed File; a `file`
    // already open is closed as it goes out of scope.
    auto refuse = [why](OpenRefusal reason) {
        if (why)
            *why = reason;
        return File();
    };
    // stat follows links, so a link is judged by the file it leads to; NoFollow in `options` makes
    // the open refuse it instead.
    struct stat before {};
    if (::stat(path.constData(), &before) != 0)
        return refuse(OpenRefusal::Failed);
    if (!S_ISREG(before.st_mode))
        return refuse(OpenRefusal::NotRegular);
    if (before.st_uid != ::geteuid())
        return refuse(OpenRefusal::OtherUser);
    File file = File::Open(path, mode, options | NoWait | NoTerminal);
    if (!file.IsOpen())
        return refuse(OpenRefusal::Failed);
    // The descriptor must show the device and inode seen by the stat before, or another file took
    // the name in between; then O_NONBLOCK is cleared so reads and writes wait again.
    struct stat now {};
    const int fd = file.Descriptor();
    if (::fstat(fd, &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != before.st_dev || now.st_ino != before.st_ino)
        return refuse(OpenRefusal::Changed);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (why)
        *why = OpenRefusal::None;
    return file;
}

qint64 Read(int fd, void *into, qint64 count)
{
    // Only EINTR is retried; a short read is returned as it is.
    for (;;) {
        const ssize_t n = ::read(fd, into, static_cast<size_t>(count));
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

// pread leaves the file position alone; a read of 0 means the file ended first, e.g. 10 bytes
// asked with 6 left at `offset` gives 6, then 0, and false.
bool ReadAt(int fd, void *into, qint64 count, qint64 offset)
{
    auto *bytes = static_cast<char *>(into);
    qint64 done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, bytes + done, static_cast<size_t>(count - done),
                                  static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool AppendWhole(int fd, const QByteArray &bytes, bool appendOnly)
{
    // A descriptor opened AppendOnly writes at the end by itself.
    if (!appendOnly && ::lseek(fd, 0, SEEK_END) < 0)
        return false;
    qsizetype done = 0;
    if (WriteFully(fd, bytes, &done))
        return true;
    // errno is kept so the caller sees the write's error, not one from lseek or ftruncate.
    const int err = errno;
    // The part written ends where the file offset stands now.
    const off_t end = done > 0 ? ::lseek(fd, 0, SEEK_CUR) : -1;
    // The cut goes back to where the append began: a 100-byte file with 30 bytes written leaves
    // the offset at 130 and is cut to 100.
    if (end >= done) {
        [[maybe_unused]] const int cut = ::ftruncate(fd, end - done);
    }
    errno = err;
    return false;
}

// The seek also moves the descriptor's position to the end.
qint64 EndOffset(int fd) { return ::lseek(fd, 0, SEEK_END); }

bool Truncate(int fd, qint64 size) { return ::ftruncate(fd, static_cast<off_t>(size)) == 0; }

bool SyncData(int fd) { return ::fdatasync(fd) == 0; }

bool SetPermissions(int fd, unsigned permissions) { return ::fchmod(fd, static_cast<mode_t>(permissions)) == 0; }

bool Lock(int fd, LockKind kind) { return ::flock(fd, LockOperation(kind)) == 0; }

LockOutcome TryLock(int fd, LockKind kind)
{
    if (::flock(fd, LockOperation(kind) | LOCK_NB) == 0)
        return LockOutcome::Locked;
    // EWOULDBLOCK from a LOCK_NB flock means a conflicting lock is held; any other errno is a
    // failure.
    return errno == EWOULDBLOCK ? LockOutcome::Held : LockOutcome::Failed;
}

} // namespace Platform
