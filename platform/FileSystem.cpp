// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileSystem.h"

#include "platform/RuntimeError.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Platform {

namespace {

bool MatchFrom(QStringView name, QStringView pattern)
{
    // Iterative glob match with backtracking on the last "*".
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            starP = p++;
            starN = n;
        } else if (p < pattern.size()
                   && (pattern[p] == QLatin1Char('?')
                       || QStringView(name.mid(n, 1)).compare(pattern.mid(p, 1), Qt::CaseInsensitive) == 0)) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

int AttributesOf(const struct stat &entry, bool dotName, bool linkToFolder)
{
    int attributes = 0;
    if (S_ISLNK(entry.st_mode)) {
        attributes |= AttrReparsePoint;
        if (linkToFolder)
            attributes |= AttrDirectory;
    } else {
        if (S_ISDIR(entry.st_mode))
            attributes |= AttrDirectory;
        else if (S_ISREG(entry.st_mode))
            attributes |= AttrArchive;
        if (!(entry.st_mode & S_IWUSR))
            attributes |= AttrReadOnly;
    }
    if (dotName)
        attributes |= AttrHidden;
    return attributes;
}

bool IsDotName(const char *name)
{
    return name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// Whether the bytes come back unchanged from their decoded text.
bool RoundTrips(const QByteArray &bytes, const QString &decoded)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return QFile::encodeName(decoded) == bytes;
    return true;
}

struct DirCloser {
    void operator()(DIR *dir) const { ::closedir(dir); }
};

} // namespace

int FileAttributes(const QString &path)
{
    QByteArray bytes = QFile::encodeName(path);
    if (bytes.isEmpty())
        return -1;
    struct stat entry {};
    if (::lstat(bytes.constData(), &entry) != 0)
        return -1;
    while (bytes.size() > 1 && bytes.endsWith('/'))
        bytes.chop(1);
    const QByteArray name = bytes.mid(bytes.lastIndexOf('/') + 1);
    bool linkToFolder = false;
    if (S_ISLNK(entry.st_mode)) {
        struct stat target {};
        linkToFolder = ::stat(bytes.constData(), &target) == 0 && S_ISDIR(target.st_mode);
    }
    return AttributesOf(entry, IsDotName(name.constData()), linkToFolder);
}

