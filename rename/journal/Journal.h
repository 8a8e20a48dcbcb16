// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ContentHash.h"
#include "rename/journal/RunRecorder.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The run journal: one file per run that renamed or copied anything, one line
// per action, each on disk before the action is made (or, for a rename
// that could not be written ahead, right after it), and before the run goes
// on. Undo reads it back (see rename/Undo.h).
//
// File format (text, one record per line, fields separated by a tab; every
// line ends in a TAG field, see below):
//   ferrowyn-journal  3  <start, UTC ISO 8601>
//   rename-ahead  <old path>  <new path>  <size>  <mtime, ns since epoch>  <device>  <inode>  <hash>
//                                            a rename about to be made; the file as it is at its old name
//   rename  (the fields of a rename-ahead)   a rename made otherwise than written ahead; the file at its new name
//   made  <line number of a rename-ahead>    that rename was made
//   copy-ahead  <source>  <copy>  <size>  <mtime>  <device>  <inode>  <hash>
//                                            a copy about to be made, written before the copy takes its
//                                            name; the source as it is now (the copy gets its size, time and
//                                            content, and the mark CopyMarkFor the source: platform/FileSystem.h)
//   made  <line of a copy-ahead>  <mtime>  <device>  <inode>  marked|unmarked
//                                            that copy took its name: the copy's time and identity, and
//                                            whether it carries its mark ("unmarked": its file system keeps
//                                            no extended attributes, or refused the mark)
//   shift  <offset as given>                 a camera clock offset the names were made with, "CAMERA=OFFSET"
//                                            or OFFSET for every photo (encoded as a name); right after the
//                                            first line
//   folder-ahead  <path>                     a folder about to be made for a name format's folder step
//   folder  <path>  <device>  <inode>        a folder the run made
//   end  finished|stopped  <actions made>  <UTC time>  <lines>
//                                            how the run ended; <lines> counts the journal's lines up to and
//                                            including this one
//   skip  <first line>  <last line>          written by an undo: those lines, at the end of the journal
//                                            then, fail the check and are passed over; this line's tag
//                                            chains to the line before them
//   undone  <line number of the action taken back>  <UTC time>
//   run-undone  <UTC time>  [ends-early]     the whole run was taken back ("ends-early": as far as a
//                                            journal that ends early goes)
// TAG: 32 hex digits, the keyed BLAKE2b-128 (libsodium's crypto_generichash)
// of the previous line's tag (16 zero bytes before the first line) followed
// by the line up to the tab before its tag. The key is the user's own: 32
// random bytes in the file "journal.key" beside the journal folder (mode
// 0600, made on first use). A line that fails the check followed by one
// that holds (other than a skip line naming exactly the lines that fail)
// means the journal was changed, or written with another key: none of it is
// used. Lines that fail only at the end were cut or damaged: the journal
// ends early, before them; so does one without an end line that counts every
// line before it (a killed run's).
// Version 1 and 2 journals (no tags, no copy-ahead or skip lines, no line
// count in the end line; version 1 also without ahead, folder or end lines,
// and a "copy" line, like a rename's, after each copy) are read too; they
// cannot be checked.
// Paths are full, through the real folders (links resolved), without "." or
// ".." steps; a line naming a relative path or such a step is damaged.
// Paths are the raw bytes of the name (QFile::encodeName) with every byte
// outside '!'..'~' and every '%' written as %XX, so newlines, tabs and bytes
// that are not UTF-8 survive unchanged. The hash is the hex BLAKE2b-256 of the
// file's size and whole content for a copy, of its size and first and last
// 64 KiB for a rename ("-" when unreadable).
namespace Rename {

enum class JournalAction {
    Rename,
    Copy
};

// Whether a copy's made line says it carries its mark.
enum class CopyMarking {
    Unknown, // not (yet) made, or a journal of an earlier version
    Marked,
    Unmarked, // its file system keeps no extended attributes, or refused the mark
};

struct JournalEntry {
    JournalAction kind = JournalAction::Rename;
    QByteArray oldPath; // raw name bytes; for a copy, the original
    QByteArray newPath; // raw name bytes; for a copy, the copy
    qint64 size = -1;   // -1: the file could not be examined when recorded
    // The file at the new name: for a copy not known to be made, the time
    // and identity of its source.
    qint64 mtimeNs = 0;
    quint64 device = 0;
    quint64 inode = 0;
    int line = 0;        // 1-based line of the journal
    QByteArray hash;     // hex BLAKE2b-256 (a copy: content; a rename: size and first and last 64 KiB); empty: none
    bool ahead = false;  // recorded before it was made
    bool made = true;    // false: recorded ahead, and not known to be made
    QByteArray copyMark; // a copy written ahead: the mark its copy gets; empty: none known
    CopyMarking marking = CopyMarking::Unknown;

