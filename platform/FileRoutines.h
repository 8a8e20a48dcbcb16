// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/CodePage.h"
#include "platform/FileSystem.h"

#include <QString>

// General file routines of the Main module. FileExists, FolderExists,
// IsExistingFile, RemoveFile, CopyFileChecked, FixBackslashes and Pause never
// raise; WriteTextFile and ReadTextFile raise Platform::RuntimeError for the
// caller's error trap.
namespace Main {

// True when any entry (file, folder, even a dangling link) is at `path`.
bool FileExists(const QString &path);
// True when `path` is a folder.
bool FolderExists(const QString &path);
// True when `path` is an existing file (not a folder).
bool IsExistingFile(const QString &path);
// Deletes a file, read-only ones too; lets pending events run first.
void RemoveFile(const QString &path);

// Writes `text` and a line end (the host's) to `path`, replacing any content.
void WriteTextFile(const QString &text, const QString &path, Platform::CodePage cp = Platform::HostCodePage());
// The whole file decoded in the code page; "" for a missing file and
// "empty file" for a file of length 0.
QString ReadTextFile(const QString &path, Platform::CodePage cp = Platform::HostCodePage());

// The whole content of the file at `path`; raises RuntimeError (with the
// host's reason) when it cannot be opened.
QByteArray ReadBinaryFile(const QString &path);

// Copies an existing file into an existing folder. Never replaces a file
// that is already at `destination`, on any file system (see
// Platform::CopyNoReplace); keeps the source's modification time and
// permissions. A FIFO, device or socket is refused unread. Returns whether
// the copy was made; why not goes to `reason` when given.
bool CopyFileChecked(const QString &source, const QString &destination, QChar sep = Platform::HostSeparator(),
                     QString *reason = nullptr, const Platform::FileIdentity *expected = nullptr);

// Folds doubled separators in one left-to-right pass. A leading run of
// separators becomes "/" on POSIX and "\\" (a network path) on Windows.
QString FixBackslashes(const QString &path, QChar sep = Platform::HostSeparator());

// Waits `seconds` while letting pending events run.
void Pause(double seconds);

} // namespace Main