RawListing ListFolderRaw(const QString &folder, RawKind kind, const std::function<bool(const QString &)> &wanted)
{
    const QByteArray path = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    std::unique_ptr<DIR, DirCloser> dir(::opendir(path.constData()));
    if (!dir) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            throw RuntimeError(ErrPathNotFound, QStringLiteral("Path not found"));
        throw HostError(err, folder);
    }
    const int fd = ::dirfd(dir.get());
    RawListing listing;
    struct stat self {};
    if (::fstat(fd, &self) == 0) {
        listing.device = static_cast<quint64>(self.st_dev);
        listing.inode = static_cast<quint64>(self.st_ino);
    }

    std::vector<std::pair<QByteArray, RawEntry>> found;
    for (;;) {
        errno = 0;
        const dirent *ent = ::readdir(dir.get());
        if (!ent) {
            if (errno != 0)
                throw HostError(errno, folder);
            break;
        }
        const char *raw = ent->d_name;
        if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0)
            continue;

        // The kind: from the listing where it says, else from the entry itself.
        struct stat entry {};
        bool haveEntry = false;
        unsigned char type = ent->d_type;
        if (type == DT_UNKNOWN) {
            if (::fstatat(fd, raw, &entry, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // gone since it was listed
            haveEntry = true;
            type = S_ISDIR(entry.st_mode)   ? DT_DIR
                   : S_ISREG(entry.st_mode) ? DT_REG
                   : S_ISLNK(entry.st_mode) ? DT_LNK
                                            : DT_UNKNOWN;
        }
        if (kind == RawKind::Folders && type != DT_DIR)
            continue;
        if (kind == RawKind::Files) {
            if (type == DT_LNK) {
                struct stat target {};
                if (::fstatat(fd, raw, &target, 0) != 0 || !S_ISREG(target.st_mode))
                    continue; // dangling, or a link to a folder or a device
            } else if (type != DT_REG) {
                continue; // folders, pipes, sockets, devices: nothing to read as a photo
            }
        }

        const QByteArray bytes(raw);
        const QString name = QFile::decodeName(bytes);
        if (!RoundTrips(bytes, name)) {
            if (!wanted || wanted(name)) {
                ++listing.undecodable;
                listing.undecodableNames << bytes;
            }
            continue;
        }
        if (wanted && !wanted(name))
            continue;
        // A plain file the listing names as such is not read for its
        // attributes: only a hidden one needs them.
        if (!haveEntry && type == DT_REG && !IsDotName(raw)) {
            found.emplace_back(bytes, RawEntry{name, AttrArchive});
            continue;
        }
        if (!haveEntry && ::fstatat(fd, raw, &entry, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        found.emplace_back(bytes, RawEntry{name, AttributesOf(entry, IsDotName(raw), false)});
    }

    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    listing.entries.reserve(static_cast<qsizetype>(found.size()));
    for (auto &item : found)
        listing.entries.append(std::move(item.second));
    return listing;
}

bool MatchesPattern(const QString &name, const QString &pattern) { return MatchFrom(name, pattern); }

QStringList ListMatchingFiles(const QString &pathPattern, QChar sep)
{
    const qsizetype cut = pathPattern.lastIndexOf(sep);
    const QString folder = cut < 0 ? QStringLiteral(".") : pathPattern.left(cut + 1);
    const QString pattern = pathPattern.mid(cut + 1);
    if (pattern.isEmpty())
        return {};
    QDir dir(folder);
    if (!dir.exists())
        return {};
    QStringList names;
    const QStringList entries = dir.entryList(QDir::Files | QDir::System, QDir::Name);
    for (const QString &entry : entries)
        if (!entry.startsWith(QLatin1Char('.')) && MatchesPattern(entry, pattern))
            names << entry;
    return names;
}

QStringList FilesOfFolder(const QString &folder)
{
    QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    if (!dir.exists())
        throw RuntimeError(ErrPathNotFound, QStringLiteral("Path not found"));
    return dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

bool WriteFully(int fd, const QByteArray &bytes, qsizetype *written)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (written)
                *written = done;
            return false;
        }
        done += n;
    }
    if (written)
        *written = done;
    return true;
}

bool RemoveFile(const QByteArray &path) { return ::unlink(path.constData()) == 0; }

bool RemoveFolder(const QByteArray &path) { return ::rmdir(path.constData()) == 0; }

bool SetPermissions(const QByteArray &path, unsigned permissions)
{
    return ::chmod(path.constData(), static_cast<mode_t>(permissions)) == 0;
}

bool SyncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

QByteArray RealPath(const QByteArray &path)
{
    char *resolved = ::realpath(path.constData(), nullptr);
    if (!resolved)
        return {};
    QByteArray real(resolved);
    std::free(resolved);
    return real;
}

QByteArray CurrentFolder()
{
    char *current = ::getcwd(nullptr, 0);
    if (!current)
        return {};
    QByteArray folder(current);
    std::free(current);
    return folder;
}

bool MayWriteIn(const QString &folder, QString *why)
{
    const QString path = folder.isEmpty() ? QStringLiteral(".") : folder;
    if (::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0)
        return true;
    if (why)
        *why = HostError(errno, path).Description();
    return false;
}

bool MakeFolder(const QString &path, bool *existed, QString *why)
{
    // The mode asked for is filtered by the user's umask, as for any folder
    // the user makes.
    if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0) {
        *existed = false;
        return true;
    }
    *existed = errno == EEXIST;
    if (why && !*existed)
        *why = HostError(errno, path).Description();
    return false;
}

