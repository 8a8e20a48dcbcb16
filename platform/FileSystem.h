#pragma once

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

// Renames `from` to `to` and never replaces an existing entry at `to`.
// Throws RuntimeError (70 for permission denied, 58 when `to` exists, ...).
void RenameNoReplace(const QString &from, const QString &to);
// The same on the raw bytes of the names, for names that are not valid text.
void RenameNoReplace(const QByteArray &from, const QByteArray &to);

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
    int attributes = 0; // as FileAttributes gives it
};

// A folder read with opendir/readdir.
struct RawListing {
    QList<RawEntry> entries; // sorted by the bytes of their names
    int undecodable = 0;     // names left out because they are not valid text
    quint64 device = 0;      // identity of the listed folder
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
RawListing ListFolderRaw(const QString &folder, RawKind kind,
                         const std::function<bool(const QString &)> &wanted = {});

} // namespace Platform
