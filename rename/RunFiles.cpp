// SPDX-License-Identifier: GPL-3.0-or-later
#include "rename/RunFiles.h"

#include "naming/FileNaming.h"
#include "platform/Events.h"
#include "platform/FileRoutines.h"
#include "platform/PathHelpers.h"
#include "platform/RuntimeError.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace Rename {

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

bool DiskFiles::Exists(const QString &path) const
{
    CleanOnce(Main::GetFolderFromPath(path, Platform::HostSeparator()));
    return Main::FileExists(path);
}

FileIdentity DiskFiles::Identity(const QString &path) const { return IdentityOf(path); }

std::optional<QString> DiskFiles::RenameAsPlanned(const QString &source, const QString &target)
{
    CleanOnce(Main::GetFolderFromPath(source, Platform::HostSeparator()));
    m_lastFailure.clear();
    try {
        Platform::RenameNoReplace(source, target);
        return target;
    } catch (const Platform::RuntimeError &error) {
        m_lastFailure = error.Description();
        return std::nullopt;
    }
}

void DiskFiles::CleanOnce(const QString &folder) const
{
    if (m_cleaned.contains(folder))
        return;
    m_cleaned.insert(folder);
    Platform::RemoveLeftovers(folder);
}

namespace {

// A folder's path without the separator at its end (the root keeps it).
QString FolderKey(const QString &folder, QChar sep)
{
    QString key = folder;
    while (key.size() > 1 && key.endsWith(sep))
        key.chop(1);
    return key;
}

// The new name of a file that moves into another folder: the target's name
// with "?" and "*" made "_", as a rename within the folder makes them, and
// `counter` (when above 0) before the extension.
QString NameInFolder(const QString &target, int counter, QChar sep)
{
    QString name = Main::GetFileNameFromPath(target, sep);
    name.replace(QLatin1Char('?'), QLatin1Char('_')).replace(QLatin1Char('*'), QLatin1Char('_'));
    return Main::GetFolderFromPath(target, sep) + Main::RemoveFileExtension(name, sep)
           + (counter > 0 ? QString::number(counter) : QString()) + QLatin1Char('.')
           + Main::GetFileExtension(name, sep);
}

// Only an ordinary file that is not hidden is renamed, as by a rename
// within its folder.
bool IsRenamable(const QString &name) { return !name.isEmpty() && !name.startsWith(QLatin1Char('.')); }

} // namespace

std::optional<QString> DiskFiles::RenameInFolder(const QString &source, const QString &target)
{
    using namespace Main;
    const QChar sep = Platform::HostSeparator();
    CleanOnce(GetFolderFromPath(source, sep));
    m_lastFailure.clear();
    if (GetFolderFromPath(target, sep) == GetFolderFromPath(source, sep)) {
        QStringList newPaths;
        if (FileNaming::RenameFilesWild(source, target, true, true, false, true, Platform::HostCodePage(), sep,
                                        &newPaths, &m_lastFailure)
            == 0)
            return std::nullopt;
        return newPaths.value(0);
    }
    CleanOnce(GetFolderFromPath(target, sep));
    Platform::DoEvents();
    if (!IsRenamable(GetFileNameFromPath(source, sep)) || !FileExists(source) || FolderExists(source))
        return std::nullopt;
    for (int counter = 0; counter <= 32767; ++counter) {
        const QString path = NameInFolder(target, counter, sep);
        if (FileExists(path))
            continue;
        try {
            Platform::RenameNoReplace(source, path);
            return path;
        } catch (const Platform::RuntimeError &error) {
            // Taken since it was looked at: the next number.
            if (error.Number() != Platform::ErrFileExists) {
                m_lastFailure = error.Description();
                return std::nullopt;
            }
        }
    }
    return std::nullopt;
}

bool DiskFiles::Copy(const QString &source, const QString &target)
{
    CleanOnce(Main::GetFolderFromPath(Main::FixBackslashes(target), Platform::HostSeparator()));
    m_lastFailure.clear();
    return Main::CopyFileChecked(source, target, Platform::HostSeparator(), &m_lastFailure);
}

