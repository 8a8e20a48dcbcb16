// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileSystem.h"

#include <QString>

// Path and name helpers of the Main module. Text only, no file-system access;
// `sep` is the only separator and the last "." starts the extension.
namespace Main {

// The text after the last separator (all of it when there is none).
QString GetFileNameFromPath(const QString &path, QChar sep = Platform::HostSeparator());
// The text up to and including the last separator (empty when there is none).
QString GetFolderFromPath(const QString &path, QChar sep = Platform::HostSeparator());
// The text before the last "."; the whole text when the only dot starts it or there is none.
QString RemoveFileExtension(const QString &path, QChar sep = Platform::HostSeparator());
// The text after the last "."; the whole text when the only dot starts it or there is none.
QString GetFileExtension(const QString &path, QChar sep = Platform::HostSeparator());

// `a` followed by `b`, in a string of exactly that size: for paths kept by
// the hundred thousand (`a + b` leaves room to grow).
QString Joined(const QString &a, const QString &b);

// The text without leading and trailing spaces (spaces only, not tabs).
QString TrimSpaces(const QString &text);

} // namespace Main
