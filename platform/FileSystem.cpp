#include "platform/FileSystem.h"

#include "platform/RuntimeError.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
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
            type = S_ISDIR(entry.st_mode) ? DT_DIR : S_ISREG(entry.st_mode) ? DT_REG : S_ISLNK(entry.st_mode) ? DT_LNK : DT_UNKNOWN;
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
            if (!wanted || wanted(name))
                ++listing.undecodable;
            continue;
        }
        if (wanted && !wanted(name))
            continue;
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

bool MatchesPattern(const QString &name, const QString &pattern)
{
    return MatchFrom(name, pattern);
}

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

void RenameNoReplace(const QString &from, const QString &to)
{
    RenameNoReplace(QFile::encodeName(from), QFile::encodeName(to));
}

void RenameNoReplace(const QByteArray &src, const QByteArray &dst)
{
    const QString from = QFile::decodeName(src);
    const QString to = QFile::decodeName(dst);
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return;
    if (errno != EINVAL && errno != ENOSYS)
        throw HostError(errno, errno == EEXIST ? to : from);
#endif
    // File systems without an atomic no-replace rename: a hard link fails
    // when the target exists, then the old name goes.
    if (::link(src.constData(), dst.constData()) != 0)
        throw HostError(errno, errno == EEXIST ? to : from);
    if (::unlink(src.constData()) != 0) {
        const int err = errno;
        ::unlink(dst.constData());
        throw HostError(err, from);
    }
}

} // namespace Platform