namespace {

bool ReadFull(int fd, char *buffer, qsizetype size, qsizetype *got)
{
    *got = 0;
    while (*got < size) {
        const ssize_t n = ::read(fd, buffer + *got, static_cast<size_t>(size - *got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        *got += n;
    }
    return true;
}

} // namespace

bool SameContent(const QByteArray &a, const QByteArray &b)
{
    const int fa = ::open(a.constData(), O_RDONLY | O_CLOEXEC);
    if (fa < 0)
        return false;
    const int fb = ::open(b.constData(), O_RDONLY | O_CLOEXEC);
    if (fb < 0) {
        ::close(fa);
        return false;
    }
    constexpr qsizetype Chunk = 1 << 16;
    QByteArray bufA(Chunk, Qt::Uninitialized), bufB(Chunk, Qt::Uninitialized);
    bool same = true;
    for (;;) {
        qsizetype gotA = 0, gotB = 0;
        if (!ReadFull(fa, bufA.data(), Chunk, &gotA) || !ReadFull(fb, bufB.data(), Chunk, &gotB) || gotA != gotB
            || std::memcmp(bufA.constData(), bufB.constData(), static_cast<size_t>(gotA)) != 0) {
            same = false;
            break;
        }
        if (gotA < Chunk)
            break;
    }
    ::close(fa);
    ::close(fb);
    return same;
}

void RenameNoReplace(const QString &from, const QString &to)
{
    RenameNoReplace(QFile::encodeName(from), QFile::encodeName(to));
}

namespace {

// The numbers that tell our temporary files and claims apart within this process.
std::atomic<unsigned> g_leftoverSequence{0};

// Errors by which a file system says it cannot do what was asked, as
// opposed to a reason in the files themselves.
bool Refused(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == ENOTTY; }

bool LinkRefused(int err) { return Refused(err) || err == EPERM || err == EMLINK; }

QByteArray FolderPart(const QByteArray &path) { return path.left(path.lastIndexOf('/') + 1); }

QByteArray NamePart(const QByteArray &path) { return path.mid(path.lastIndexOf('/') + 1); }

QByteArray MarkerFor(qint64 pid, unsigned sequence)
{
    return QByteArray(ClaimMarker) + QByteArray::number(pid) + '-' + QByteArray::number(sequence) + '\n';
}

// ".ferrowyn-part-PID-N-NAME" beside `target`; NAME is left out when the
// whole would be too long for a name.
QByteArray NotePath(const QByteArray &target, unsigned sequence)
{
    QByteArray note = QByteArray(LeftoverPrefix) + QByteArray::number(static_cast<qint64>(::getpid())) + '-'
                      + QByteArray::number(sequence) + '-';
    const QByteArray name = NamePart(target);
    if (note.size() + name.size() <= NAME_MAX)
        note += name;
    return FolderPart(target) + note;
}

// A name claimed with O_EXCL, holding the marker: ours for as long as the
// entry at the name is still this file with this content.
class Claim {
public:
    Claim(const QByteArray &target, unsigned sequence) : m_target(target), m_marker(MarkerFor(::getpid(), sequence))
    {
        m_fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
        if (m_fd < 0)
            throw HostError(errno, QFile::decodeName(target));
        struct stat st {};
        if (!WriteFully(m_fd, m_marker) || ::fstat(m_fd, &st) != 0) {
            const int err = errno;
            // Just made by us and not yet given to anyone: it goes.
            ::unlink(target.constData());
            ::close(m_fd);
            m_fd = -1;
            throw HostError(err, QFile::decodeName(target));
        }
        m_device = st.st_dev;
        m_inode = st.st_ino;
    }
    ~Claim()
    {
        if (m_fd >= 0) {
            if (!m_used && StillOurs())
                ::unlink(m_target.constData());
            ::close(m_fd);
        }
    }
    Claim(const Claim &) = delete;
    Claim &operator=(const Claim &) = delete;

    // The entry at the name is still the claim as we made it.
    bool StillOurs() const
    {
        struct stat st {};
        return ::lstat(m_target.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == m_device
               && st.st_ino == m_inode && st.st_size == m_marker.size();
    }
    // The claim was replaced by the file it was made for.
    void Used() { m_used = true; }

private:
    QByteArray m_target;
    QByteArray m_marker;
    int m_fd = -1;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    bool m_used = false;
};

// Removes a file of our own when it goes out of scope, unless kept.
class OwnFile {
public:
    explicit OwnFile(QByteArray path) : m_path(std::move(path)) {}
    ~OwnFile()
    {
        if (!m_kept)
            ::unlink(m_path.constData());
    }
    OwnFile(const OwnFile &) = delete;
    OwnFile &operator=(const OwnFile &) = delete;
    void Keep() { m_kept = true; }
    const QByteArray &Path() const { return m_path; }

private:
    QByteArray m_path;
    bool m_kept = false;
};

// Makes the note for a claim: an empty file of our own naming the claim.
std::unique_ptr<OwnFile> MakeNote(const QByteArray &target, unsigned sequence, const QString &reported)
{
    const QByteArray note = NotePath(target, sequence);
    const int fd = ::open(note.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0)
        throw HostError(errno, reported);
    ::close(fd);
    return std::make_unique<OwnFile>(note);
}

// The last resort of a rename that may not replace: claim the name, then
// rename over the claim once it is certain that it is still ours.
void RenameOverClaim(const QByteArray &src, const QByteArray &dst)
{
    const unsigned sequence = ++g_leftoverSequence;
    const auto note = MakeNote(dst, sequence, QFile::decodeName(src));
    Claim claim(dst, sequence);
    if (!claim.StillOurs())
        throw RuntimeError(ErrFileExists, QStringLiteral("File already exists"));
    if (::rename(src.constData(), dst.constData()) != 0)
        throw HostError(errno, QFile::decodeName(src));
    claim.Used();
}

void SyncFolderOf(const QByteArray &path)
{
    const QByteArray folder = FolderPart(path);
    SyncFolder(folder.isEmpty() ? QByteArrayLiteral(".") : folder);
}

// Copies the rest of `in` into `out`: in the kernel where it can, else
// through a buffer.
bool CopyData(int in, int out)
{
    for (;;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n == 0)
            return true;
        if (n > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP && errno != EBADF)
            return false;
        break;
    }
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), static_cast<size_t>(buffer.size()));
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (!WriteFully(out, QByteArray::fromRawData(buffer.constData(), n)))
            return false;
    }
}

} // namespace

