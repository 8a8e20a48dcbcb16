// SPDX-License-Identifier: GPL-3.0-or-later
#include "rename/journal/Undo.h"

#include "platform/FileSystem.h"
#include "platform/OpenFile.h"
#include "platform/RuntimeError.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace Rename {

namespace {

// The entry at a path as it is now; nothing when there is none.
using FileState = std::optional<Platform::FileStatus>;

FileState StateOf(const QByteArray &path) { return Platform::EntryStatusOf(path); }

// Whether the entry at `path` is the very file the journal recorded: the
// same size, time, device and inode, and the same hash when one was
// recorded. With a recorded hash that matches, either the time (some
// drivers, FAT through FUSE, set it when a file is renamed) or the device
// and inode (the file system was mounted again: `remounted` then becomes
// true) may differ, not both: a copy of the file is not the file.
bool IsRecordedFile(const QByteArray &path, const FileState &state, const JournalEntry &entry,
                    bool *remounted = nullptr)
{
    if (!state || !state->IsRegular() || entry.size < 0 || state->size != entry.size)
        return false;
    const bool sameInode = state->device == entry.device && state->inode == entry.inode;
    const bool sameTime = state->mtimeNs == entry.mtimeNs;
    if (entry.hash.isEmpty())
        return sameInode && sameTime;
    if (!sameInode && !sameTime)
        return false;
    if (!JournalIo::HashMatches(path, entry.hash, entry.kind == JournalAction::Copy))
        return false;
    if (!sameInode && remounted)
        *remounted = true;
    return true;
}

// Each returns why the action stays as it is; empty when it is back.
QString UndoRename(const JournalEntry &entry, bool *remounted)
{
    if (IsRecordedFile(entry.oldPath, StateOf(entry.oldPath), entry))
        return {}; // already back at its old name
    const FileState now = StateOf(entry.newPath);
    if (!now)
        return QStringLiteral("the new name is no longer there");
    if (!IsRecordedFile(entry.newPath, now, entry, remounted))
        return QStringLiteral("the file at the new name has changed or is another file since the run");
    if (StateOf(entry.oldPath))
        return QStringLiteral("the old name is taken by another file");
    try {
        Platform::RenameNoReplace(entry.newPath, entry.oldPath);
    } catch (const Platform::RuntimeError &error) {
        return QStringLiteral("cannot rename it back: %1").arg(error.Description());
    }
    // Both names on disk before the journal says the file is back.
    auto folderOf = [](const QByteArray &path) { return path.left(path.lastIndexOf('/') + 1); };
    JournalIo::SyncFolderOf(entry.oldPath);
    if (folderOf(entry.oldPath) != folderOf(entry.newPath))
        JournalIo::SyncFolderOf(entry.newPath);
    return {};
}

// Whether the file at the new name of a copy written ahead and not known to
// be made is that copy: the size and content of its source. (Its device
// and inode were not known ahead; its time is the source's only as far as
// its file system keeps times: FAT keeps two seconds.)
bool IsUnmadeCopy(const QByteArray &path, const FileState &state, const JournalEntry &entry)
{
    return state && state->IsRegular() && entry.size >= 0 && !entry.hash.isEmpty() && state->size == entry.size
           && JournalIo::HashMatches(path, entry.hash, true);
}

// Why the file at a copy's name may not be removed as that copy, by its
// mark; empty when it may. A copy carries the mark it got when it was made
// wherever its file system keeps extended attributes; another view of its
// original (a bind, overlay or FUSE mount of the original's folder) shows
// the original's attributes, under another device and inode perhaps, but
// never this copy's mark.
QString MarkRefusal(const JournalEntry &entry)
{
    const Platform::CopyMark mark = Platform::ReadCopyMark(entry.newPath);
    switch (mark.kind) {
    case Platform::CopyMark::Kind::Value:
    case Platform::CopyMark::Kind::None:
        if (mark.Is(entry.copyMark))
            return {};
        return QStringLiteral("it does not carry the mark its copy got when it was made (it may be the original, "
                              "seen through another mount); kept");
    case Platform::CopyMark::Kind::NotKept:
        if (entry.marking != CopyMarking::Marked)
            return {};
        return QStringLiteral("its file system shows no marks, but the copy was marked when it was made (it may be "
                              "the original, seen through another mount); kept");
    case Platform::CopyMark::Kind::Unreadable:
        break;
    }
    return QStringLiteral("its copy mark cannot be read; kept");
}

// `never` becomes true for a copy written ahead that was never made.
QString UndoCopy(const JournalEntry &entry, bool *remounted, bool *never)
{
    const FileState copy = StateOf(entry.newPath);
    if (!copy) {
        *never = !entry.made;
        return {}; // nothing left to remove
    }
    if (!entry.made) {
        if (!IsUnmadeCopy(entry.newPath, copy, entry)) {
            *never = true;
            return {};
        }
    } else if (!IsRecordedFile(entry.newPath, copy, entry, remounted)) {
        return QStringLiteral("the copy has changed since the run; kept");
    }
    // Removed only when the copy and its original are two files: another
    // device or inode, the copy's mark, and no such mark on the original.
    if (const QString refusal = MarkRefusal(entry); !refusal.isEmpty())
        return refusal;
    // The original, through a link as the copy read it.
    const FileState original = Platform::StatusOf(entry.oldPath);
    // Byte for byte: the original still holds everything the copy holds.
    if (!original || !original->IsRegular() || original->SameFile(*copy)
        || !Platform::SameContent(entry.oldPath, entry.newPath))
        return QStringLiteral("the original is gone or differs from the copy; kept");
    if (Platform::ReadCopyMark(entry.oldPath).Is(entry.copyMark))
        return QStringLiteral("the original carries the copy's own mark: both names lead to one file; kept");
    if (!Platform::RemoveFile(entry.newPath))
        return QStringLiteral("cannot remove the copy: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    JournalIo::SyncFolderOf(entry.newPath);
    return {};
}

QStringList JournalNamesNewestFirst(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    QStringList names = QDir(folder).entryList({QStringLiteral("*.journal")}, QDir::Files, QDir::Name);
    std::reverse(names.begin(), names.end());
    return names;
}

} // namespace

UndoResult UndoRun(const QString &journalFile, const QString &journalFolder, const UndoProgress &progress)
{
    UndoResult result;
    result.journalFile = journalFile;
    const std::optional<int> opened = JournalIo::OpenJournal(journalFile, true, &result.error);
    if (!opened)
        return result;
    const Platform::File file(*opened);
    const int fd = file.Descriptor();

    // The run that writes this journal holds the lock until it ends; so does
    // another undo.
    if (const Platform::LockOutcome locked = Platform::TryLock(fd, Platform::LockKind::Exclusive);
        locked != Platform::LockOutcome::Locked) {
        result.error = locked == Platform::LockOutcome::Held
                           ? QStringLiteral(
                                 "The run of %1 is still going on (or being undone); try again when it has ended.")
                                 .arg(journalFile)
                           : QStringLiteral("Cannot lock the journal %1: %2")
                                 .arg(journalFile, QString::fromLocal8Bit(std::strerror(errno)));
        return result;
    }
    qint64 completeBytes = 0;
    QString keyWhy;
    const QByteArray key = JournalKey(journalFolder, false, &keyWhy).value_or(QByteArray());
    const JournalContents journal = ParseJournal(JournalIo::ReadLines(fd, &completeBytes), key);
    if (!journal.valid) {
        result.error = QStringLiteral("%1: %2").arg(journalFile, journal.error);
        return result;
    }
    switch (journal.check) {
    case JournalCheck::Failed:
        result.error = QStringLiteral("The journal %1 fails the check (%2): it was changed, or it was not written "
                                      "by your Ferrowyn. Nothing was undone.")
                           .arg(journalFile, journal.checkError);
        return result;
    case JournalCheck::NoKey:
        result.error = QStringLiteral("The journal %1 cannot be checked: the key %2 cannot be read (%3). Nothing "
                                      "was undone.")
                           .arg(journalFile, JournalKeyFile(journalFolder), keyWhy);
        return result;
    case JournalCheck::Unkeyed:
        // Nothing shows who wrote it: only where the user's own runs keep
        // their journals is it taken for one of theirs.
        if (!InJournalFolder(journalFile, journalFolder)) {
            result.error = QStringLiteral("The journal %1 was written by an earlier version of Ferrowyn, which "
                                          "gave its journals nothing to check them by; such a journal is undone "
                                          "only from your journal folder %2. Nothing was undone.")
                               .arg(journalFile, journalFolder);
            return result;
        }
        break;
    case JournalCheck::Passed:
        break;
    }
    if (journal.runUndone) {
        result.error = QStringLiteral("The run of %1 has already been undone%2.")
                           .arg(journalFile,
                                journal.endsEarly ? QStringLiteral(" as far as its journal goes") : QString());
        return result;
    }
    // What this undo writes chains on to the last line that holds (in a
    // journal of an earlier version, lines have no tags).
    const QByteArray sealKey = journal.version >= 3 ? key : QByteArray();
    QByteArray tag = journal.lastTag;
    auto append = [&](const QByteArray &body) {
        return JournalIo::AppendLine(fd, JournalIo::Sealed(sealKey, tag, body));
    };
    if (journal.version < 3 && journal.cutOff) {
        // The remains of a line that was never finished: drop them so that
        // what this undo writes starts on a line of its own.
        if (!Platform::Truncate(fd, completeBytes)) {
            result.error = QStringLiteral("Cannot repair the cut-off journal %1: %2")
                               .arg(journalFile, QString::fromLocal8Bit(std::strerror(errno)));
            return result;
        }
    } else if (journal.cutOff || journal.failedTailLines > 0) {
        // Lines at the end that fail the check (a cut-off one ended first)
        // stay as they are, named by a skip line that chains to the line
        // before them; what this undo writes follows it.
        const int first = journal.lines - journal.failedTailLines + 1;
        const int last = journal.lines + (journal.cutOff ? 1 : 0);
        if (!(journal.cutOff ? Platform::AppendWhole(fd, QByteArrayLiteral("\n")) : true)
            || !append("skip\t" + QByteArray::number(first) + '\t' + QByteArray::number(last))) {
            result.error = QStringLiteral("Cannot write to the journal %1: %2")
                               .arg(journalFile, QString::fromLocal8Bit(std::strerror(errno)));
            return result;
        }
        if (journal.failedTailLines > 0)
            result.notes << QStringLiteral("The journal's last %1 line(s) fail the check: they were cut short or "
                                           "damaged, and what they recorded is not undone.")
                                .arg(last - first + 1 - (journal.cutOff ? 1 : 0));
    }
    if (journal.cutOff)
        result.notes << QStringLiteral("The journal ends in a cut-off line: the run was interrupted, and the "
                                       "action it was recording at that moment, if any, is not in it.");
    result.endsEarly = journal.endsEarly;
    for (const QString &line : journal.damagedLines)
        result.notes << QStringLiteral("The journal's %1 cannot be read; what it recorded is not undone.").arg(line);

    bool marksWritten = true;
    int total = 0, tried = 0;
    for (const JournalEntry &entry : journal.entries)
        total += journal.undoneLines.contains(entry.line) ? 0 : 1;
    for (auto it = journal.entries.crbegin(); it != journal.entries.crend(); ++it) {
        const JournalEntry &entry = *it;
        if (journal.undoneLines.contains(entry.line))
            continue;
        // A stop comes between two actions; the rest stay for a later undo.
        if (progress && !progress(tried, total)) {
            result.stopped = true;
            result.notReached = total - tried;
            break;
        }
        ++tried;
        // A rename recorded ahead and not known to be made: when the file is
        // not at its new name, the rename never happened.
        if (!entry.made && entry.kind == JournalAction::Rename
            && !IsRecordedFile(entry.newPath, StateOf(entry.newPath), entry))
            continue;
        UndoItem item{entry.kind, entry.oldPath, entry.newPath, {}};
        bool remounted = false, never = false;
        if (entry.kind == JournalAction::Rename) {
            item.reason = UndoRename(entry, &remounted);
        } else if (journal.version >= 3) {
            item.reason = UndoCopy(entry, &remounted, &never);
        } else if (StateOf(entry.newPath)) {
            // A journal of an earlier version cannot tell a copy from its
            // original (another view of it): its copies stay.
            item.reason = QStringLiteral("recorded by an earlier version of Ferrowyn, whose journal cannot show that "
                                         "this is a copy and not the original; kept (remove it yourself once you "
                                         "are sure)");
        }
        if (never)
            continue;
        if (remounted)
            result.notes << QStringLiteral("%1 has another device and inode than when it was recorded (its file "
                                           "system was mounted again); its size, time and content hash show it is "
                                           "the same file.")
                                .arg(entry.NewPath());
        if (!item.reason.isEmpty()) {
            result.notUndone << item;
            continue;
        }
        result.undone << item;
        marksWritten = append("undone\t" + QByteArray::number(entry.line) + '\t' + JournalIo::NowUtc()) && marksWritten;
    }
    // What a copy or rename cut short by a killed run left in the folders
    // the run wrote to (our temporary files, and claims that still hold only
    // their marker) goes too, so that no stray file stays and the folders
    // the run made can be removed. Only leftovers of processes that no
    // longer run are touched.
    QList<QByteArray> written;
    for (const JournalEntry &entry : journal.entries)
        if (const QByteArray folder = JournalIo::FolderOf(entry.newPath); !written.contains(folder))
            written << folder;
    for (const QByteArray &folder : std::as_const(written))
        if (const int removed = Platform::RemoveLeftovers(QFile::decodeName(folder)); removed > 0)
            result.notes << QStringLiteral("Removed %1 file(s) that an interrupted copy or rename left in %2.")
                                .arg(removed)
                                .arg(QFile::decodeName(folder));

    // Then the folders the run made, innermost first: each only while it is
    // the very folder made and empty. One written ahead and not known to be
    // made (the run was killed right there) goes while it is a folder and
    // empty: it was missing when the run wrote it ahead.
    for (auto it = journal.folders.crbegin(); it != journal.folders.crend() && !result.stopped; ++it) {
        const FileState now = StateOf(it->path);
        if (!now || (!it->made && !now->IsFolder()))
            continue;
        const QString name = QFile::decodeName(it->path);
        if (!now->IsFolder() || (it->made && (now->device != it->device || now->inode != it->inode))) {
            result.notes << QStringLiteral("The folder %1 is not the one the run made; kept.").arg(name);
            continue;
        }
        if (!Platform::RemoveFolder(it->path)) {
            result.notes << (errno == ENOTEMPTY || errno == EEXIST
                                 ? QStringLiteral("The folder %1 that the run made is not empty; kept.").arg(name)
                                 : QStringLiteral("Cannot remove the folder %1 that the run made: %2")
                                       .arg(name, QString::fromLocal8Bit(std::strerror(errno))));
            continue;
        }
        JournalIo::SyncFolderOf(it->path);
        result.foldersRemoved << it->path;
    }
    if (!marksWritten)
        result.notes << QStringLiteral("Could not note every undone action in the journal %1.").arg(journalFile);
    // Everything the journal records is back: it is marked so, and, when it
    // ends early, so that it is never taken for a run wholly undone.
    const bool recordedBack = result.notUndone.isEmpty() && journal.damagedLines.isEmpty() && !result.stopped;
    result.allUndone = recordedBack && !journal.endsEarly;
    if (recordedBack && !append("run-undone\t" + JournalIo::NowUtc() + (journal.endsEarly ? "\tends-early" : "")))
        result.notes << QStringLiteral("Could not mark the journal %1 as undone.").arg(journalFile);
    return result;
}

QString LatestJournal(const QString &folder)
{
    // A run that stopped before it recorded its first action can leave a
    // journal that holds nothing: that is no run to take back; nor is one
    // that was taken back already.
    for (const QString &name : JournalNamesNewestFirst(folder)) {
        const QString file = QDir(folder).filePath(name);
        const JournalContents journal = ReadJournal(file, folder);
        if (!journal.Usable())
            return file;
        const bool recordsSomething = !journal.entries.isEmpty() || !journal.folders.isEmpty()
                                      || !journal.damagedLines.isEmpty();
        if (recordsSomething && !journal.runUndone)
            return file;
    }
    return {};
}

namespace {

// Whether a run still holds its journal.
bool IsHeld(const QString &file)
{
    const Platform::File opened = Platform::File::Open(QFile::encodeName(file), Platform::OpenMode::Read,
                                                       Platform::NoWait | Platform::NoFollow);
    return opened.IsOpen()
           && Platform::TryLock(opened.Descriptor(), Platform::LockKind::Shared) == Platform::LockOutcome::Held;
}

// Whether an action written ahead and not known to be made is at its new
// name after all (its made line was not written): the file there has the
// recorded size, and, for a rename, the recorded device and inode (its time
// may have been set by the rename), for a copy its mark, or the recorded
// time where its file system keeps no marks. No reading: the run list stays
// quick.
bool IsAtNewName(const JournalEntry &entry)
{
    const FileState now = StateOf(entry.newPath);
    if (!now || !now->IsRegular() || entry.size < 0 || now->size != entry.size)
        return false;
    if (entry.kind == JournalAction::Rename)
        return now->device == entry.device && now->inode == entry.inode;
    const Platform::CopyMark mark = Platform::ReadCopyMark(entry.newPath);
    return mark.Is(entry.copyMark)
           || (mark.kind == Platform::CopyMark::Kind::NotKept && now->mtimeNs == entry.mtimeNs);
}

} // namespace

QList<RunSummary> ListRuns(const QString &folder)
{
    QList<RunSummary> runs;
    for (const QString &name : JournalNamesNewestFirst(folder)) {
        RunSummary run;
        run.file = QDir(folder).filePath(name);
        const JournalContents journal = ReadJournal(run.file, folder);
        run.error = journal.error;
        run.check = journal.check;
        run.checkError = journal.checkError;
        run.endsEarly = journal.endsEarly;
        run.started = journal.started;
        run.shifts = journal.shifts;
        // What is on disk: the actions known to be made, and, of a run that
        // did not end, those written ahead whose file is at its new name.
        const bool ended = journal.ending == JournalEnding::Finished || journal.ending == JournalEnding::Stopped;
        for (const JournalEntry &entry : journal.entries)
            if (entry.made || (!ended && IsAtNewName(entry)))
                ++(entry.kind == JournalAction::Rename ? run.renames : run.copies);
        run.undoneActions = static_cast<int>(journal.undoneLines.size());
        run.undone = journal.runUndone;
        run.ending = journal.ending;
        run.actionsMade = ended ? journal.actionsMade : run.renames + run.copies;
        run.running = journal.ending == JournalEnding::Interrupted && IsHeld(run.file);
        runs << run;
    }
    return runs;
}

} // namespace Rename
