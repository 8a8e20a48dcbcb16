// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "filelist/FileList.h"
#include "platform/CodePage.h"

#include <QString>
#include <QStringList>

#include <optional>

class QMimeData;

namespace Platform {
class BusyPointer;
class Dialogs;
class ErrorTrap;
class SettingsStore;
} // namespace Platform

// The ways files enter the list: the file picker, a folder scan and a drop.
namespace FileListing {

// What one folder scan did.
struct ScanResult {
    int added = 0;          // paths appended to the list
    int skippedNames = 0;   // names left out: not valid text, control characters, or a path too long
    QStringList skipped;    // those names, with their folders, shown safely
    QStringList unreadable; // folders that could not be read, each with the reason
    int alreadyListed = 0;  // paths the list already held, not added again
    QStringList special;    // FIFOs, sockets and devices given as paths: never listed, never read
};

// The paths given that are no files (a FIFO, a socket, a device): "These
// paths:", each on a line of its own (as given in `shown`), and why they
// were not handled.
QString SpecialFilesMessage(const QStringList &shown, const QString &lineEnd = QStringLiteral("\r\n"));

// Appends `path` unless an item already has exactly this text (as
// IsTextInList compares) or leads to the same file, or it is no file (a
// FIFO, socket or device: never read); counts either way in `result`. A photo listed
// twice would be copied twice and named twice in the closing message.
bool AddIfNotListed(FileList &list, const QString &path, ScanResult &result);

// The file picker's title and filter (".jpg" and ".jpeg" in any letter case).
QString AddFilesTitle();
QString JpegFilter();

// The notice after a scan that left names out; `count` > 0. The names
// given are listed below it.
QString SkippedNamesMessage(int count, const QStringList &names = {});
// The notice after a scan that could not read some folders (each given as
// "FOLDER (reason)"): their photos are not in the list.
QString UnreadableFoldersMessage(const QStringList &folders);
// The notice after an add that found paths already listed; `count` > 0.
QString AlreadyListedMessage(int count);
// What one add has to tell the user, in one message: folders that could not
// be read, names left out and paths already listed; "" when there is nothing
// to tell.
QString AddNotice(const ScanResult &result);

// The extension as the command line takes it: ".jpg" and "*.jpg" mean "jpg".
QString NormalizeExtension(const QString &extension);

// "Add JPG File(s)": every file chosen in the file picker that is not listed
// yet is appended; a single file unchanged, several passed through
// FixBackslashes. When some were listed already, a message says how many.
void AddJpgFiles(FileList &list, Platform::Dialogs &dialogs);

// "Add All JPG File(s) In Folder": asks for an extension and a folder
// (starting at the setting "LastFolder", which is saved before the scan), then
// scans the folder's tree with the busy pointer showing, leaving out the
// folders `excluded` with everything below them (the folder that copies go
// into, so that the copies of one run are not taken for photos by the next).
// Cancelling either question changes nothing. Folders that could not be read,
// names left out and paths listed already are told in one message, and
// returned (an empty result when a question was cancelled).
ScanResult AddAllFilesInFolder(FileList &list, Platform::Dialogs &dialogs, Platform::SettingsStore &settings,
                               Platform::BusyPointer &busy, const QStringList &excluded = {});

// The folder scan shared by the button, the drop and the command line: walks
// `folder`'s tree in level order and appends, per folder, every file matching
// "*." + `extension` (verbatim; "*" lists every file) whose
// name does not start with "~" and whose attribute value is not exactly 34
// (a dot-file its owner may write), passed through FixBackslashes, unless the
// list already holds that path. Errors of a step are reported through `trap`
// when given, else that step is skipped quietly. Folders that could not be
// read are named in the result. The folders in `excluded` (the folder that
// results go into) are not scanned.
ScanResult AddFolderTree(FileList &list, const QString &folder, const QString &extension, Platform::Dialogs &dialogs,
                         Platform::ErrorTrap *trap = nullptr, Platform::CodePage cp = Platform::HostCodePage(),
                         const QStringList &excluded = {});

// Whether dragged data carries a file list (local file URLs): the drag-over test.
bool CarriesFileList(const QMimeData &data);
// The local paths a drop carries, in order; nullopt when it carries no local
// file. Paths whose bytes are not valid in the file-name encoding are left
// out and counted in `unusable`.
std::optional<QStringList> DroppedPaths(const QMimeData &data, int *unusable = nullptr);

// A drop on the list: each path in order; a folder is scanned with "*"
// (AddFolderTree, leaving out the folders in `excluded`: the folder that
// results go into), anything else is appended unchanged unless already
// listed. Shows nothing; the result tells the window how many names were
// left out and how many paths were listed already.
ScanResult DropPaths(const QStringList &paths, FileList &list, Platform::Dialogs &dialogs,
                     const QStringList &excluded = {});

} // namespace FileListing
