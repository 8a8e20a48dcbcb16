// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileIdentity.h"

#include "platform/RuntimeError.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

FileIdentity IdentityFrom(const struct stat &st)
{
    return {static_cast<quint64>(st.st_dev),
            static_cast<quint64>(st.st_ino),
            static_cast<qint64>(st.st_size),
            static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            true,
            S_ISDIR(st.st_mode)};
}

} // namespace

FileIdentity IdentityOf(const QString &path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return IdentityFrom(st);
}

Entry EntryAt(const QString &path)
{
    struct stat st {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // A link is followed to its file; anything else is that file.
    if (S_ISLNK(st.st_mode))
        return {true, true, IdentityOf(path)};
    return {true, false, IdentityFrom(st)};
}

bool MakeFolder(const QString &path, bool *existed)
{
    // The mode asked for is filtered by the user's umask, as for any folder
    // the user makes.
    if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0) {
        *existed = false;
        return true;
    }
    *existed = errno == EEXIST;
    return false;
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

} // namespace Platform
