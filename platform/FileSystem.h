// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileIdentity.h"
#include "platform/OpenFile.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace Platform {

// The host's path separator: "/" on POSIX, "\" on Windows.
constexpr QChar HostSeparator()
{
#ifdef Q_OS_WIN
    return QLatin1Char('\\');
#else
    return QLatin1Char('/');
#endif
}

// Whether `name` matches a file-name pattern. Only "*" (any run) and "?"
// (one character) are wildcards; letters compare case-insensitively, as the
// Windows listing does.
bool MatchesPattern(const QString &name, const QString &pattern);

// The pattern listing: names of the ordinary files (not hidden, not folders)
// in the folder of `pathPattern` whose names match its last component.
// A missing folder lists nothing.
QStringList ListMatchingFiles(const QString &pathPattern, QChar sep = HostSeparator());

// Every file of a folder, hidden ones included, sorted by name.
// Throws RuntimeError when the folder cannot be read.
QStringList FilesOfFolder(const QString &folder);

// Writes all of `bytes` to `fd`, going on after interruptions. False (errno
// set) when a write fails; what was written before stays written, and its
// length goes to `written` when given.
bool WriteFully(int fd, const QByteArray &bytes, qsizetype *written = nullptr);

// Removes the file (or link) at `path` (unlink); false with errno set.
bool RemoveFile(const QByteArray &path);
// Removes the empty folder at `path` (rmdir); false with errno set
// (ENOTEMPTY or EEXIST when something is in it).
bool RemoveFolder(const QByteArray &path);
// Sets the permission bits of the entry at `path` (chmod).
bool SetPermissions(const QByteArray &path, unsigned permissions);
// Flushes the entries of `folder` (new, renamed or removed names) to disk.
bool SyncFolder(const QByteArray &folder);
// The full path of `path` with every link and "." or ".." step resolved
// (realpath); empty when something on the way is missing or unreadable.
QByteArray RealPath(const QByteArray &path);
// The current folder; empty when it cannot be told (removed, or too long).
QByteArray CurrentFolder();
// Whether this user may make, rename and remove entries in `folder` ("" is
// the current folder): it may be written and searched (access, with the
// real user). When not, why not goes to `why` when given.
bool MayWriteIn(const QString &folder, QString *why = nullptr);
// Makes the folder `path` with the user's usual permissions. True when it
// was made; false with `existed` set when something was there already, and
// false otherwise (no permission, a missing parent), with why in `why`.
bool MakeFolder(const QString &path, bool *existed, QString *why = nullptr);
// Whether the files at `a` and `b` hold the same bytes; false when either
// cannot be read.
bool SameContent(const QByteArray &a, const QByteArray &b);
// Whether a process with this id still runs (one of another user counts).
bool ProcessRuns(qint64 pid);

// Renames `from` to `to` and never replaces an existing entry at `to`.
// Throws RuntimeError (70 for permission denied, 58 when `to` exists, ...).
//
// Where the file system refuses renameat2(RENAME_NOREPLACE) (EINVAL, ENOSYS,
// EOPNOTSUPP: FAT, exFAT and many FUSE mounts), a hard link to the new name
// followed by removing the old one takes its place; where links are refused
// too, the new name is first claimed with O_CREAT|O_EXCL (a small file of
// our own, see ClaimMarker) and the file is renamed over that claim, after
// checking that the entry at `to` is still the claim. A note beside it
// (LeftoverPrefix) tells a later run what a killed run left behind.
void RenameNoReplace(const QString &from, const QString &to);
// The same on the raw bytes of the names, for names that are not valid text.
void RenameNoReplace(const QByteArray &from, const QByteArray &to);

// Copies the regular file `from` to the new file `to` and never replaces
// anything: the data goes into a temporary file of our own beside `to`
// (named LeftoverPrefix...), which gets the copy mark (CopyMarkFor the
// source, where the file system keeps extended attributes), is flushed,
// given the source's time and permissions, and then moved to `to` as
// RenameNoReplace moves it, except that the name `to` is claimed before any
// data is written. A copy that fails removes only what it made. Throws
// RuntimeError with the reason; 58 when `to` is taken. A source that is not
// a regular file (a FIFO, a device, a socket, a folder) is refused without
// being read.
// The steps of a copy after the source is open, each named in the reason a
// copy that failed there gives: the temporary file beside the copy, the
// data written into it, the name the finished copy takes.
enum class CopyStep {
    Temporary,
    Write,
    Name
};
QString CopyStepReason(CopyStep step, const QString &reason);

// With `expected`, the source opened must be that very file (device, inode,
// size and time), else nothing is copied (FileChangedReason()).
void CopyNoReplace(const QString &from, const QString &to, const FileIdentity *expected = nullptr);

// The extended attribute that marks a copy made by CopyNoReplace. Two names
// that lead to one file (a second view of a folder: a bind mount, an overlay
// or a FUSE mount of it) show the same attributes, so a copy's mark tells it
// from another view of its original, where device and inode numbers cannot.
inline constexpr char CopyMarkName[] = "user.ferrowyn.copy";
// The mark of a copy of `source` (as stat tells of it, links followed):
// "DEVICE:INODE:SIZE:MTIME_NS" of the source. A copy of a copy has another.
QByteArray CopyMarkFor(const FileStatus &source);

