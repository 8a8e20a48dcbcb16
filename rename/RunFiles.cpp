#include "rename/RunFiles.h"

#include "naming/FileNaming.h"
#include "naming/PathHelpers.h"
#include "platform/RuntimeError.h"
#include "rename/FileRoutines.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace Rename {

FileIdentity IdentityOf(const QString &path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino), static_cast<qint64>(st.st_size),
            static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool DiskFiles::Exists(const QString &path) const
{
    CleanOnce(Main::GetFolderFromPath(path, Platform::HostSeparator()));
    return Main::FileExists(path);
}

FileIdentity DiskFiles::Identity(const QString &path) const
{
    return IdentityOf(path);
}

void DiskFiles::CleanOnce(const QString &folder) const
{
    if (m_cleaned.contains(folder))
        return;
    m_cleaned.insert(folder);
    Platform::RemoveLeftovers(folder);
}

std::optional<QString> DiskFiles::RenameInFolder(const QString &source, const QString &target)
{
    CleanOnce(Main::GetFolderFromPath(source, Platform::HostSeparator()));
    QStringList newPaths;
    m_lastFailure.clear();
    if (FileNaming::RenameFilesWild(source, target, true, true, false, true, Platform::HostCodePage(),
                                    Platform::HostSeparator(), &newPaths, &m_lastFailure)
        == 0)
        return std::nullopt;
    return newPaths.value(0);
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
        known = m_caseInsensitive.insert(folder, m_caseProbe ? m_caseProbe(folder)
                                                             : Platform::IsCaseInsensitiveFolder(folder));
    return *known ? folder + Main::GetFileNameFromPath(path, sep).toCaseFolded() : path;
}

bool PlannedFiles::Exists(const QString &path) const
{
    const QString key = Key(path);
    if (m_added.contains(key))
        return true;
    if (m_removed.contains(key) || !Main::FileExists(path))
        return false;
    // A claim that a killed run left is removed by the run before it looks.
    const QChar sep = Platform::HostSeparator();
    const QString folder = Main::GetFolderFromPath(path, sep);
    auto leftovers = m_leftovers.constFind(folder);
    if (leftovers == m_leftovers.cend()) {
        const QStringList claims = Platform::LeftoverClaims(folder);
        leftovers = m_leftovers.insert(folder, QSet<QString>(claims.cbegin(), claims.cend()));
    }
    return leftovers->isEmpty() || !leftovers->contains(Main::GetFileNameFromPath(path, sep));
}

FileIdentity PlannedFiles::Identity(const QString &path) const
{
    if (!Exists(path))
        return {};
    return IdentityOf(Origin(path));
}

QString PlannedFiles::Origin(const QString &path) const
{
    return m_added.value(Key(path), path);
}

bool PlannedFiles::IsPlannedFolder(const QString &path) const
{
    return !m_added.contains(Key(path)) && Main::FolderExists(path);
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
    if (sourceName.isEmpty() || sourceName.startsWith(QLatin1Char('.')) || !Exists(source) || IsPlannedFolder(source))
        return std::nullopt;
    // A name holding wildcards has the same single candidate: the file itself.
    const QString folder = sourceFolder.isEmpty() ? QStringLiteral(".") : sourceFolder;
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0) {
        m_lastFailure = Platform::HostError(errno, source).Description();
        return std::nullopt;
    }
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
    const QString renamedTo = sourceFolder + GetFileNameFromPath(path, sep);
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
    if (!FolderExists(GetFolderFromPath(to, sep)) || Exists(to))
        return false;
    const QString folder = GetFolderFromPath(to, sep);
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0) {
        m_lastFailure = Platform::HostError(errno, to).Description();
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