QString PlannedFiles::Key(const QString &path) const
{
    const QChar sep = Platform::HostSeparator();
    const QString folder = Main::GetFolderFromPath(path, sep);
    auto known = m_caseInsensitive.constFind(folder);
    if (known == m_caseInsensitive.cend())
        known = m_caseInsensitive.insert(folder,
                                         m_caseProbe ? m_caseProbe(folder) : Platform::IsCaseInsensitiveFolder(folder));
    return *known ? folder + Main::GetFileNameFromPath(path, sep).toCaseFolded() : path;
}

bool DiskFiles::MakeFolders(const QString &base, const QStringList &steps, QStringList *created)
{
    const QChar sep = Platform::HostSeparator();
    if (!Main::FolderExists(base))
        return false;
    QString path = FolderKey(base, sep);
    for (const QString &step : steps) {
        path = Main::FixBackslashes(path + sep + step, sep);
        // The mode asked for is filtered by the user's umask, as for any
        // folder the user makes.
        if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0) {
            if (created)
                created->append(path);
            continue;
        }
        if (errno != EEXIST || !Main::FolderExists(path))
            return false;
    }
    return true;
}

bool PlannedFiles::Exists(const QString &path) const { return Look(path, nullptr); }

bool PlannedFiles::Look(const QString &path, FileIdentity *identity) const
{
    const QString key = Key(path);
    if (m_added.contains(key) || m_folders.contains(FolderKey(path, Platform::HostSeparator()))) {
        if (identity)
            *identity = IdentityOf(Origin(path));
        return true;
    }
    if (m_removed.contains(key) || path.isEmpty())
        return false;
    auto answer = [identity](const Seen &seen) {
        if (identity)
            *identity = seen.identity;
        return seen.there;
    };
    for (const Seen &seen : m_seen)
        if (seen.path == path)
            return answer(seen);
    Seen &seen = m_seen[m_nextSeen++ % m_seen.size()];
    seen = {path, false, {}};
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return answer(seen);
    // A claim that a killed run left is removed by the run before it looks.
    const QChar sep = Platform::HostSeparator();
    const QString folder = Main::GetFolderFromPath(path, sep);
    auto leftovers = m_leftovers.constFind(folder);
    if (leftovers == m_leftovers.cend()) {
        const QStringList claims = Platform::LeftoverClaims(folder);
        leftovers = m_leftovers.insert(folder, QSet<QString>(claims.cbegin(), claims.cend()));
    }
    if (!leftovers->isEmpty() && leftovers->contains(Main::GetFileNameFromPath(path, sep)))
        return answer(seen);
    // A link is followed to its file; anything else is that file.
    seen.there = true;
    seen.identity = S_ISLNK(st.st_mode) ? IdentityOf(path) : IdentityFrom(st);
    return answer(seen);
}

FileIdentity PlannedFiles::Identity(const QString &path) const
{
    FileIdentity identity;
    if (!Look(path, &identity))
        return {};
    return identity;
}

QString PlannedFiles::Origin(const QString &path) const { return m_added.value(Key(path), path); }

bool PlannedFiles::IsPlannedFolder(const QString &path) const
{
    return !m_added.contains(Key(path))
           && (m_folders.contains(FolderKey(path, Platform::HostSeparator())) || Main::FolderExists(path));
}

bool PlannedFiles::MayWriteIn(const QString &folder, QString *why) const
{
    // A folder the plan makes is the user's own.
    if (m_folders.contains(FolderKey(folder, Platform::HostSeparator())))
        return true;
    // Asked once per folder: the plan is of the disk as it is now.
    auto known = m_writable.constFind(folder);
    if (known == m_writable.cend()) {
        const QString path = folder.isEmpty() ? QStringLiteral(".") : folder;
        known = m_writable.insert(folder, ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0
                                              ? QString()
                                              : Platform::HostError(errno, path).Description());
    }
    if (known->isEmpty())
        return true;
    if (why)
        *why = *known;
    return false;
}