bool ProcessRuns(qint64 pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

void RenameNoReplace(const QByteArray &src, const QByteArray &dst)
{
    const QString from = QFile::decodeName(src);
    const QString to = QFile::decodeName(dst);
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return;
    if (!Refused(errno))
        throw HostError(errno, errno == EEXIST ? to : from);
#endif
    // File systems without an atomic no-replace rename: a hard link fails
    // when the target exists, then the old name goes.
    if (::link(src.constData(), dst.constData()) == 0) {
        if (::unlink(src.constData()) != 0) {
            const int err = errno;
            ::unlink(dst.constData());
            throw HostError(err, from);
        }
        return;
    }
    if (!LinkRefused(errno))
        throw HostError(errno, errno == EEXIST ? to : from);
    RenameOverClaim(src, dst);
}

QString CopyStepReason(CopyStep step, const QString &reason)
{
    switch (step) {
    case CopyStep::Temporary:
        return QStringLiteral("could not make the copy's temporary file in the folder: %1").arg(reason);
    case CopyStep::Write:
        return QStringLiteral("could not write the copy: %1").arg(reason);
    case CopyStep::Name:
        return QStringLiteral("could not give the copy its name: %1").arg(reason);
    }
    return reason;
}

void CopyNoReplace(const QString &from, const QString &to, const FileIdentity *expected)
{
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    // Opened without waiting, so that a FIFO or a device never blocks, and
    // then refused unless it is a regular file.
    const int in = ::open(src.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (in < 0)
        throw HostError(errno, from);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closeIn{in};
    struct stat st {};
    if (::fstat(in, &st) != 0)
        throw HostError(errno, from);
    if (!S_ISREG(st.st_mode))
        throw RuntimeError(ErrPathFileAccess, QStringLiteral("Not a regular file"));
    // The file opened is the one whose date names the copy, or none is made.
    if (expected
        && (static_cast<quint64>(st.st_dev) != expected->device || static_cast<quint64>(st.st_ino) != expected->inode
            || static_cast<qint64>(st.st_size) != expected->size
            || static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec != expected->modifiedNs))
        throw RuntimeError(ErrPathFileAccess, FileChangedReason());
    ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);

    // The temporary file first, so that a claim left by a killed copy is
    // always named by a note; then the claim, before any data is written.
    const unsigned sequence = ++g_leftoverSequence;
    const QByteArray tempPath = NotePath(dst, sequence);
    const int out = ::open(tempPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (out < 0) {
        const RuntimeError error = HostError(errno, to);
        throw RuntimeError(error.Number(), CopyStepReason(CopyStep::Temporary, error.Description()));
    }
    OwnFile temp(tempPath);
    // The mark before anything else, so that it is flushed with the data. A
    // file system that keeps no extended attributes refuses it: the copy
    // then has none.
    if (const std::optional<FileStatus> source = StatusOf(in)) {
        const QByteArray mark = CopyMarkFor(*source);
        [[maybe_unused]] const int marked = ::fsetxattr(out, CopyMarkName, mark.constData(),
                                                        static_cast<size_t>(mark.size()), 0);
    }
    bool outOpen = true;
    struct OutCloser {
        int fd;
        bool &open;
        ~OutCloser()
        {
            if (open)
                ::close(fd);
        }
    } closeOut{out, outOpen};
    Claim claim(dst, sequence);

    if (!CopyData(in, out) || ::fsync(out) != 0) {
        const RuntimeError error = HostError(errno, to);
        throw RuntimeError(error.Number(), CopyStepReason(CopyStep::Write, error.Description()));
    }
    // The source's permissions (not its set-id bits) and modification time.
    ::fchmod(out, st.st_mode & 0777);
    const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    ::futimens(out, times);
    outOpen = false;
    if (::close(out) != 0)
        throw HostError(errno, to);

    if (!claim.StillOurs())
        throw RuntimeError(ErrFileExists, QStringLiteral("File already exists"));
    if (::rename(tempPath.constData(), dst.constData()) != 0) {
        const RuntimeError error = HostError(errno, to);
        throw RuntimeError(error.Number(), CopyStepReason(CopyStep::Name, error.Description()));
    }
    claim.Used();
    temp.Keep();
    SyncFolderOf(dst);
}

QByteArray CopyMarkFor(const FileStatus &source)
{
    return QByteArray::number(source.device) + ':' + QByteArray::number(source.inode) + ':'
           + QByteArray::number(source.size) + ':' + QByteArray::number(source.mtimeNs);
}

CopyMark ReadCopyMark(const QByteArray &path)
{
    CopyMark mark;
    // A mark of ours is short: a longer value is none of ours.
    char value[256];
    const ssize_t n = ::lgetxattr(path.constData(), CopyMarkName, value, sizeof value);
    if (n >= 0) {
        mark.kind = CopyMark::Kind::Value;
        mark.value = QByteArray(value, n);
    } else if (errno == ENODATA) {
        mark.kind = CopyMark::Kind::None;
    } else if (errno == ERANGE) {
        mark.kind = CopyMark::Kind::Value;
        mark.value = QByteArrayLiteral("(too long)");
    } else if (errno == EOPNOTSUPP) { // ENOTSUP: the same number
        mark.kind = CopyMark::Kind::NotKept;
    }
    return mark;
}

namespace {

// What killed runs left in a folder (a path ending in "/"): their notes and
// temporary files, and the claims those name that still hold the marker.
struct Leftovers {
    QList<QByteArray> notes;
    QList<QByteArray> claims;
};

Leftovers FindLeftovers(const QByteArray &path)
{
    Leftovers found;
    std::unique_ptr<DIR, DirCloser> dir(::opendir(path.constData()));
    if (!dir)
        return found;
    const QByteArray prefix(LeftoverPrefix);
    QList<QByteArray> notes;
    while (const dirent *ent = ::readdir(dir.get())) {
        const QByteArray name(ent->d_name);
        if (name.startsWith(prefix))
            notes << name;
    }
    dir.reset();

    for (const QByteArray &note : std::as_const(notes)) {
        // PID-N-NAME
        const QByteArray rest = note.mid(prefix.size());
        const qsizetype dash1 = rest.indexOf('-');
        const qsizetype dash2 = dash1 < 0 ? -1 : rest.indexOf('-', dash1 + 1);
        if (dash2 < 0)
            continue;
        bool pidOk = false, sequenceOk = false;
        const qint64 pid = rest.left(dash1).toLongLong(&pidOk);
        const unsigned sequence = rest.mid(dash1 + 1, dash2 - dash1 - 1).toUInt(&sequenceOk);
        if (!pidOk || !sequenceOk || pid == ::getpid() || ProcessRuns(pid))
            continue;
        found.notes << note;
        const QByteArray claimed = rest.mid(dash2 + 1);
        if (claimed.isEmpty() || claimed == "." || claimed == "..")
            continue;
        // A claim counts only while it is still exactly what was written, or
        // empty: the run was killed between making it and writing its text
        // (the note is made first, so that such a claim is always named).
        const QByteArray claimPath = path + claimed;
        const QByteArray marker = MarkerFor(pid, sequence);
        struct stat st {};
        if (::lstat(claimPath.constData(), &st) != 0 || !S_ISREG(st.st_mode)
            || (st.st_size != marker.size() && st.st_size != 0))
            continue;
        if (st.st_size == 0) {
            found.claims << claimed;
            continue;
        }
        const int fd = ::open(claimPath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
        if (fd < 0)
            continue;
        QByteArray content(marker.size() + 1, '\0');
        const ssize_t got = ::read(fd, content.data(), static_cast<size_t>(content.size()));
        ::close(fd);
        if (got == marker.size() && content.left(got) == marker)
            found.claims << claimed;
    }
    return found;
}

QByteArray FolderBytes(const QString &folder)
{
    QByteArray path = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    if (!path.endsWith('/'))
        path += '/';
    return path;
}

} // namespace

QStringList LeftoverClaims(const QString &folder)
{
    QStringList names;
    for (const QByteArray &claim : FindLeftovers(FolderBytes(folder)).claims)
        names << QFile::decodeName(claim);
    return names;
}

int RemoveLeftovers(const QString &folder)
{
    const QByteArray path = FolderBytes(folder);
    const Leftovers found = FindLeftovers(path);
    int removed = 0;
    for (const QByteArray &claim : found.claims)
        if (::unlink((path + claim).constData()) == 0)
            ++removed;
    for (const QByteArray &note : found.notes)
        if (::unlink((path + note).constData()) == 0)
            ++removed;
    return removed;
}

QString ShowableName(const QByteArray &bytes)
{
    QString shown;
    auto escape = [&shown](unsigned char byte) { shown += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0')); };
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const qsizetype length = lead < 0x80                   ? 1
                                 : lead >= 0xC2 && lead < 0xE0 ? 2
                                 : lead >= 0xE0 && lead < 0xF0 ? 3
                                 : lead >= 0xF0 && lead < 0xF5 ? 4
                                                               : 0;
        if (length == 1) {
            if (lead < 0x20 || lead == 0x7F)
                escape(lead);
            else
                shown += QLatin1Char(static_cast<char>(lead));
            ++i;
            continue;
        }
        const QByteArray sequence = bytes.mid(i, length);
        const QString decoded = length > 0 && sequence.size() == length ? QString::fromUtf8(sequence) : QString();
        const QList<uint> codes = decoded.toUcs4();
        if (codes.size() == 1 && decoded.toUtf8() == sequence && codes[0] != 0xFFFD
            && !(codes[0] >= 0x80 && codes[0] <= 0x9F)) {
            shown += decoded;
            i += length;
        } else {
            escape(lead);
            ++i;
        }
    }
    return shown;
}

bool IsSpecialFile(const QString &path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode);
}

namespace {

// The name with its ASCII letters in the other case; empty when it has none.
QByteArray SwappedCase(const QByteArray &name)
{
    QByteArray swapped = name;
    bool changed = false;
    for (char &c : swapped) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
            changed = true;
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
            changed = true;
        }
    }
    return changed ? swapped : QByteArray();
}

// 1: the swapped name leads to the same entry; 0: it does not; -1: no letters.
int SameUnderSwappedCase(const QByteArray &folder, const QByteArray &name)
{
    const QByteArray swapped = SwappedCase(name);
    if (swapped.isEmpty())
        return -1;
    struct stat a {
    }, b{};
    if (::lstat((folder + name).constData(), &a) != 0)
        return -1;
    if (::lstat((folder + swapped).constData(), &b) != 0)
        return 0;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino ? 1 : 0;
}

} // namespace

