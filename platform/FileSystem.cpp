#include "platform/FileSystem.h"

#include "platform/RuntimeError.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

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

} // namespace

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
