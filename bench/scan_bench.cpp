// SPDX-License-Identifier: GPL-3.0-or-later
// ferrowyn-scan-bench FOLDER [EXT]: runs the folder scan of "Add All JPG
// File(s) In Folder" on FOLDER into a list kept in memory and prints how many
// files it added and how many names it left out.
#include "filelist/AddFiles.h"
#include "platform/Dialogs.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 3) {
        std::fputs("usage: ferrowyn-scan-bench FOLDER [EXT]\n", stderr);
        return 2;
    }
    FileListing::MemoryFileList list;
    Platform::ScriptedDialogs dialogs;
    const FileListing::ScanResult result = FileListing::AddFolderTree(
        list, args[1], args.size() > 2 ? args[2] : QStringLiteral("jpg"), dialogs);
    std::printf("added %d skipped %d\n", result.added, result.skippedNames);
    for (const QString &message : dialogs.MessageTexts())
        std::fprintf(stderr, "%s\n", qPrintable(message));
    return 0;
}
