// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/CodePage.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace Platform {
class Dialogs;
}

// Folder picking, walking and listing.
//
// Folders are read with the host's raw directory listing. A name whose bytes
// do not survive decoding and encoding unchanged (not valid text, such as the
// byte 0xFF on a UTF-8 host) could not be opened again by its decoded name,
// so it is never acted on: it is left out and counted in `skippedNames`, so
// that the caller can tell the user.
namespace AddFolder {

// What a scan could not take: named, so that the user is told which.
struct ScanReport {
    QStringList skipped;    // names left out (ShowableName), with their folders
    QStringList unreadable; // "FOLDER (reason)" for folders that could not be read
};

// The error report's project name for this module.
inline constexpr char ReportProject[] = "Brennick2021/08/31";

// True when one character of `name` is a control code (0-31, 127-159), or,
// under Windows-1252, is "?" or lacks a code there (the conversion gives "?").
// Under UTF-8 every character is representable and "?" is a real character.
// False for an empty name.
bool HasUnsupportedCharacters(const QString &name, Platform::CodePage cp = Platform::HostCodePage());

// Appends every sub-folder of the folders in `folders` (paths ending in the
// host's separator) to `folders`, in level order: the given entries, then
// all folders one level down grouped by parent in the parents' order, then
// two levels down, and so on. Within a parent, names are sorted (by their
// bytes), so the order is stable. With `recurse` false only one level is added.
//
// Never descends through a symbolic link, never visits a folder twice (a
// bind mount of a parent), and lets pending events run per folder. A folder
// that cannot be listed because access is denied or it is gone is removed
// from `folders` (a given entry too); other errors are reported through the
// error trap ("in Brennick2021/08/31.AddFolder.GetSubDirectories2016 ") and
// the walk goes on. Names left out for their characters (see
// HasUnsupportedCharacters, not valid text, or a path of PATH_MAX bytes or
// more) are added to `*skippedNames` when it is given. With `report`, each
// name left out and each folder that could not be read (access denied,
// removed or renamed during the walk) is named there with its reason. A
// folder in `excluded` (a path ending in the separator), such as the folder
// that results are copied into, is left out with everything below it.
void GetSubDirectories2016(QStringList &folders, bool recurse, Platform::Dialogs &dialogs,
                           Platform::CodePage cp = Platform::HostCodePage(), int *skippedNames = nullptr,
                           ScanReport *report = nullptr, const QStringList &excluded = {});

// One file of a listing, with its attribute value (Platform::FileAttributes).
struct FileEntry {
    QString name;
    int attributes = 0;
};

// The files of `folder` (with or without a trailing separator) whose names
// match `pattern`, hidden ones included, folders never, sorted by name bytes.
// Only regular files (or links to them) are listed. A folder that is missing
// or may not be read lists nothing; other errors raise Platform::RuntimeError
// for the caller's trap. Names that are not valid text and would match are
// counted in `*skippedNames`. With `report`, those names and a folder that
// could not be read are named there.
QList<FileEntry> ListFilesInFolder(const QString &folder, const QString &pattern, int *skippedNames = nullptr,
                                   ScanReport *report = nullptr);

// The names of ListFilesInFolder: the file-name list. Index i of the 1-based
// list is at i - 1; an empty list is the upper bound 0.
QStringList GetFilesInFolder(const QString &folder, const QString &pattern, int *skippedNames = nullptr);

// The listing's pattern rule: Platform::MatchesPattern ("*" and "?",
// case-insensitive), and a pattern ending in ".*" also matches a name without
// a dot, so "*.*" lists every file.
bool MatchesListingPattern(const QString &name, const QString &pattern);

// Asks for a folder through the dialogs' folder picker, opening at
// `startFolder`. Returns the chosen folder without a trailing separator (except
// the root "/"), or "" when the user cancels.
QString BrowseForFolder(Platform::Dialogs &dialogs, const QString &title, const QString &startFolder);

} // namespace AddFolder
