// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/AddFolder.h"

#include "platform/Dialogs.h"
#include "platform/ErrorTrap.h"
#include "platform/Events.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/OpenFile.h"
#include "platform/RuntimeError.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <climits>
#include <utility>

namespace AddFolder {

namespace {

using Platform::CodePage;

// A path the host can no longer take in one piece is left out.
bool TooLong(const QString &path) { return QFile::encodeName(path).size() >= PATH_MAX; }

// Removes the first entry equal to `folder`.
void RemoveFirst(QStringList &folders, const QString &folder)
{
    const qsizetype at = folders.indexOf(folder);
    if (at >= 0)
        folders.removeAt(at);
}

} // namespace

bool HasUnsupportedCharacters(const QString &name, CodePage cp)
{
    for (const char32_t ch : name.toUcs4()) {
        if (Platform::IsControlCode(ch, cp))
            return true;
        // Under Windows-1252 a character the code page lacks converts to "?".
        if (cp == CodePage::Windows1252 && Platform::AnsiCode(ch, cp) == '?')
            return true;
    }
    return false;
}

namespace {

// Why a folder could not be read, for the user.
QString UnreadableReason(const Platform::RuntimeError &e)
{
    if (e.Number() == Platform::ErrPathNotFound)
        return QStringLiteral("it is gone: removed or renamed during the scan");
    if (e.Number() == Platform::ErrPermissionDenied)
        return QStringLiteral("permission denied");
    return e.Description();
}

void NoteUnreadable(ScanReport *report, const QString &folder, const QString &reason)
{
    if (report)
        report->unreadable << QStringLiteral("%1 (%2)").arg(folder, reason);
}

void NoteSkipped(ScanReport *report, const QString &folder, const QList<QByteArray> &names)
{
    if (!report)
        return;
    const QChar sep = Platform::HostSeparator();
    const QString parent = folder.endsWith(sep) ? folder : folder + sep;
    for (const QByteArray &name : names)
        report->skipped << parent + Platform::ShowableName(name);
}

// The identity (device, inode) of a folder; (0, 0) when it cannot be read.
std::pair<quint64, quint64> FolderIdentity(const QString &folder)
{
    if (folder.isEmpty())
        return {0, 0};
    const auto status = Platform::StatusOf(QFile::encodeName(folder));
    if (!status || !status->IsFolder())
        return {0, 0};
    return {status->device, status->inode};
}

} // namespace

void GetSubDirectories2016(QStringList &folders, bool recurse, Platform::Dialogs &dialogs, CodePage cp,
                           int *skippedNames, ScanReport *report, const QStringList &excluded)
{
    Platform::ErrorTrap trap(dialogs, QStringLiteral("AddFolder"), QStringLiteral("GetSubDirectories2016"),
                             QString::fromLatin1(ReportProject));
    const QChar sep = Platform::HostSeparator();
    int skipped = 0;
    // Folders already listed, by identity: a bind mount of a parent would
    // otherwise lead round in a circle.
    QSet<std::pair<quint64, quint64>> listed;
    // Folders left out with everything below them, by identity, so that
    // another spelling of the same folder is left out too.
    QSet<std::pair<quint64, quint64>> excludedIds;
    for (const QString &folder : excluded)
        if (const auto id = FolderIdentity(folder); id != std::make_pair(quint64(0), quint64(0)))
            excludedIds.insert(id);

    // Level order as iteration: list every folder of one level, collecting
    // the next level, then append the next level's folders that could be
    // listed. The given entries are level 0 and stay where they are.
    QStringList level = folders;
    bool givenLevel = true;
    while (!level.isEmpty()) {
        QStringList next;
        QStringList kept; // this level's folders that could be listed
        for (const QString &folder : std::as_const(level)) {
            // [102] Only existing folders with a usable path are walked. A
            // folder found on the level above that is gone now was removed
            // or renamed while the walk went on.
            if (!Main::FolderExists(folder) || TooLong(folder)) {
                if (!givenLevel && !TooLong(folder))
                    NoteUnreadable(report, folder, QStringLiteral("it is gone: removed or renamed during the scan"));
                continue;
            }
            // [104]
            Platform::DoEvents();
            // [106] Open and enumerate.
            Platform::RawListing listing;
            try {
                listing = Platform::ListFolderRaw(folder, Platform::RawKind::Folders);
            } catch (const Platform::RuntimeError &e) {
                if (e.Number() == Platform::ErrPermissionDenied || e.Number() == Platform::ErrPathNotFound) {
                    NoteUnreadable(report, folder, UnreadableReason(e));
                    if (givenLevel)
                        RemoveFirst(folders, folder);
                } else {
                    NoteUnreadable(report, folder, UnreadableReason(e));
                    trap.Report(e.Description(), 106);
                    if (!givenLevel)
                        kept << folder;
                }
                continue;
            }
            if (listing.device != 0 || listing.inode != 0) {
                const auto identity = std::make_pair(listing.device, listing.inode);
                if (listed.contains(identity))
                    continue; // seen before: neither listed again nor kept
                listed.insert(identity);
            }
            if (!givenLevel)
                kept << folder;
            skipped += listing.undecodable;
            NoteSkipped(report, folder, listing.undecodableNames);
            // [108] Each sub-folder whose name the program can carry.
            const QString parent = folder.endsWith(sep) ? folder : folder + sep;
            for (const Platform::RawEntry &entry : std::as_const(listing.entries)) {
                const QString path = parent + entry.name + sep;
                if (HasUnsupportedCharacters(entry.name, cp) || TooLong(path)) {
                    ++skipped;
                    NoteSkipped(report, folder, {QFile::encodeName(entry.name)});
                    continue;
                }
                // The folder the results go into is not scanned: each run
                // would otherwise find the copies of the run before.
                if (!excludedIds.isEmpty() && excludedIds.contains(FolderIdentity(path)))
                    continue;
                next << path;
            }
        }
        if (!givenLevel)
            folders << kept;
        givenLevel = false;
        if (!recurse) {
            // One level only: the found folders are appended without being walked.
            for (const QString &folder : std::as_const(next)) {
                // [110]
                Platform::DoEvents();
                if (Main::FolderExists(folder))
                    folders << folder;
            }
            break;
        }
        level = std::move(next);
    }
    if (skippedNames)
        *skippedNames += skipped;
}

bool MatchesListingPattern(const QString &name, const QString &pattern)
{
    if (pattern == QLatin1String("*") || pattern == QLatin1String("*.*"))
        return true;
    // The common "*.ext": a suffix test, without the general matcher's backtracking.
    if (pattern.startsWith(QLatin1Char('*')) && pattern.indexOf(QLatin1Char('*'), 1) < 0
        && !pattern.contains(QLatin1Char('?')))
        return name.endsWith(QStringView(pattern).mid(1), Qt::CaseInsensitive);
    if (Platform::MatchesPattern(name, pattern))
        return true;
    // As in the Windows listing, a trailing ".*" also takes names without a dot.
    return pattern.endsWith(QLatin1String(".*")) && !name.contains(QLatin1Char('.'))
           && Platform::MatchesPattern(name, pattern.chopped(2));
}

QList<FileEntry> ListFilesInFolder(const QString &folder, const QString &pattern, int *skippedNames, ScanReport *report)
{
    Platform::RawListing listing;
    try {
        listing = Platform::ListFolderRaw(folder, Platform::RawKind::Files, [&pattern](const QString &name) {
            return MatchesListingPattern(name, pattern);
        });
    } catch (const Platform::RuntimeError &e) {
        // Like the pattern listing: a folder that is gone or closed lists
        // nothing, but it is named in the report.
        if (e.Number() == Platform::ErrPermissionDenied || e.Number() == Platform::ErrPathNotFound) {
            NoteUnreadable(report, folder, UnreadableReason(e));
            return {};
        }
        throw;
    }
    if (skippedNames)
        *skippedNames += listing.undecodable;
    NoteSkipped(report, folder, listing.undecodableNames);
    QList<FileEntry> files;
    files.reserve(listing.entries.size());
    for (const Platform::RawEntry &entry : std::as_const(listing.entries))
        files.append({entry.name, entry.attributes});
    return files;
}

QStringList GetFilesInFolder(const QString &folder, const QString &pattern, int *skippedNames)
{
    QStringList names;
    for (const FileEntry &file : ListFilesInFolder(folder, pattern, skippedNames))
        names << file.name;
    return names;
}

QString BrowseForFolder(Platform::Dialogs &dialogs, const QString &title, const QString &startFolder)
{
    QString folder = QDir::toNativeSeparators(dialogs.PickFolder(title, startFolder));
    const QChar sep = Platform::HostSeparator();
    // No trailing separator, except for a root ("/", or "C:\" on Windows).
    while (folder.size() > 1 && folder.endsWith(sep) && !(folder.size() == 3 && folder[1] == QLatin1Char(':')))
        folder.chop(1);
    return folder;
}

} // namespace AddFolder