bool IsCaseInsensitiveFolder(const QString &folder)
{
    QByteArray path = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    if (!path.endsWith('/'))
        path += '/';
    {
        std::unique_ptr<DIR, DirCloser> dir(::opendir(path.constData()));
        if (dir) {
            while (const dirent *ent = ::readdir(dir.get())) {
                const int same = SameUnderSwappedCase(path, QByteArray(ent->d_name));
                if (same >= 0)
                    return same == 1;
            }
        }
    }
    // An empty folder: its own name in its parent tells about the same mount
    // in most cases.
    QByteArray trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith('/'))
        trimmed.chop(1);
    const qsizetype cut = trimmed.lastIndexOf('/');
    if (cut < 0)
        return false;
    return SameUnderSwappedCase(trimmed.left(cut + 1), trimmed.mid(cut + 1)) == 1;
}

namespace {

// A mountinfo field: spaces, tabs, newlines and backslashes come as \ooo.
QByteArray Unescaped(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3'
            && field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

} // namespace

bool OwnedByUser(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && st.st_uid == ::geteuid();
}

QByteArray MountTypeOf(const QByteArray &mountInfo, const QByteArray &path)
{
    // "36 35 98:0 /root /mnt/point rw,noatime master:1 - ext4 /dev/sda1 rw":
    // the mount point is the fifth field, the type follows the " - ".
    // The longest mount point above the path holds it; a later line of the
    // same point mounts over an earlier one.
    QByteArray best, type;
    for (const QByteArray &line : mountInfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            continue;
        const qsizetype dash = fields.indexOf(QByteArray("-"), 5);
        if (dash < 0 || dash + 1 >= fields.size())
            continue;
        const QByteArray point = Unescaped(fields[4]);
        const bool above = point == "/" || path == point
                           || (path.startsWith(point) && path.size() > point.size() && path[point.size()] == '/');
        if (above && point.size() >= best.size()) {
            best = point;
            type = fields[dash + 1];
        }
    }
    return type;
}

bool HasWindowsNames(const QByteArray &mountType)
{
    static const char *const types[] = {"vfat", "msdos", "umsdos", "exfat", "ntfs", "ntfs3", "cifs", "smb3", "smbfs",
                                        "fuseblk", "fuse.exfat", "fuse.ntfs-3g", "fuse.gvfsd-fuse"};
    for (const char *t : types)
        if (mountType == t)
            return true;
    // Phones through MTP: their storage refuses these names too.
    return mountType.startsWith("fuse.") && mountType.contains("mtp");
}

QByteArray MountTable()
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    // The table reads as empty through size(): read until its end.
    return table.open(QIODevice::ReadOnly) ? table.readAll() : QByteArray();
}

NameRules NameRulesOf(const QString &folder, const QByteArray &mountTable)
{
    NameRules rules;
    // A folder the run is still to make is on the mount of the nearest one
    // that exists.
    QByteArray path = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    struct stat st {};
    while (::stat(path.constData(), &st) != 0 && path.contains('/') && path != "/") {
        while (path.size() > 1 && path.endsWith('/'))
            path.chop(1);
        path.truncate(std::max<qsizetype>(1, path.lastIndexOf('/')));
    }
    struct statvfs vfs {};
    if (::statvfs(path.constData(), &vfs) == 0 && vfs.f_namemax > 0)
        rules.maxBytes = static_cast<qint64>(vfs.f_namemax);
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.constData(), nullptr), &std::free);
    if (resolved) {
        const QByteArray type = MountTypeOf(mountTable, QByteArray(resolved.get()));
        if (HasWindowsNames(type)) {
            rules.windowsNames = true;
            rules.maxUnits = 255;
        }
    }
    return rules;
}

} // namespace Platform
