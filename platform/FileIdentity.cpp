// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileIdentity.h"

#include "platform/OpenFile.h"

#include <QFile>

namespace Platform {

namespace {

FileIdentity IdentityFrom(const FileStatus &status)
{
    // Exists is always true here, since a status was read. Folder comes from the status's own
    // test.
    return {status.device, status.inode, status.size, status.mtimeNs, true, status.IsFolder()};
}

} // namespace

FileIdentity IdentityOf(const QString &path, bool *special)
{
    // Cleared first, so it is false on every early return.
    if (special)
        *special = false;
    if (path.isEmpty())
        return {};
    const std::optional<FileStatus> status = StatusOf(QFile::encodeName(path));
    if (special && status)
        *special = status->kind == FileStatus::Kind::Other;
    // A missing path, or a status that cannot be read, gives the default identity, whose exists is
    // false.
    return status ? IdentityFrom(*status) : FileIdentity();
}

bool SameFileRenamed(const FileIdentity &then, const FileIdentity &now)
{
    // Both must exist: two missing files have all-zero fields and would otherwise count as the
    // same. The modified time is left out on purpose.
    return then.exists && now.exists && then.device == now.device && then.inode == now.inode && then.size == now.size;
}

QString FileChangedReason() { return QStringLiteral("another file came to its name while it was renamed or copied"); }

Entry EntryAt(const QString &path)
{
    if (path.isEmpty())
        return {};
    const std::optional<FileStatus> status = EntryStatusOf(QFile::encodeName(path));
    if (!status)
        return {};
    // A link is followed to its file; anything else is that file.
    if (status->kind == FileStatus::Kind::Link)
        return {true, IdentityOf(path)};
    return {true, IdentityFrom(*status)};
}

} // namespace Platform
