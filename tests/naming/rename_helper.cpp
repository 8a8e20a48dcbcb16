// SPDX-License-Identifier: GPL-3.0-or-later
// Runs one file operation as whatever user starts it, so that tests can run
// it as an unprivileged user (root ignores permissions):
//   rename_helper SOURCE TARGET exact|loose  renames, prints how many files went
//   rename_helper SOURCE TARGET copy         copies, prints 1 or 0
//   rename_helper FOLDER - leftovers         removes what killed runs left, prints how many
#include "naming/FileNaming.h"
#include "platform/FileRoutines.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    if (args[3] == QLatin1String("leftovers")) {
        std::printf("%d\n", Platform::RemoveLeftovers(args[1]));
        return 0;
    }
    if (args[3] == QLatin1String("copy")) {
        std::printf("%d\n", Main::CopyFileChecked(args[1], args[2]) ? 1 : 0);
        return 0;
    }
    const bool exact = args[3] == QLatin1String("exact");
    std::printf("%d\n", FileNaming::RenameFilesWild(args[1], args[2], exact, true, false, true));
    return 0;
}
