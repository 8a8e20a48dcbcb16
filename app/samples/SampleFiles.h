// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "filelist/FileList.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/Settings.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// The example photos in the folder "Samples" beside the program: their paths
// are recorded once, scrambled, under the setting "Snapshot", and "Load
// Sample/Example Files" brings back those that still exist.
namespace SampleFiles {

// The key of the scrambled "Snapshot".
inline constexpr char ScrambleKey[] = "wrenfold";
// The longest text the scrambler takes, in code-page characters.
inline constexpr int MaxScrambleLength = 32766;

inline constexpr char OpenFolderQuestion[] =
    "Would you like this software to open the folder where these sample files are stored (so that you can view "
    "them before working with them)?";

// programFolder + "/Samples"
QString SampleFolder(const QString &programFolder, QChar sep = Platform::HostSeparator());

// The full path of each name, programFolder/Samples/name, joined by "|" (no
// "|" after the last); "" for no names.
QString SampleListText(const QString &programFolder, const QStringList &names, QChar sep = Platform::HostSeparator());

// Adds the key's byte codes to the text's code-page bytes, one by one (a sum
// past 255 loses 255), letting pending events run for each. The result holds
// one character of code 1-255 per byte. A text of more than 32,766 bytes
// raises RuntimeError 6 "Overflow".
QString ScrambleText(const QString &text, const QString &key, Platform::CodePage cp = Platform::HostCodePage());
// The reverse of ScrambleText for codes 1-255; a character of code 0 comes
// back as 255. Characters above 255 cannot come from the scrambler and read
// as "?".
QString UnscrambleText(const QString &text, const QString &key, Platform::CodePage cp = Platform::HostCodePage());

// True when some item of the list has exactly this text (case counts).
bool IsTextInList(const FileListing::FileList &list, const QString &text);

// Records the sample list under "Snapshot", also when it is empty.
void SaveSampleList(Platform::SettingsStore &store, const QString &programFolder);

// Where the samples are copied when the program's own sample folder cannot
// be written (an installed program): <data>/Quenwick/Ferrowyn/Samples, the
// base of the run journals; "" when the system names no data folder.
QString UserSampleFolder();

// The folder the samples are loaded from: the program's sample folder when
// it is the user's own (a run renames samples in place). Otherwise its copy in
// `userFolder`, which the first call makes from the program's samples (the
// files only, keeping their times); later calls use the copy as it is, so a
// sample renamed there is not brought back. Falls back to the program's
// folder when there is no user folder or the copy cannot be made.
QString LoadingFolder(const QString &programFolder, const QString &userFolder,
                      const std::function<bool(const QString &)> &isWritable);

// Whether `folder` is the user's own to rename samples in: the user owns
// it and may create and rename entries there, and it is not where installed
// programs live (/usr, /opt, ...), where even root leaves the samples alone.
bool IsUsersOwnFolder(const QString &folder);

// Appends each recorded sample that still exists and is not listed yet (from
// the loading folder above: a recorded path in the program's sample folder
// stands for the same name in the copy), tells how many were listed already,
// then asks whether to open the folder the samples came from and, on Yes,
// hands it to `openFolder`. Any failure ends it at once (items added so far stay).
void LoadSampleFiles(FileListing::FileList &list, Platform::SettingsStore &store, Platform::Dialogs &dialogs,
                     const QString &programFolder, const std::function<void(const QUrl &)> &openFolder,
                     const QString &userFolder = QString(),
                     const std::function<bool(const QString &)> &isWritable = IsUsersOwnFolder);

} // namespace SampleFiles