// What a file carries as a copy mark.
struct CopyMark {
    enum class Kind {
        Value,      // it carries the mark `value`
        None,       // it carries none; its file system keeps extended attributes
        NotKept,    // its file system keeps no extended attributes (FAT, exFAT, ...)
        Unreadable, // it cannot be told (the file is gone, no permission, ...)
    };
    Kind kind = Kind::Unreadable;
    QByteArray value;

    bool Is(const QByteArray &mark) const { return kind == Kind::Value && !mark.isEmpty() && value == mark; }
};
// The copy mark of the entry at `path` (a link is not followed).
CopyMark ReadCopyMark(const QByteArray &path);

// The start of the names of our temporary files and claim notes:
// ".ferrowyn-part-PID-N-NAME", NAME being the claimed name when it fits.
inline constexpr char LeftoverPrefix[] = ".ferrowyn-part-";
// The content of a claim: this text followed by "PID-N\n".
inline constexpr char ClaimMarker[] = "ferrowyn claim ";

// Removes what killed runs of this program left in `folder`: temporary
// files and notes of processes that no longer run, and the claims they name
// whose content is still exactly the claim marker. Returns how many entries
// went. Never raises.
int RemoveLeftovers(const QString &folder);
// The names of the claims that RemoveLeftovers would remove, removing
// nothing: a preview counts those names as free, as the run will find them.
QStringList LeftoverClaims(const QString &folder);

// A name or path for people to read: bytes that are not valid text and
// control characters are written as \xNN, the rest as it is.
QString ShowableName(const QByteArray &bytes);

// Whether `path` leads to something that must never be opened for reading
// as a photo: a FIFO, a socket or a device (links followed). Reading one can
// block for ever or never end.
bool IsSpecialFile(const QString &path);

// Whether names in `folder` compare without regard to letter case there
// (vfat, exFAT, NTFS through some drivers, case-folded ext4 folders). Found
// out without writing anything: an entry's name with its case swapped is
// looked up and must lead to the same entry. False when nothing in or above
// the folder holds a letter to try.
bool IsCaseInsensitiveFolder(const QString &folder);

// Whether the entry at `path` (links followed) belongs to the user the
// program runs as.
bool OwnedByUser(const QString &path);

// What names a folder's file system can hold. FAT, exFAT, NTFS and SMB
// shares (and the FUSE drivers of cards, disks and phones) refuse
// : * ? " < > | \\ and control characters, and a name ending in a dot or a
// space, and count a name's length in UTF-16 units.
struct NameRules {
    bool windowsNames = false;
    qint64 maxBytes = 255; // longest name in bytes, as the host encodes it
    qint64 maxUnits = -1;  // longest name in UTF-16 units; -1: no such limit
};
// The rules of `folder`'s file system; `mountTable` is MountTable(), read
// once for many folders.
NameRules NameRulesOf(const QString &folder, const QByteArray &mountTable);
// The mount table (/proc/self/mountinfo); empty when it cannot be read.
QByteArray MountTable();
// The file system type of the mount that holds `path` (absolute, links
// resolved), from a mount table in the form of /proc/self/mountinfo.
QByteArray MountTypeOf(const QByteArray &mountInfo, const QByteArray &path);
// Whether a file system of that type (as mountinfo names it) holds only
// names that Windows allows.
bool HasWindowsNames(const QByteArray &mountType);

// Attribute bits of the Windows listing, as this host gives them. POSIX keeps
// no hidden, system or archive bits: see FileAttributes.
enum FileAttribute : int {
    AttrReadOnly = 1,
    AttrHidden = 2,
    AttrDirectory = 16,
    AttrArchive = 32,
    AttrReparsePoint = 1024,
};

// The attribute value of the entry at `path` (the entry itself, a link is not
// followed except to tell whether it leads to a folder): 16 for a folder or a
// link to one, 2 when the name starts with ".", 1 when the owner may not
// write it, 32 for a regular file, 1024 for a symbolic link; never 4
// (system). So a dot-file reads 34 and a read-only dot-file 35.
// -1 when nothing is at `path`.
int FileAttributes(const QString &path);

// One entry of a raw folder listing.
struct RawEntry {
    QString name;
    // As FileAttributes gives it, except that for a regular file whose name
    // does not start with "." (which the listing says is a regular file)
    // read-only (1) is not looked up: the entry is not read for it.
    int attributes = 0;
};

// A folder read with opendir/readdir.
struct RawListing {
    QList<RawEntry> entries;            // sorted by the bytes of their names
    int undecodable = 0;                // names left out because they are not valid text
    QList<QByteArray> undecodableNames; // their bytes
    quint64 device = 0;                 // identity of the listed folder
    quint64 inode = 0;
};

enum class RawKind {
    Files,   // regular files and links to them
    Folders, // real folders (never a link), without "." and ".."
};

// Lists the entries of one kind in `folder`. A name whose bytes do not
// survive QFile::decodeName and QFile::encodeName unchanged cannot be reached
// again through its decoded name: it is left out, and counted in
// `undecodable` when `wanted` (given the lossy decoding) accepts it. When
// `wanted` is given, only names it accepts are listed.
// Throws RuntimeError when the folder cannot be opened or read (76 when it is
// missing or not a folder, 70 when access is denied).
RawListing ListFolderRaw(const QString &folder, RawKind kind, const std::function<bool(const QString &)> &wanted = {});

} // namespace Platform
