// SPDX-License-Identifier: GPL-3.0-or-later
#include "rename/Disk.h"

#include "naming/FileNaming.h"
#include "platform/Events.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/PathHelpers.h"
#include "platform/RuntimeError.h"

namespace Rename {

namespace {

// The last number a rename gives a taken name: its counter is 16 bits.
constexpr int LastNumber = 32767;

// A folder's path without the separator at its end (the root keeps it).
QString FolderKey(const QString &folder, QChar sep)
{
    QString key = folder;
    while (key.size() > 1 && key.endsWith(sep))
        key.chop(1);
    return key;
}

// The name a file moving into another folder gets there: the target's name
// with "?" and "*" made "_", as a rename within the folder makes them, and
// the first number that is free before the extension when it is taken.
std::optional<FileNaming::FreeName> NameInFolder(const QString &target, int from,
                                                 const std::function<bool(const QString &)> &taken)
{
    using namespace Main;
    const QChar sep = Platform::HostSeparator();
    QString name = GetFileNameFromPath(target, sep);
    name.replace(QLatin1Char('?'), QLatin1Char('_')).replace(QLatin1Char('*'), QLatin1Char('_'));
    return FileNaming::FindFreeName(GetFolderFromPath(target, sep) + RemoveFileExtension(name, sep), QString(),
                                    QLatin1Char('.') + GetFileExtension(name, sep), taken, LastNumber, from);
}

// A path as a rename writes it: "?" and "*" in its name made "_".
QString CleanTarget(const QString &target)
{
    const QChar sep = Platform::HostSeparator();
    QString name = Main::GetFileNameFromPath(target, sep);
    name.replace(QLatin1Char('?'), QLatin1Char('_')).replace(QLatin1Char('*'), QLatin1Char('_'));
    return Main::GetFolderFromPath(target, sep) + name;
}

} // namespace

// ---- What a name on the disk does ----

bool Disk::Taken(const QString &path) const
{
    if (Plans())
        return Look(path, nullptr);
    CleanOnce(Main::GetFolderFromPath(path, Platform::HostSeparator()));
    return Main::FileExists(path);
}

FileIdentity Disk::Identity(const QString &path) const
{
    if (!Plans())
        return Platform::IdentityOf(path);
    FileIdentity identity;
    if (!Look(path, &identity))
        return {};
    return identity;
}

QString Disk::Origin(const QString &path) const { return Plans() ? m_added.value(Key(path), path) : path; }

void Disk::CleanOnce(const QString &folder) const
{
    if (m_cleaned.contains(folder))
        return;
    m_cleaned.insert(folder);
    Platform::RemoveLeftovers(folder);
}

QString Disk::Key(const QString &path) const
{
    const QChar sep = Platform::HostSeparator();
    const QString folder = Main::GetFolderFromPath(path, sep);
    auto known = m_caseInsensitive.constFind(folder);
    if (known == m_caseInsensitive.cend())
        known = m_caseInsensitive.insert(folder,
                                         m_caseProbe ? m_caseProbe(folder) : Platform::IsCaseInsensitiveFolder(folder));
    return *known ? folder + Main::GetFileNameFromPath(path, sep).toCaseFolded() : path;
}

bool Disk::Look(const QString &path, FileIdentity *identity) const
{
    const QString key = Key(path);
    if (m_added.contains(key) || m_folders.contains(FolderKey(path, Platform::HostSeparator()))) {
        if (identity)
            *identity = Platform::IdentityOf(Origin(path));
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
    const Platform::Entry entry = Platform::EntryAt(path);
    if (!entry.exists)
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
    seen.there = true;
    seen.identity = entry.identity;
    return answer(seen);
}

bool Disk::IsFolder(const QString &path) const
{
    if (!Plans())
        return Main::FolderExists(path);
    return !m_added.contains(Key(path))
           && (m_folders.contains(FolderKey(path, Platform::HostSeparator())) || Main::FolderExists(path));
}

bool Disk::MayWriteIn(const QString &folder, QString *why) const
{
    // A folder the plan makes is the user's own.
    if (m_folders.contains(FolderKey(folder, Platform::HostSeparator())))
        return true;
    // Asked once per folder: the plan is of the disk as it is now.
    auto known = m_writable.constFind(folder);
    if (known == m_writable.cend()) {
        QString reason;
        Platform::MayWriteIn(folder, &reason);
        known = m_writable.insert(folder, reason);
    }
    if (known->isEmpty())
        return true;
    if (why)
        *why = *known;
    return false;
}

QString Disk::NameRefusal(const QString &path) const
{
    const QChar sep = Platform::HostSeparator();
    const QString folder = Main::GetFolderFromPath(path, sep);
    auto known = m_nameRules.constFind(folder);
    if (known == m_nameRules.cend() && !m_nameRulesProbe && m_mountTable.isNull())
        m_mountTable = Platform::MountTable(); // once a run, not once a folder
    if (known == m_nameRules.cend())
        known = m_nameRules.insert(folder, m_nameRulesProbe ? m_nameRulesProbe(folder)
                                                            : Platform::NameRulesOf(folder, m_mountTable));
    return FileNaming::NameRefusal(Main::GetFileNameFromPath(path, sep), *known);
}

bool Disk::CanHold(const QString &path)
{
    const QString why = NameRefusal(path);
    if (why.isEmpty())
        return true;
    m_lastFailure = why;
    return false;
}

QString Disk::WhyNotMovable(const QString &source, const QString &target, bool copy) const
{
    using namespace Main;
    const QChar sep = Platform::HostSeparator();
    FileIdentity identity;
    const bool there = Plans() ? Look(source, &identity) : (identity = Platform::IdentityOf(source)).exists;
    if (!FileNaming::IsRenamableName(GetFileNameFromPath(source, sep)) || !there)
        return QStringLiteral("File not found");
    if (identity.folder)
        return QStringLiteral("Is a folder");
    if (copy && Platform::IsSpecialFile(Origin(source)))
        return QStringLiteral("Not a regular file");
    QString why;
    if (!copy && !MayWriteIn(GetFolderFromPath(source, sep), &why))
        return why;
    // A folder the photo's name makes is made before the companion moves.
    const QString targetFolder = GetFolderFromPath(target, sep);
    if (IsFolder(targetFolder) && !MayWriteIn(targetFolder, &why))
        return why;
    if (Taken(target) && Key(target) != Key(source))
        return QStringLiteral("File already exists");
    return NameRefusal(target);
}

void Disk::Record(const QString &from, const QString &to, bool moves)
{
    const QString origin = Origin(from);
    if (moves) {
        m_added.remove(Key(from));
        m_removed.insert(Key(from));
    }
    m_removed.remove(Key(to));
    m_added.insert(Key(to), origin);
}

// ---- Renames, copies and folders: made, or recorded in the plan ----

std::optional<QString> Disk::RenameOnDisk(const QString &source, const QString &target)
{
    using namespace Main;
    const QChar sep = Platform::HostSeparator();
    const QString sourceFolder = GetFolderFromPath(source, sep);
    const QString targetFolder = GetFolderFromPath(target, sep);
    const auto taken = [this](const QString &path) { return Taken(path); };
    CleanOnce(sourceFolder);
    if (targetFolder == sourceFolder) {
        QStringList newPaths;
        if (FileNaming::RenameFilesWild(source, target, true, true, false, true, Platform::HostCodePage(), sep,
                                        &newPaths, &m_lastFailure)
            == 0)
            return std::nullopt;
        return newPaths.value(0);
    }
    CleanOnce(targetFolder);
    Platform::DoEvents();
    if (!FileNaming::IsRenamableName(GetFileNameFromPath(source, sep)) || !FileExists(source) || FolderExists(source))
        return std::nullopt;
    for (int from = 0;;) {
        const std::optional<FileNaming::FreeName> free = NameInFolder(target, from, taken);
        if (!free)
            return std::nullopt;
        try {
            Platform::RenameNoReplace(source, free->path);
            return free->path;
        } catch (const Platform::RuntimeError &error) {
            // Taken since it was looked at: the next number.
            if (error.Number() != Platform::ErrFileExists) {
                m_lastFailure = error.Description();
                return std::nullopt;
            }
            from = free->number + 1;
        }
    }
}

bool Disk::StillHolds(const QString &source, const FileIdentity *expected)
{
    if (!expected || Platform::IdentityOf(source) == *expected)
        return true;
    m_changed = true;
    return false;
}

std::optional<QString> Disk::Verified(const QString &source, const QString &made, const FileIdentity *expected)
{
    if (!expected || Platform::SameFileRenamed(*expected, Platform::IdentityOf(made)))
        return made;
    // Another file came to the name in the moment it was renamed: it goes
    // back, and the photo is read again.
    try {
        Platform::RenameNoReplace(made, source);
        m_changed = true;
        return std::nullopt;
    } catch (const Platform::RuntimeError &) {
        // It cannot go back: the rename stands, and is recorded as made.
        m_lastFailure = Platform::FileChangedReason();
        return made;
    }
}

std::optional<QString> Disk::Rename(const QString &source, const QString &target, const FileIdentity *expected)
{
    using namespace Main;
    const QChar sep = Platform::HostSeparator();
    const QString sourceFolder = GetFolderFromPath(source, sep);
    const QString targetFolder = GetFolderFromPath(target, sep);
    const auto taken = [this](const QString &path) { return Taken(path); };
    m_lastFailure.clear();
    m_changed = false;

    if (!Plans()) {
        if (!CanHold(CleanTarget(target)) || !StillHolds(source, expected))
            return std::nullopt;
        const std::optional<QString> made = RenameOnDisk(source, target);
        return made ? Verified(source, *made, expected) : made;
    }

    // The same steps as a rename of one exactly named file within its
    // folder: a hidden file or a folder is no candidate, and the folder must
    // let the run change its names.
    FileIdentity sourceIdentity;
    if (!FileNaming::IsRenamableName(GetFileNameFromPath(source, sep)) || !Look(source, &sourceIdentity)
        || (!m_added.contains(Key(source)) && (m_folders.contains(FolderKey(source, sep)) || sourceIdentity.folder))
        || !MayWriteIn(sourceFolder, &m_lastFailure))
        return std::nullopt;
    QString renamedTo;
    if (targetFolder == sourceFolder) {
        // A name holding wildcards has the same single candidate: the file itself.
        const QString cleanTarget = CleanTarget(target);
        const std::optional<FileNaming::FreeName> free = FileNaming::FindFreeName(
            RemoveFileExtension(cleanTarget, sep), QString(), QLatin1Char('.') + GetFileExtension(cleanTarget, sep),
            taken, LastNumber);
        if (!free)
            return std::nullopt;
        // Made at its exact size: the plan keeps one for every photo.
        renamedTo = Joined(sourceFolder, GetFileNameFromPath(free->path, sep));
    } else {
        if (!IsFolder(targetFolder) || !MayWriteIn(targetFolder, &m_lastFailure))
            return std::nullopt;
        const std::optional<FileNaming::FreeName> free = NameInFolder(target, 0, taken);
        if (!free)
            return std::nullopt;
        renamedTo = free->path;
    }
    if (!CanHold(renamedTo))
        return std::nullopt;
    Record(source, renamedTo, true);
    return renamedTo;
}

std::optional<QString> Disk::RenameAsPlanned(const QString &source, const QString &target, const FileIdentity *expected)
{
    if (Plans())
        return Rename(source, target);
    CleanOnce(Main::GetFolderFromPath(source, Platform::HostSeparator()));
    m_lastFailure.clear();
    m_changed = false;
    if (!CanHold(target))
        return std::nullopt;
    // The caller looked at the source right before; after the rename the
    // new name must hold that file. The planned name is not looked at first:
    // the rename finds it taken, and the turn plans again.
    try {
        Platform::RenameNoReplace(source, target);
        return Verified(source, target, expected);
    } catch (const Platform::RuntimeError &error) {
        if (error.Number() == Platform::ErrFileExists)
            m_changed = true;
        else
            m_lastFailure = error.Description();
        return std::nullopt;
    }
}

bool Disk::Copy(const QString &source, const QString &target, const FileIdentity *expected)
{
    using namespace Main;
    const QChar sep = Platform::HostSeparator();
    m_lastFailure.clear();
    m_changed = false;
    if (!Plans()) {
        CleanOnce(GetFolderFromPath(FixBackslashes(target), sep));
        if (!CanHold(FixBackslashes(target, sep)) || !StillHolds(source, expected))
            return false;
        const bool made = CopyFileChecked(source, target, sep, &m_lastFailure, expected);
        // The file opened to be copied was another one: read it again.
        if (!made && m_lastFailure == Platform::FileChangedReason()) {
            m_lastFailure.clear();
            m_changed = true;
        }
        return made;
    }
    // The checks of a checked copy, in its order and with its reasons: an
    // existing file, an existing folder to copy into, a regular file, a
    // folder the run may write in, and nothing at the destination.
    if (source.trimmed().isEmpty() || target.trimmed().isEmpty())
        return false;
    const QString from = FixBackslashes(source, sep);
    const QString to = FixBackslashes(target, sep);
    const QString folder = GetFolderFromPath(to, sep);
    if (!Taken(from) || IsFolder(from) || !Identity(from).exists) {
        m_lastFailure = QStringLiteral("File not found");
        return false;
    }
    if (!IsFolder(folder)) {
        m_lastFailure = QStringLiteral("Path not found");
        return false;
    }
    // A FIFO, socket or device is refused unread, as the copy refuses it.
    if (Platform::IsSpecialFile(Origin(from))) {
        m_lastFailure = QStringLiteral("Not a regular file");
        return false;
    }
    // The temporary file beside the copy is the first thing made there.
    if (QString why; !MayWriteIn(folder, &why)) {
        m_lastFailure = Platform::CopyStepReason(Platform::CopyStep::Temporary, why);
        return false;
    }
    if (Taken(to)) {
        m_lastFailure = QStringLiteral("File already exists");
        return false;
    }
    if (!CanHold(to))
        return false;
    Record(from, to, false);
    return true;
}

bool Disk::MakeFolders(const QString &base, const QStringList &steps, QStringList *created,
                       const std::function<void(const QString &)> &beforeMaking)
{
    const QChar sep = Platform::HostSeparator();
    if (!IsFolder(base))
        return false;
    // Every step's name is one its folder can hold, or none is made.
    QString parent = FolderKey(base, sep);
    for (const QString &step : steps) {
        parent = Main::FixBackslashes(parent + sep + step, sep);
        if (!CanHold(parent))
            return false;
    }
    parent = FolderKey(base, sep);
    for (const QString &step : steps) {
        const QString path = Main::FixBackslashes(parent + sep + step, sep);
        const QString above = std::exchange(parent, path);
        if (!Plans()) {
            if (Main::FolderExists(path))
                continue;
            if (beforeMaking)
                beforeMaking(path);
            bool existed = false;
            if (Platform::MakeFolder(path, &existed, &m_lastFailure)) {
                if (created)
                    created->append(path);
                continue;
            }
            if (!existed || !Main::FolderExists(path))
                return false;
            continue;
        }
        if (IsFolder(path))
            continue;
        if (Taken(path) || !MayWriteIn(above, &m_lastFailure))
            return false;
        m_folders.insert(path);
        if (created)
            created->append(path);
    }
    return true;
}

} // namespace Rename