    QString OldPath() const { return QFile::decodeName(oldPath); }
    QString NewPath() const { return QFile::decodeName(newPath); }
};

// A folder the run made.
struct JournalFolder {
    QByteArray path; // raw name bytes
    quint64 device = 0;
    quint64 inode = 0;
    int line = 0;
    bool made = true; // false: written ahead, and not known to be made (no device and inode)

    QString Path() const { return QFile::decodeName(path); }
};

// How the run of a journal ended, as far as the journal tells.
enum class JournalEnding {
    Unknown,     // a version 1 journal does not say
    Finished,    // end line "finished"
    Stopped,     // end line "stopped": the user stopped the run
    Interrupted, // no end line: the run was killed (or still goes on)
};

// What the check of a journal's tags found.
enum class JournalCheck {
    Unkeyed, // a journal of an earlier version: it has no tags
    Passed,  // every line used holds its tag (the journal may still end early)
    NoKey,   // the user's key cannot be read: the journal cannot be checked
    Failed,  // lines fail the check: nothing of the journal is used
};

// A journal as read from disk.
struct JournalContents {
    bool valid = false; // false: missing, unreadable or not a journal (see error)
    QString error;
    int version = 0;
    JournalCheck check = JournalCheck::Unkeyed;
    QString checkError;           // NoKey, Failed: why, for people
    QDateTime started;            // UTC
    QList<JournalEntry> entries;  // actions in the order they happened
    QList<JournalFolder> folders; // folders made, in order
    QStringList shifts;           // the camera clock offsets of the run, as given
    JournalEnding ending = JournalEnding::Unknown;
    int actionsMade = 0;      // by the end line; else the actions known to be made
    QSet<int> undoneLines;    // lines of actions already taken back
    bool runUndone = false;   // the whole run was taken back (as far as the journal goes, when it ends early)
    QStringList damagedLines; // "line N": complete lines that could not be read
    bool cutOff = false;      // ends in an incomplete line (the run was interrupted)
    qint64 completeBytes = 0; // length up to and including the last complete line
    // Version 3: the journal ends early (no end line, one that counts other
    // lines than come before it, or lines at the end that fail the check):
    // it may not tell all the run did.
    bool endsEarly = false;
    int lines = 0;           // complete lines
    int failedTailLines = 0; // complete lines at the end that fail the check (passed over)
    QByteArray lastTag;      // the tag of the last line that holds (raw), which the next line chains to

    // Whether what it records may be acted on.
    bool Usable() const { return valid && (check == JournalCheck::Passed || check == JournalCheck::Unkeyed); }
};

// Reads everything up to the last complete line. `key` checks a version 3
// journal's tags; without it such a journal cannot be checked (NoKey).
JournalContents ParseJournal(const QByteArray &bytes, const QByteArray &key = {});
// Reads the journal `file` with the key of the user whose journals are in
// `journalFolder`.
JournalContents ReadJournal(const QString &file, const QString &journalFolder);

// The user's journal folder: <data>/Quenwick/Ferrowyn/journal, the same for
// the window and the command line (QStandardPaths::AppLocalDataLocation of
// organization "Quenwick", application "Ferrowyn"). Empty when the host has
// no data location.
QString DefaultJournalFolder();

// The file that keeps the key of the journals in `journalFolder`: "journal.key"
// beside that folder.
QString JournalKeyFile(const QString &journalFolder);
// The key of the journals in `journalFolder`, made first when `make` and it
// is missing; nothing, with why in `why`, when it cannot be read or is not a
// file of the user's own that only the user may read (see
// Platform::ReadSecretFile).
std::optional<QByteArray> JournalKey(const QString &journalFolder, bool make, QString *why);
// Whether the journal `file` lies in the folder `journalFolder` itself.
bool InJournalFolder(const QString &file, const QString &journalFolder);

// Appends a run's actions to a new journal file in `folder`.
//
// The file is created (folder 0700, file 0600, name "<UTC yyyyMMdd-HHmmss-zzz>-NN.journal",
// which sorts by time) on Prepare() or, at the latest, by the first Record*.
// A caller that moves a file calls Prepare() before its first action and stops
// when it fails, so no action happens without a journal. Each Record* returns
// only once its line is written and flushed to the disk (fdatasync); a caller
// that records every action before starting the next one loses at most the
// record of the one action in flight when the machine stops. A Record* that
// returns false means the journal no longer follows the disk: stop moving files.
//
// While the object lives it holds an exclusive lock on the file, so an undo
// cannot start on a run still going. A journal that recorded nothing is
// removed when the object goes away, and so is one of a run that made
// no change.
class RunJournal {
public:
    explicit RunJournal(QString folder = DefaultJournalFolder());
    ~RunJournal();
    RunJournal(const RunJournal &) = delete;
    RunJournal &operator=(const RunJournal &) = delete;

