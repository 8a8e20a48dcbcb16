#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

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

// Renames `from` to `to` and never replaces an existing entry at `to`.
// Throws RuntimeError (70 for permission denied, 58 when `to` exists, ...).
void RenameNoReplace(const QString &from, const QString &to);
// The same on the raw bytes of the names, for names that are not valid text.
void RenameNoReplace(const QByteArray &from, const QByteArray &to);

} // namespace Platform
