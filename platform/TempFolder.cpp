// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

QString TempRoot()
{
    const QString temp = qEnvironmentVariable("TEMP");
    return temp.isEmpty() ? QDir::tempPath() : temp;
}

namespace {

std::set<PrivateTempFolder *> &LiveFolders()
{
    static std::set<PrivateTempFolder *> folders;
    return folders;
}

} // namespace

// QTemporaryDir creates the folder with mode 0700. The name carries the
// process id, so that a later run can tell a folder whose run is gone.
PrivateTempFolder::PrivateTempFolder()
    : m_dir(QDir(TempRoot()).filePath(QStringLiteral("ferrowyn-%1-XXXXXX").arg(::getpid())))
{
    LiveFolders().insert(this);
}

PrivateTempFolder::~PrivateTempFolder() { LiveFolders().erase(this); }

int RemoveStalePrivateTempFolders()
{
    static const QRegularExpression name(QStringLiteral("^ferrowyn-([0-9]{1,9})-[A-Za-z0-9]{6}$"));
    const QDir root(TempRoot());
    int removed = 0;
    for (const QString &entry : root.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch match = name.match(entry);
        if (!match.hasMatch())
            continue;
        const pid_t pid = static_cast<pid_t>(match.captured(1).toLong());
        if (pid == ::getpid() || pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue; // its run may still be going on
        const QString path = root.filePath(entry);
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
            continue; // only this user's own folders, never through a link
        if (QDir(path).removeRecursively())
            ++removed;
    }
    return removed;
}

void RemovePrivateTempFolders()
{
    for (PrivateTempFolder *folder : LiveFolders())
        QDir(folder->Path()).removeRecursively();
}

} // namespace Platform
