// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFlags>

#include <optional>

// Open files: descriptors, what the system tells of a file, reading,
// appending and locking. Names are raw bytes (QFile::encodeName). A call
// that fails leaves the reason in errno.
namespace Platform {

// What stat tells of a file.
struct FileStatus {
    enum class Kind {
        Regular,
        Folder,
        Link,
        Other, // a FIFO, a socket or a device
    };
    Kind kind = Kind::Other;
    qint64 size = 0;
    qint64 mtimeNs = 0; // modification time, ns since the epoch
    quint64 device = 0;
    quint64 inode = 0;

    bool IsRegular() const { return kind == Kind::Regular; }
    bool IsFolder() const { return kind == Kind::Folder; }
    // The same entry on the same file system.
    bool SameFile(const FileStatus &other) const { return device == other.device && inode == other.inode; }
};

// The file at `path`, links followed (stat); nothing when it cannot be told.
std::optional<FileStatus> StatusOf(const QByteArray &path);
// The entry at `path` itself, a link not followed (lstat).
std::optional<FileStatus> EntryStatusOf(const QByteArray &path);
// The open file (fstat).
std::optional<FileStatus> StatusOf(int fd);

enum class OpenMode {
    Read,
    Write,
    ReadWrite,
};

enum OpenOption : unsigned {
    AppendOnly = 1,  // every write goes to the end (O_APPEND)
    CreateNew = 2,   // the file is made, and the open fails (EEXIST) when the name is taken (O_CREAT | O_EXCL)
    NoFollow = 4,    // a symbolic link at the name is refused (O_NOFOLLOW)
    NoWait = 8,      // opening a FIFO or a device returns at once (O_NONBLOCK)
    NoTerminal = 16, // a terminal never becomes the controlling one (O_NOCTTY)
};
Q_DECLARE_FLAGS(OpenOptions, OpenOption)

// An open descriptor, closed when the object goes. Every descriptor is
// opened close-on-exec: the programs the run starts inherit none.
class File {
public:
    File() = default;
    explicit File(int fd) : m_fd(fd) {}
    ~File() { Close(); }
    File(File &&other) noexcept : m_fd(other.Release()) {}
    File &operator=(File &&other) noexcept;
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    // Opens `path`; a closed File (errno set) when it cannot. A new file
    // (CreateNew) is given `permissions`, less the umask.
    static File Open(const QByteArray &path, OpenMode mode, OpenOptions options = {}, unsigned permissions = 0600);

    bool IsOpen() const { return m_fd >= 0; }
    int Descriptor() const { return m_fd; }
    // The descriptor, which the caller closes from now on (CloseFile).
    int Release();
    void Close();

private:
    int m_fd = -1;
};

void CloseFile(int fd);

// Why OpenOwnRegularFile refused a file.
enum class OpenRefusal {
    None,
    Failed,     // the look or the open failed: see errno
    NotRegular, // a folder, a FIFO, a device...
    OtherUser,  // the file belongs to another user
    Changed,    // the file at the name was replaced while it was opened
};

// Opens a regular file that belongs to this user (the effective one). The
// name is looked at before it is opened, and the open does not wait, so
// that a FIFO or a device is refused at once: opening one can block or act
// on the device. The open file must be the one looked at. Reads and writes
// wait again once it is open. A closed File when it is refused, and why in
// `why`.
File OpenOwnRegularFile(const QByteArray &path, OpenMode mode, OpenOptions options, OpenRefusal *why);

// Reads up to `count` bytes at the file position, going on after
// interruptions: the number read, 0 at the end, -1 on an error.
qint64 Read(int fd, void *into, qint64 count);
// Reads exactly `count` bytes at `offset` (pread), going on after
// interruptions; false on an error or when the file ends before.
bool ReadAt(int fd, void *into, qint64 count, qint64 offset);

// Writes all of `bytes` at the end of the file. Bytes that cannot be written
// whole are cut off again, so that nothing is left of them. False (errno
// set, as the write left it) when they were not written. `appendOnly`: the
// descriptor was opened AppendOnly (no seek is needed first).
bool AppendWhole(int fd, const QByteArray &bytes, bool appendOnly = false);
// The length of the file as the write position sees it; -1 on an error.
qint64 EndOffset(int fd);
// Cuts the file to `size` bytes (ftruncate).
bool Truncate(int fd, qint64 size);
// Flushes the file's data to disk (fdatasync).
bool SyncData(int fd);
// Sets the permission bits of the open file (fchmod).
bool SetPermissions(int fd, unsigned permissions);

// Advisory locks on a whole file (flock): held by the open file and shared
// by its copies, given up when the last of them is closed.
enum class LockKind {
    Shared,
    Exclusive,
};
enum class LockOutcome {
    Locked,
    Held,   // another open file holds a lock that conflicts
    Failed, // see errno
};
// Takes the lock, waiting while another holds one that conflicts.
bool Lock(int fd, LockKind kind);
// Takes the lock only when it is free now.
LockOutcome TryLock(int fd, LockKind kind);

} // namespace Platform

Q_DECLARE_OPERATORS_FOR_FLAGS(Platform::OpenOptions)
