// SPDX-License-Identifier: GPL-3.0-or-later
// Walks a folder tree and prints the folder collection, one entry a line,
// then "reports N" (error reports shown), so that tests can walk as another
// user: walk_helper FOLDER
#include "platform/Dialogs.h"
#include "scan/AddFolder.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2)
        return 2;
    QStringList folders{args[1] + QLatin1Char('/')};
    Platform::ScriptedDialogs dialogs;
    AddFolder::GetSubDirectories2016(folders, true, dialogs);
    for (const QString &folder : folders)
        std::printf("%s\n", folder.toUtf8().constData());
    std::printf("reports %d\n", static_cast<int>(dialogs.MessageTexts().size()));
    return 0;
}