    // Creates the journal file now; does nothing when it exists. False (see
    // ErrorString()) when it cannot be created.
    bool Prepare();

    // `oldPath` was renamed to `newPath` (which holds the file now).
    bool RecordRename(const QString &oldPath, const QString &newPath);
    // The same with raw name bytes, for names that are not valid text.
    bool RecordRename(const QByteArray &oldPath, const QByteArray &newPath);
    // A copy of `source` is about to be made at `copyPath`: its line names
    // the source as it is now, with the hash of its whole content, and
    // reaches the disk before this returns. The line's number, or 0 when it
    // could not be written (then the copy must not be made).
    int RecordCopyAhead(const QString &source, const QString &copyPath);
    // The copy written ahead at `line` took its name `copyPath`: its time,
    // identity and mark are noted (without waiting for the disk, as
    // RecordMade; until then the undo finds the copy by its content and mark).
    bool RecordCopyMade(int line, const QString &copyPath);
    // Renames about to be made, recorded ahead with one flush. Each line
    // names the file as it is now at its old name: a rename keeps a file's
    // size, time and identity, and the undo takes back only a file found at
    // its new name, so a line whose rename never happened costs nothing.
    // Only renames whose file is at its old name now can be recorded so;
    // the pairs left out are returned in `notRecorded`.
    // `lines` receives, for each pair in order, its line number, or 0 when
    // it was not recorded (all 0 when the journal could not be written).
    // `known` may give, for each pair, the file as its date was read: when
    // the file at the old name is still that file (device and inode), its
    // hash is taken from there and the file is not read again.
    bool RecordRenamesAhead(const QList<QPair<QString, QString>> &renames, QList<QPair<QString, QString>> *notRecorded,
                            QList<int> *lines = nullptr, const QList<Platform::KnownFile> &known = {});

    // The camera clock offsets, written right after the first line once the
    // journal is created.
    void SetShifts(const QStringList &shifts) { m_shifts = shifts; }

    // The folder `path` is about to be made by the run; on disk before
    // it is made.
    bool RecordFolderAhead(const QString &path);
    // The folder `path` was made by the run.
    bool RecordFolder(const QString &path);
    // `line` (of RecordRenamesAhead's `lines`) was renamed as planned. The
    // line is written with the next other line, or with a few hundred made
    // lines at once, without waiting for the disk: a run that is killed
    // loses the made lines not yet written, and the undo still finds those
    // files by their identity at their new names.
    bool RecordMade(int line);
    // The run ended so, with `actionsMade` renames and copies made. Writes
    // nothing when the journal was never created.
    bool RecordEnd(RunEnding how, int actionsMade);

    // Closes the file (removing it when the run made no change). Later Record*
    // calls fail.
    void Close();

    QString Folder() const { return m_folder; }
    QString FilePath() const { return m_path; } // empty until created
    int Count() const { return m_count; }       // actions recorded
    QString ErrorString() const { return m_error; }

private:
    QString m_folder;
    QString m_path;
    QString m_error;
    QStringList m_shifts;
    // Writes one line, sealed with its tag (after the made lines waiting).
    bool Append(const QByteArray &body, bool sync = true);
    // Writes the made lines that wait; when they cannot be written, none
    // is in the file and the chain goes on from the line before them.
    bool FlushMade();
    // `path` as the journal keeps it: full, through the real folders, without
    // "." or ".." steps; empty when it cannot be told.
    QByteArray FullPath(const QByteArray &path);

    QHash<QByteArray, QByteArray> m_realFolders; // folder as given -> resolved

    int m_fd = -1;
    int m_count = 0;   // actions
    int m_folders = 0; // folders
    int m_changes = 0; // renames, copies and folders made (or told made)
    int m_lines = 0;   // lines in the file
    bool m_closed = false;
    QByteArray m_key; // the user's journal key
    QByteArray m_tag; // the tag of the last line written, or waiting to be
    // Made lines sealed and not yet written (see RecordMade), and the chain
    // as it stood before them.
    QByteArray m_madeLines;
    QByteArray m_tagBeforeMade;
    int m_linesBeforeMade = 0;
    // The copy written ahead and not yet made.
    int m_copyLine = 0;
    QByteArray m_copyPath;
    QByteArray m_copyMark;
};

// Keeps the journal of a rename run: hand it to RenameRun::SetRecorder().
// Nothing is renamed or copied without its journal: when the journal cannot
// be created, or a line could not be written, every later BeforeAction()
// raises a RuntimeError, which the run's error trap reports, and that file
// stays as it is. A copy whose line cannot be written ahead (a full disk)
// is not made; an action recorded after it was made whose line cannot be
// written is taken back on the spot (the rename undone, a new folder
// removed); both raise too, so the run lists them as not renamed or copied.
class JournalRecorder : public RunRecorder {
public:
    explicit JournalRecorder(QString folder = DefaultJournalFolder()) : m_journal(std::move(folder)) {}