bool PlannedFiles::MakeFolders(const QString &base, const QStringList &steps, QStringList *created)
{
    const QChar sep = Platform::HostSeparator();
    if (!IsPlannedFolder(base))
        return false;
    QString parent = FolderKey(base, sep);
    for (const QString &step : steps) {
        const QString path = Main::FixBackslashes(parent + sep + step, sep);
        if (!IsPlannedFolder(path)) {
            if (Exists(path) || !MayWriteIn(parent, &m_lastFailure))
                return false;
            m_folders.insert(path);
            if (created)
                created->append(path);
        }
        parent = path;
    }
    return true;
}

// The same steps as a rename of one exactly named file within its folder:
// a hidden file or a folder is no candidate; the target's wildcards become
// "_"; a taken name gets a number before the extension.
std::optional<QString> PlannedFiles::RenameInFolder(const QString &source, const QString &target)
{
    using namespace Main;
    const QChar sep = Platform::HostSeparator();
    m_lastFailure.clear();
    const QString sourceName = GetFileNameFromPath(source, sep);
    const QString sourceFolder = GetFolderFromPath(source, sep);
    // One look tells whether the source is there and whether it is a folder.
    FileIdentity sourceIdentity;
    if (!IsRenamable(sourceName) || !Look(source, &sourceIdentity)
        || (!m_added.contains(Key(source)) && (m_folders.contains(FolderKey(source, sep)) || sourceIdentity.folder))
        || !MayWriteIn(sourceFolder, &m_lastFailure))
        return std::nullopt;
    QString renamedTo;
    const QString targetFolder = GetFolderFromPath(target, sep);
    if (targetFolder == sourceFolder) {
        // A name holding wildcards has the same single candidate: the file itself.
        QString cleanTarget = target;
        cleanTarget.replace(QLatin1Char('?'), QLatin1Char('_')).replace(QLatin1Char('*'), QLatin1Char('_'));
        const QString base = RemoveFileExtension(cleanTarget, sep);
        const QString extension = GetFileExtension(cleanTarget, sep);
        int counter = 0;
        QString path = base + QLatin1Char('.') + extension;
        while (Exists(path)) {
            if (counter == 32767)
                return std::nullopt;
            ++counter;
            path = base + QString::number(counter) + QLatin1Char('.') + extension;
        }
        // Made at its exact size: the plan keeps one for every photo.
        renamedTo = Joined(sourceFolder, GetFileNameFromPath(path, sep));
    } else {
        if (!IsPlannedFolder(targetFolder) || !MayWriteIn(targetFolder, &m_lastFailure))
            return std::nullopt;
        int counter = 0;
        while (Exists(NameInFolder(target, counter, sep)))
            if (++counter > 32767)
                return std::nullopt;
        renamedTo = NameInFolder(target, counter, sep);
    }
    const QString origin = Origin(source);
    m_added.remove(Key(source));
    m_removed.insert(Key(source));
    m_removed.remove(Key(renamedTo));
    m_added.insert(Key(renamedTo), origin);
    return renamedTo;
}

// The same checks as a checked copy: an existing file, an existing folder
// to copy into, and nothing at the destination.
bool PlannedFiles::Copy(const QString &source, const QString &target)
{
    using namespace Main;
    const QChar sep = Platform::HostSeparator();
    m_lastFailure.clear();
    if (source.trimmed().isEmpty() || target.trimmed().isEmpty())
        return false;
    const QString from = FixBackslashes(source, sep);
    const QString to = FixBackslashes(target, sep);
    if (!Exists(from) || IsPlannedFolder(from) || !Identity(from).exists)
        return false;
    const QString folder = GetFolderFromPath(to, sep);
    if (!IsPlannedFolder(folder) || Exists(to) || !MayWriteIn(folder, &m_lastFailure)) {
        return false;
    }
    // A FIFO, socket or device is refused unread, as the copy refuses it.
    if (Platform::IsSpecialFile(Origin(from))) {
        m_lastFailure = QStringLiteral("Not a regular file");
        return false;
    }
    m_removed.remove(Key(to));
    m_added.insert(Key(to), Origin(from));
    return true;
}

} // namespace Rename