    void BeforeAction() override;
    void PlannedRenames(const QList<QPair<QString, QString>> &renames, qsizetype first,
                        const QList<Platform::KnownFile> &known = {}) override;
    void Renamed(const QString &from, const QString &to) override;
    void RenamedAsPlanned(qsizetype planned, const QString &from, const QString &to) override;
    void AboutToCopy(const QString &from, const QString &to) override;
    void Copied(const QString &from, const QString &to) override;
    void AboutToMakeFolder(const QString &path) override;
    void FolderMade(const QString &path) override;
    void ClockShifts(const QStringList &shifts) override { m_journal.SetShifts(shifts); }
    // Writes the end line and closes the journal: nothing moves after it.
    void Ended(RunEnding how) override;

    RunJournal &Journal() { return m_journal; }
    // True once the journal failed or the run ended; the run should stop moving files.
    bool Failed() const override { return m_failed || m_ended; }
    int ActionsMade() const { return m_made; }

private:
    // The action from -> to could not be recorded and was taken back as
    // `outcome` says: no more files move; raises the report.
    [[noreturn]] void Fail(const QString &from, const QString &to, const QString &outcome);

    RunJournal m_journal;
    bool m_failed = false;
    bool m_ended = false;
    int m_made = 0;
    // The journal line of each planned rename, by its place in the plan:
    // 0 when it has none (or once it is marked made). Four bytes a photo,
    // for runs of hundreds of thousands.
    QList<int> m_aheadLines;
    // The copy written ahead by AboutToCopy, until Copied.
    int m_copyLine = 0;
    QString m_copyFrom, m_copyTo;
};

// Pieces shared by the journal writer and the undo.
namespace JournalIo {
// %XX-encodes every byte outside '!'..'~' and every '%'.
QByteArray EncodeName(const QByteArray &raw);
// The exact inverse; nothing for a field that EncodeName cannot have written.
std::optional<QByteArray> DecodeName(QByteArrayView field);
// Writes `line` and a newline at the end of the open file, then (`sync`)
// flushes it to disk. A line that cannot be written whole is taken out again.
bool AppendLine(int fd, const QByteArray &line, bool sync = true, bool appendOnly = false);
// The length of a line's tag in bytes (written as twice as many hex digits).
inline constexpr int TagBytes = 16;
// The length of the key in bytes.
inline constexpr int KeyBytes = 32;
// `body` as a line of a journal kept with `key`: with its tag, which chains
// to `tag` (the previous line's; empty before the first line) and becomes
// `tag`. Without a key (a journal of an earlier version) `body` as it is.
QByteArray Sealed(const QByteArray &key, QByteArray &tag, const QByteArray &body);
// The folder holding `path`: "/" for a name at the root, "." for a bare name.
QByteArray FolderOf(const QByteArray &path);
// Flushes the folder holding `path` (its entries: new, renamed or removed names).
bool SyncFolderOf(const QByteArray &path);
// The hash of the regular file at `path` as a journal line holds it
// (Platform::ContentHash::Text): of its whole content, or (not `whole`) of
// its first HashHeadBytes and its tail. Empty when it cannot be read. A link
// at `path` is followed only when `follow`.
QByteArray FileHash(const QByteArray &path, bool whole, bool follow = false);
inline constexpr qint64 HashHeadBytes = 64 * 1024;
// Whether the regular file at `path` has the hash `recorded` (one FileHash
// gave, or the date reader's, or an earlier version's BLAKE2b). `whole`: the
// hash must cover the whole file.
bool HashMatches(const QByteArray &path, const QByteArray &recorded, bool whole, bool follow = false);
// Hex BLAKE2b-256 of the regular file at `path`, as journals of earlier
// versions hold it: of its size and whole content, or (not `whole`) of its
// size and first and last 64 KiB.
QByteArray LegacyFileHash(const QByteArray &path, bool whole, bool follow = false);
// The current time as written in journals.
QByteArray NowUtc();
// The longest line a journal holds; a longer one is damaged.
inline constexpr qsizetype MaxLine = 64 * 1024;
// What stands for a line that was too long.
inline constexpr char TooLongMark[] = "\x01too-long";
// Opens a journal to read (or to append to): only a regular file of the
// user's own, looked at before it is opened, so that a FIFO or a device is
// refused at once. The descriptor, or nullopt with the reason in `error`.
std::optional<int> OpenJournal(const QString &file, bool forWriting, QString *error);
// The lines of an open journal, never more bytes than its size; each line
// longer than MaxLine is replaced by TooLongMark. `completeBytes` receives
// the file's length up to and including its last line end.
QByteArray ReadLines(int fd, qint64 *completeBytes = nullptr);
} // namespace JournalIo

} // namespace Rename
